// Shared by every module that draws the scene: the per-frame camera block,
// the group 0 bindings and the shading functions the entry points share.
// Group g binding b is unit 8·g + b.

struct Lighting {
    vec4 direction;  // xyz towards the sun, w sun strength; the moon is opposite
    vec4 solar;      // sunlight colour (linear)
    vec4 lunar;      // moonlight colour (linear), w moon strength
};

layout(std140, binding = 0) uniform Camera {
    mat4 view_projection;
    vec4 eye;
    vec4 screen;
    vec4 fog;
    vec4 sky;
    vec4 forward;
    vec4 right;
    vec4 up;
    vec4 weather;
    vec4 wind;
    vec4 ground_fog;
    vec4 fog_waves[2];
    vec4 wetness;
    vec4 cloud_shadow;
    vec4 cloud_origin;
    vec4 cloud_frame;
    vec4 cloud_drift;
    vec4 water_tint;
    vec4 water_time;
    vec4 water_phase;
    Lighting light;
    vec4 cloud_glow_origin;
    vec4 cloud_glow_radius;
} camera;

layout(binding = 1) uniform sampler2D cloud_shadow;

// GLSL leaves smoothstep undefined when lo >= hi, and fog limits come from
// content: this form is defined for every pair.
float smoothstep_total(float lo, float hi, float x) {
    float t = clamp((x - lo) / (hi - lo), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The sRGB decoding curve, per component.
vec3 linear_rgb(vec3 encoded) {
    vec3 low = encoded / 12.92;
    vec3 high = pow((encoded + 0.055) / 1.055, vec3(2.4));
    return mix(high, low, lessThanEqual(encoded, vec3(0.04045)));
}

// Depends only on the ray's elevation, so the horizon never moves with
// pitch, roll or zoom; a flash pulls the whole sky towards a pale colour.
vec3 sky_color(vec3 ray) {
    float t = smoothstep_total(0.0, 0.8, normalize(ray).y);
    vec3 base = mix(camera.fog.rgb, camera.sky.rgb, t);
    return mix(base, vec3(0.8, 0.86, 0.94), camera.weather.z);
}
