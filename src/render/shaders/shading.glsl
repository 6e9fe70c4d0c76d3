// Shading functions every scene module shares (GLSL and C++ common subset).

// GLSL leaves smoothstep undefined when lo >= hi, and fog limits come from
// content: this form is defined for every pair.
float smoothstep_total(float lo, float hi, float x) {
    float t = clamp((x - lo) / (hi - lo), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The sRGB decoding curve, per component.
vec3 linear_rgb(vec3 encoded) {
    vec3 low = encoded / 12.92f;
    vec3 high = pow((encoded + 0.055f) / 1.055f, vec3(2.4f));
    return mix(high, low, lessThanEqual(encoded, vec3(0.04045f)));
}

// Depends only on the ray's elevation, so the horizon never moves with
// pitch, roll or zoom; a flash pulls the whole sky towards a pale colour.
vec3 sky_color(vec3 ray) {
    float t = smoothstep_total(0.0f, 0.8f, normalize(ray).y);
    vec3 base = mix(vec3(camera.fog), vec3(camera.sky), t);
    return mix(base, vec3(0.8f, 0.86f, 0.94f), camera.weather.z);
}

// The flash is added unattenuated; the daylight share scales the rest.
vec3 incident_light(float ambient, float sunlight, float moonlight) {
    vec3 reflected = vec3(ambient) + vec3(camera.light.solar) * (camera.light.direction.w * sunlight) +
                     vec3(camera.light.lunar) * (camera.light.lunar.w * moonlight);
    return reflected * max(camera.weather.x - camera.weather.z, 0.0f) + vec3(camera.weather.z);
}

// Ambient 0.62 on faces up, 0.48 on walls, 0.34 on faces down; the moon
// lights the faces turned away from the sun.
vec3 surface_light(vec3 normal) {
    vec3 sun = vec3(camera.light.direction);
    return incident_light(0.48f + 0.14f * normal.y, max(dot(normal, sun), 0.0f), max(dot(normal, -sun), 0.0f));
}

// The fraction of light the cloud deck lets through to a point: the point is
// carried up along the dominant light to the cloud plane and looked up in the
// mask. Only the daylight share is dimmed, never the flash.
float cloud_light(vec3 point) {
    if (camera.cloud_shadow.z == 0.0f) return 1.0f;
    vec3 direction = vec3(camera.light.direction);
    if (camera.light.lunar.w > camera.light.direction.w) direction = -direction;
    float height = max(camera.cloud_shadow.w - point.y, 0.0f);
    float reach = height / max(direction.y, 0.08f);
    vec2 uv = (vec2(point.x, point.z) + vec2(direction.x, direction.z) * reach) *
                  vec2(camera.cloud_shadow.x, camera.cloud_shadow.y) +
              vec2(camera.cloud_origin.x, camera.cloud_origin.y);
    if (uv.x < 0.0f || uv.y < 0.0f || uv.x > 1.0f || uv.y > 1.0f) return 1.0f;
    float mask = cloud_shadow_mask(uv);
    float below = clamp(camera.cloud_shadow.w - point.y, 0.0f, 1.0f);
    float diffuse = max(camera.weather.x - camera.weather.z, 0.0f) / max(camera.weather.x, 0.0001f);
    return 1.0f - mask * below * camera.cloud_shadow.z * diffuse;
}

// Wraps a phase into [0, 2π).
float fog_phase(float p) { return p - floor(p / 6.283185307f) * 6.283185307f; }

// The integral over s in [lo, hi] of (a + b·s)·cos(phase + frequency·s),
// taken around the middle of the interval so near-parallel rays cancel
// nothing; small arguments use series.
float fog_linear_wave(float lo, float hi, float a, float b, float phase, float frequency) {
    float span = hi - lo;
    if (span <= 0.0f) return 0.0f;
    float middle = (lo + hi) * 0.5f;
    float height = clamp(a + b * middle, 0.0f, 1.0f);
    float x = frequency * span * 0.5f;
    float x2 = x * x;
    float sinc = 0.0f;
    float derivative = 0.0f;
    if (abs(x) < 0.1f) {
        sinc = 1.0f - x2 / 6.0f + x2 * x2 / 120.0f;
        derivative = x * (-1.0f / 3.0f + x2 / 30.0f - x2 * x2 / 840.0f);
    } else {
        float w = fog_phase(x);
        sinc = sin(w) / x;
        derivative = (cos(w) - sinc) / x;
    }
    float p = fog_phase(phase + frequency * middle);
    return span * (height * cos(p) * sinc + b * span * 0.5f * sin(p) * derivative);
}

// The integral over s in [0, 1] of clamp(a + b·s, 0, 1)·cos(phase + frequency·s).
float fog_height_wave(float a, float b, float phase, float frequency) {
    if (abs(b) < 0.00001f) return fog_linear_wave(0.0f, 1.0f, clamp(a + b * 0.5f, 0.0f, 1.0f), 0.0f, phase, frequency);
    float zero = -a / b;
    float full = (1.0f - a) / b;
    float lo = clamp(min(zero, full), 0.0f, 1.0f);
    float hi = clamp(max(zero, full), 0.0f, 1.0f);
    float fading = fog_linear_wave(lo, hi, a, b, phase, frequency);
    if (b > 0.0f) return fading + fog_linear_wave(clamp(full, 0.0f, 1.0f), 1.0f, 1.0f, 0.0f, phase, frequency);
    return fading + fog_linear_wave(0.0f, clamp(full, 0.0f, 1.0f), 1.0f, 0.0f, phase, frequency);
}

// Extra haze distance the ground-fog layer adds along eye → eye + ray, in
// closed form: the mean density profile along the segment, thinned (never
// thickened) by two broad bands.
float ground_fog_distance(vec3 ray) {
    if (camera.ground_fog.z == 0.0f) return 0.0f;
    float a = (camera.ground_fog.x - camera.eye.y) / camera.ground_fog.y;
    float b = (camera.ground_fog.x - camera.eye.y - ray.y) / camera.ground_fog.y;
    float low = min(a, b);
    float high = max(a, b);
    float mean = 0.0f;
    if (low >= 1.0f) {
        mean = 1.0f;
    } else if (high <= 0.0f) {
        mean = 0.0f;
    } else if (high - low < 0.0001f) {
        mean = clamp((a + b) * 0.5f, 0.0f, 1.0f);
    } else {
        float first = clamp(low, 0.0f, 1.0f);
        float last = clamp(high, 0.0f, 1.0f);
        mean = ((last * last - first * first) * 0.5f + max(high - 1.0f, 0.0f)) / (high - low);
    }
    float ordinary = camera.ground_fog.z * mean;
    float contrast = camera.ground_fog.w;
    if (ordinary == 0.0f || contrast == 0.0f) return length(ray) * ordinary;
    float waves = 0.0f;
    for (int i = 0; i < 2; ++i) {
        vec4 wave = camera.fog_waves[i];
        float phase = dot(vec2(wave.x, wave.y), vec2(camera.eye.x, camera.eye.z)) + wave.z;
        float frequency = dot(vec2(wave.x, wave.y), vec2(ray.x, ray.z));
        waves += fog_height_wave(a, -ray.y / camera.ground_fog.y, phase, frequency);
    }
    float density = ordinary * (1.0f - contrast * 0.5f) + camera.ground_fog.z * contrast * 0.25f * waves;
    return length(ray) * clamp(density, ordinary * (1.0f - contrast), ordinary);
}

float haze_distance(vec3 point) {
    vec3 ray = point - vec3(camera.eye);
    return length(ray) + ground_fog_distance(ray);
}

// 0 up to the haze start, 1 from the haze end on.
float haze_factor(float d) { return smoothstep_total(camera.screen.z, camera.fog.w, d); }
