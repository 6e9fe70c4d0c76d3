// Shared by every module that draws the scene: the per-frame camera block,
// the group 0 bindings and the shading functions the entry points share.
// Group g binding b is unit 8·g + b. The shading functions that follow this
// text are written in a subset of GLSL that C++ over glm also compiles (no
// swizzles, float literals with their suffix, INOUT for inout parameters),
// so the renderer's tests evaluate the very same text on the CPU.

#define INOUT(T) inout T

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

// Cloud cover over the mask coordinate, red channel, mip level 0.
float cloud_shadow_mask(vec2 uv) { return textureLod(cloud_shadow, uv, 0.0).r; }

#ifdef FRAGMENT_STAGE
// Flat shading from the face's own geometry, turned towards the eye: the
// sign conventions of the derivatives do not matter.
vec3 surface_normal(vec3 point) {
    vec3 n = cross(dFdx(point), dFdy(point));
    n = n / max(length(n), 0.0000001);
    if (dot(n, camera.eye.xyz - point) < 0.0) n = -n;
    return n;
}
#endif
