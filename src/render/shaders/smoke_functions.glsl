// Functions of the tactical smoke module (GLSL and C++ common subset): the
// density lookups, the cell hash and noise, and the march of a sight ray
// through one field's half-cell grid. The including text supplies
// smoke_words(index), the metadata texel, and smoke_cell_word(index), a word
// of the field atlas, both reading zero past their texture.

// ln 100, a 1 % transmittance: the march stops there.
float smoke_opaque_depth() { return 4.6051702f; }

vec4 smoke_meta(uint index) {
    uvec4 w = smoke_words(index);
    return vec4(uintBitsToFloat(w.x), uintBitsToFloat(w.y), uintBitsToFloat(w.z), uintBitsToFloat(w.w));
}

float smoke_density(uint base, uint index) {
    uint word = smoke_cell_word(base + index / 4u);
    return float((word >> (8u * (index % 4u))) & 255u) / 255.0f;
}

float local_density(ivec3 cell, uvec4 dimensions) {
    if (cell.x < 0 || cell.y < 0 || cell.z < 0) return 0.0f;
    uint x = uint(cell.x);
    uint y = uint(cell.y);
    uint z = uint(cell.z);
    if (x >= dimensions.x || y >= dimensions.y || z >= dimensions.z) return 0.0f;
    return smoke_density(dimensions.w, (z * dimensions.y + y) * dimensions.x + x);
}

float smoke_hash(ivec3 p) {
    uint h = (uint(p.x) * 1597334677u) ^ (uint(p.y) * 3812015801u) ^ (uint(p.z) * 2798796415u);
    h = (h ^ (h >> 16u)) * 2246822519u;
    return float(h ^ (h >> 13u)) / 4294967295.0f;
}

float smoke_noise(vec3 p) {
    vec3 cell = floor(p);
    vec3 f = p - cell;
    vec3 t = f * f * (3.0f - 2.0f * f);
    ivec3 i = ivec3(cell);
    float x00 = mix(smoke_hash(i), smoke_hash(i + ivec3(1, 0, 0)), t.x);
    float x10 = mix(smoke_hash(i + ivec3(0, 1, 0)), smoke_hash(i + ivec3(1, 1, 0)), t.x);
    float x01 = mix(smoke_hash(i + ivec3(0, 0, 1)), smoke_hash(i + ivec3(1, 0, 1)), t.x);
    float x11 = mix(smoke_hash(i + ivec3(0, 1, 1)), smoke_hash(i + ivec3(1, 1, 1)), t.x);
    return mix(mix(x00, x10, t.y), mix(x01, x11, t.y), t.z);
}

// Nearest whole half-cell of a light direction scaled to half-cells.
ivec3 smoke_light_offset(vec3 direction) { return ivec3(floor(direction * 2.0f + 0.5f)); }

// (optical depth, light) along a unit ray from origin over `len` world
// units; low.xyz is the field's low corner and low.w its density scale,
// dimensions.xyz its size in half-cells and dimensions.w its first word.
vec4 smoke_integral(vec3 origin, vec3 ray, float len, vec4 low, uvec4 dimensions, bool shade, float age) {
    vec3 o = origin * 2.0f;
    vec3 g0 = vec3(low.x, low.y, low.z) * 2.0f;
    vec3 g1 = g0 + vec3(float(dimensions.x), float(dimensions.y), float(dimensions.z));
    float enter = 0.0f;
    float end = len * 2.0f;
    for (int a = 0; a < 3; a++) {
        if (ray[a] == 0.0f) {
            if (o[a] < g0[a] || o[a] >= g1[a]) return vec4(0.0f);
        } else {
            float s0 = (g0[a] - o[a]) / ray[a];
            float s1 = (g1[a] - o[a]) / ray[a];
            enter = max(enter, min(s0, s1));
            end = min(end, max(s0, s1));
        }
    }
    if (end <= enter) return vec4(0.0f);

    float time = enter;
    ivec3 lo = ivec3(g0);
    ivec3 hi = ivec3(g1) - ivec3(1);
    ivec3 cell = clamp(ivec3(floor(o + ray * min(time + 0.00001f, (time + end) * 0.5f))), lo, hi);
    ivec3 dir = ivec3(1);
    vec3 next = vec3(1e30f);
    vec3 stride = vec3(1e30f);
    for (int a = 0; a < 3; a++) {
        if (ray[a] < 0.0f) dir[a] = -1;
        if (ray[a] != 0.0f) next[a] = (float(cell[a] + (dir[a] > 0 ? 1 : 0)) - o[a]) / ray[a];
        stride[a] = 1.0f / max(abs(ray[a]), 1e-30f);
    }

    float depth = 0.0f;
    vec3 light = vec3(0.0f);
    vec3 corner = vec3(low.x, low.y, low.z);
    vec3 sun = vec3(camera.light.direction);
    ivec3 sun_offset = smoke_light_offset(sun);
    ivec3 size = ivec3(int(dimensions.x), int(dimensions.y), int(dimensions.z));
    int steps = size.x + size.y + size.z + 3;
    for (int n = 0; n < steps; n++) {
        ivec3 local = cell - lo;
        if (local.x < 0 || local.y < 0 || local.z < 0 || local.x >= size.x || local.y >= size.y || local.z >= size.z)
            break;
        float leave = max(time, min(end, min(next.x, min(next.y, next.z))));
        float amount = (leave - time) * local_density(local, dimensions) * low.w * 0.5f;
        if (shade && amount > 0.0f) {
            float sun_cover = camera.light.direction.w > 0.0f ? local_density(local + sun_offset, dimensions) : 0.0f;
            float moon_cover = camera.light.lunar.w > 0.0f ? local_density(local - sun_offset, dimensions) : 0.0f;
            vec3 p = origin + ray * ((time + leave) * 0.25f);
            float curl = smoke_noise((p - corner) * 0.72f - vec3(age * 0.04f, age * 0.24f, -age * 0.03f));
            vec3 illumination = incident_light(0.62f, exp(-sun_cover * low.w), exp(-moon_cover * low.w)) *
                                (0.76f + 0.24f * curl);
            light += exp(-depth) * (1.0f - exp(-amount)) * illumination;
        }
        depth += amount;
        if (depth >= smoke_opaque_depth()) return vec4(smoke_opaque_depth(), light);
        if (leave >= end) break;
        for (int a = 0; a < 3; a++) {
            if (next[a] <= leave + 0.000001f) {
                cell[a] += dir[a];
                next[a] += stride[a];
            }
        }
        time = leave;
    }
    return vec4(depth, light);
}

// The optical depth alone: the same march without shading.
float smoke_depth(vec3 origin, vec3 ray, float len, vec4 low, uvec4 dimensions) {
    return smoke_integral(origin, ray, len, low, dimensions, false, 0.0f).x;
}

// The colour and opacity of the smoke in front of one pixel (top-left pixel
// coordinates): every drawn field whose screen rectangle holds the pixel is
// marched up to the scene surface; fields mix by optical depth and their
// opacities add in optical depth.
vec4 smoke_pixel(vec2 pixel) {
    uvec4 screen = smoke_screen();
    vec2 uv = pixel / vec2(float(screen.x), float(screen.y));
    float z = smoke_world_depth(pixel);
    vec4 q = smoke_inverse() * vec4(uv.x * 2.0f - 1.0f, 1.0f - uv.y * 2.0f, z, 1.0f);
    vec3 eye = vec3(camera.eye);
    vec3 delta = vec3(q.x, q.y, q.z) / q.w - eye;
    float distance = length(delta);
    if (distance < 0.00001f) return vec4(0.0f);
    vec3 ray = delta / distance;
    float total = 0.0f;
    vec3 colour = vec3(0.0f);
    for (uint i = 0u; i < screen.z; i++) {
        vec4 bounds = smoke_meta(4u * i + 3u);
        if (pixel.x < bounds.x || pixel.x > bounds.z || pixel.y < bounds.y || pixel.y > bounds.w) continue;
        vec4 low = smoke_meta(4u * i);
        uvec4 dimensions = smoke_words(4u * i + 1u);
        vec4 material = smoke_meta(4u * i + 2u);
        vec4 r = smoke_integral(eye, ray, distance, low, dimensions, true, material.w);
        if (r.x > 0.0f) {
            vec3 centre = vec3(low.x, low.y, low.z) +
                          vec3(float(dimensions.x), float(dimensions.y), float(dimensions.z)) * 0.25f;
            float fog = smoothstep_total(camera.screen.z, camera.fog.w, haze_distance(centre));
            vec3 illumination = vec3(r.y, r.z, r.w) / max(1.0f - exp(-r.x), 0.00001f);
            vec3 tint = mix(vec3(material.x, material.y, material.z) * illumination * cloud_light(centre),
                            sky_color(centre - eye), fog);
            colour += tint * r.x;
            total += r.x;
        }
    }
    if (total <= 0.0f) return vec4(0.0f);
    float opacity = total >= smoke_opaque_depth() ? 1.0f : 1.0f - exp(-total);
    return vec4(colour / total * vec3(camera.water_tint), opacity);
}
