// Entry points of the main scene module; the prelude, the shading functions,
// the group 1 bindings and the module's shared functions come first.

// --- inter-stage records --------------------------------------------------------

#if defined(ENTRY_vs_world) || defined(ENTRY_vs_instance) || defined(ENTRY_vs_colored_instance) ||          \
    defined(ENTRY_vs_lightning_instance) || defined(ENTRY_vs_daylight_instance) ||                           \
    defined(ENTRY_vs_compact_terrain) || defined(ENTRY_vs_compact_wet_terrain) || defined(ENTRY_vs_cloud) || \
    defined(ENTRY_vs_local_cloud) || defined(ENTRY_vs_tornado)
// Separate passes over the same geometry must produce identical depths.
invariant gl_Position;
layout(location = 0) out vec3 v_color;
layout(location = 1) out vec3 v_position;
layout(location = 2) out float v_opacity;
#define WORLD_VERTEX_STAGE
#endif

#if defined(ENTRY_fs_world) || defined(ENTRY_fs_line) || defined(ENTRY_fs_lightning) || defined(ENTRY_fs_daylight) || \
    defined(ENTRY_fs_cloud) || defined(ENTRY_fs_local_cloud) || defined(ENTRY_fs_local_cloud_depth) ||                \
    defined(ENTRY_fs_tornado)
layout(location = 0) in vec3 v_color;
layout(location = 1) in vec3 v_position;
layout(location = 2) in float v_opacity;
layout(location = 0) out vec4 out_color;
#endif

#if defined(ENTRY_vs_water)
invariant gl_Position;
layout(location = 0) out vec3 w_position;
layout(location = 1) out vec3 w_color;
layout(location = 2) out float w_opacity;
layout(location = 3) out vec2 w_shelter;
layout(location = 4) out vec2 w_current;
#endif

#if defined(ENTRY_fs_water) || defined(ENTRY_fs_water_runoff) || defined(ENTRY_fs_water_depth)
layout(location = 0) in vec3 w_position;
layout(location = 1) in vec3 w_color;
layout(location = 2) in float w_opacity;
layout(location = 3) in vec2 w_shelter;
layout(location = 4) in vec2 w_current;
#endif

// --- vertex inputs ----------------------------------------------------------------

#if defined(ENTRY_vs_instance) || defined(ENTRY_vs_colored_instance) || defined(ENTRY_vs_lightning_instance) || \
    defined(ENTRY_vs_daylight_instance) || defined(ENTRY_vs_cloud) || defined(ENTRY_vs_local_cloud)
layout(location = 0) in vec3 in_local;
layout(location = 1) in vec4 in_color;
layout(location = 2) in vec4 in_x;
layout(location = 3) in vec4 in_y;
layout(location = 4) in vec4 in_z;
// Translation in the w components, the images of the model's axes in xyz.
vec3 placed() {
    return vec3(in_x.w, in_y.w, in_z.w) + in_local.x * in_x.xyz + in_local.y * in_y.xyz + in_local.z * in_z.xyz;
}
#endif

#if defined(ENTRY_vs_colored_instance) || defined(ENTRY_vs_lightning_instance) || \
    defined(ENTRY_vs_daylight_instance) || defined(ENTRY_vs_cloud) || defined(ENTRY_vs_local_cloud)
layout(location = 5) in vec4 in_tint;
#endif

#if defined(ENTRY_vs_cloud) || defined(ENTRY_vs_local_cloud)
layout(location = 6) in vec4 in_glow_origin;
layout(location = 7) in vec4 in_glow_radius;
#endif

#if defined(ENTRY_vs_world) || defined(ENTRY_vs_tornado)
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_color;
#endif

#if defined(ENTRY_vs_compact_terrain) || defined(ENTRY_vs_compact_wet_terrain)
layout(location = 0) in uvec4 in_local;
layout(location = 1) in vec4 in_color;
layout(location = 2) in vec4 in_origin;
#endif

// --- shared vertex steps ------------------------------------------------------------

#ifdef WORLD_VERTEX_STAGE
// Damage darkens the encoded colour down to 40 % at no remaining strength.
void world_vertex(vec3 position, vec4 color) {
    gl_Position = camera.view_projection * vec4(position, 1.0);
    v_position = position;
    v_color = linear_rgb(color.rgb * mix(0.4, 1.0, color.a));
    v_opacity = 1.0;
}
// Real depth nearby, pinned at the far end beyond it; the clip vector is
// always assigned whole.
vec4 far_pinned_clip(vec3 position) {
    vec4 clip = camera.view_projection * vec4(position, 1.0);
    return vec4(clip.x, clip.y, max(clip.z, 0.0), clip.w);
}
#endif

// --- sky ------------------------------------------------------------------------------

#ifdef ENTRY_vs_sky
layout(location = 0) out vec3 v_ray;
void main() {
    // One triangle over the screen at the far end (reversed depth).
    vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(c, 0.0, 1.0);
    v_ray = camera.forward.xyz + c.x * camera.right.xyz + c.y * camera.up.xyz;
}
#endif

#ifdef ENTRY_fs_sky
layout(location = 0) in vec3 v_ray;
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(sky_color(v_ray) * camera.water_tint.rgb, 1.0); }
#endif

// --- world geometry -------------------------------------------------------------------

#ifdef ENTRY_vs_world
void main() { world_vertex(in_position, in_color); }
#endif

#ifdef ENTRY_vs_instance
// A model's alpha is a colour key, never wear: untinted models are fully bright.
void main() { world_vertex(placed(), vec4(in_color.rgb, 1.0)); }
#endif

#ifdef ENTRY_vs_colored_instance
void main() { world_vertex(placed(), vec4(colored_instance_color(in_color, in_tint), 1.0)); }
#endif

#if defined(ENTRY_vs_compact_terrain) || defined(ENTRY_vs_compact_wet_terrain)
// A boundary quad belongs to one chunk draw only: the others move it outside
// the depth range, whole (its four corners carry the same bits).
void compact_terrain() {
    world_vertex(vec3(in_local.xyz) + in_origin.xyz, in_color);
    if (in_local.w != 0u && (in_local.w & uint(in_origin.w)) == 0u) gl_Position = vec4(0.0, 0.0, -1.0, 1.0);
}
#endif

#ifdef ENTRY_vs_compact_terrain
void main() { compact_terrain(); }
#endif

#ifdef ENTRY_vs_compact_wet_terrain
layout(location = 3) in float in_wet;
void main() {
    compact_terrain();
    v_color = v_color * (1.0 - camera.wetness.x * in_wet);
}
#endif

#ifdef ENTRY_fs_world
void main() {
    vec3 light = surface_light(surface_normal(v_position));
    float fog = haze_factor(haze_distance(v_position));
    vec3 lit = v_color * light * cloud_light(v_position);
    out_color = vec4(mix(lit, sky_color(v_position - camera.eye.xyz), fog) * camera.water_tint.rgb, 1.0);
}
#endif

#ifdef ENTRY_fs_line
// Lit by the total light level only: no normal, no shadow.
void main() {
    float fog = haze_factor(haze_distance(v_position));
    vec3 lit = v_color * camera.weather.x;
    out_color = vec4(mix(lit, sky_color(v_position - camera.eye.xyz), fog) * camera.water_tint.rgb, 1.0);
}
#endif

#ifdef ENTRY_vs_lightning_instance
void main() {
    vec3 position = placed();
    gl_Position = far_pinned_clip(position);
    v_position = position;
    v_color = linear_rgb(model_tint(in_color, in_tint).rgb);
    v_opacity = 1.0;
}
#endif

#ifdef ENTRY_fs_lightning
// Self-luminous; a distant elevated channel stays visible above ground fog.
void main() {
    vec3 ray = v_position - camera.eye.xyz;
    float fog = haze_factor(sky_haze_distance(ray));
    out_color = vec4(mix(v_color, sky_color(ray), fog) * camera.water_tint.rgb, 1.0);
}
#endif

#ifdef ENTRY_vs_daylight_instance
void main() {
    vec3 position = placed();
    vec4 clip = camera.view_projection * vec4(position, 1.0);
    gl_Position = vec4(clip.x, clip.y, 0.0, clip.w);
    vec4 tinted = model_tint(in_color, in_tint);
    v_position = position;
    v_color = linear_rgb(tinted.rgb);
    v_opacity = tinted.a;
}
#endif

#ifdef ENTRY_fs_daylight
// A body fades out as it sets, blended into the sky in the shader.
void main() {
    vec3 ray = v_position - camera.eye.xyz;
    float opacity = v_opacity * smoothstep_total(-0.02, 0.04, normalize(ray).y);
    if (opacity < 0.001) discard;
    out_color = vec4(mix(sky_color(ray), v_color, opacity) * camera.water_tint.rgb, 1.0);
}
#endif

// --- clouds and storms ------------------------------------------------------------------

#ifdef ENTRY_vs_cloud
// Depth 0.01 / w: a reversed infinite depth of the deck's own, so faces keep
// their order at any distance. The glow comes from this frame's camera.
void main() {
    vec3 position = camera.cloud_frame.xyz + camera.cloud_drift.xyz + placed();
    vec4 clip = camera.view_projection * vec4(position, 1.0);
    gl_Position = vec4(clip.x, clip.y, 0.01, clip.w);
    v_position = position;
    v_color = cloud_color(in_color.rgb, in_tint.rgb, position, camera.cloud_glow_origin, camera.cloud_glow_radius);
    v_opacity = in_tint.a;
}
#endif

#ifdef ENTRY_fs_cloud
void main() {
    vec3 light = incident_light(0.62, 0.24, 0.24);
    vec3 ray = v_position - camera.eye.xyz;
    float elevation = normalize(ray).y;
    float haze = haze_factor(sky_haze_distance(ray));
    float opacity = v_opacity * smoothstep_total(0.03, 0.25, elevation) * (1.0 - haze);
    if (opacity < 0.001) discard;
    out_color = vec4(mix(sky_color(ray), v_color * light, opacity) * camera.water_tint.rgb, 1.0);
}
#endif

#ifdef ENTRY_vs_local_cloud
void main() {
    vec3 position = placed();
    gl_Position = camera.view_projection * vec4(position, 1.0);
    v_position = position;
    v_color = cloud_color(in_color.rgb, in_tint.rgb, position, in_glow_origin, in_glow_radius);
    v_opacity = in_tint.a;
}
#endif

#ifdef ENTRY_vs_tornado
void main() {
    gl_Position = far_pinned_clip(in_position);
    v_position = in_position;
    v_color = linear_rgb(in_color.rgb);
    v_opacity = in_color.a;
}
#endif

#if defined(ENTRY_fs_local_cloud) || defined(ENTRY_fs_local_cloud_depth) || defined(ENTRY_fs_tornado)
// Fades into the haze, and out within two units of the eye.
float near_volume_opacity() {
    vec3 ray = v_position - camera.eye.xyz;
    float haze = haze_factor(sky_haze_distance(ray));
    return v_opacity * (1.0 - haze) * smoothstep_total(0.0, 2.0, length(ray));
}
#endif

#ifdef ENTRY_fs_local_cloud_depth
void main() {
    if (near_volume_opacity() < 0.001) discard;
    out_color = vec4(0.0);
}
#endif

#if defined(ENTRY_fs_local_cloud) || defined(ENTRY_fs_tornado)
void main() {
    float opacity = near_volume_opacity();
    if (opacity < 0.001) discard;
    out_color = vec4(v_color * incident_light(0.62, 0.24, 0.24) * camera.water_tint.rgb, opacity);
}
#endif

// --- water ---------------------------------------------------------------------------------

#ifdef ENTRY_vs_water
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_color;
layout(location = 2) in vec4 in_surface;
layout(location = 3) in vec4 in_previous;
layout(location = 4) in vec3 in_started;
layout(location = 5) in vec4 in_origin;
// Heights and currents ease from their previous to their target values; the
// two-part times are subtracted part by part to keep f32 precision.
void main() {
    float elapsed = (camera.water_time.x - in_started.x) + (camera.water_time.y - in_started.y);
    float blend = smoothstep_total(0.0, max(in_previous.w, 0.00001), elapsed);
    vec3 vertex = vec3(in_position.x, mix(in_previous.x, in_started.z, blend), in_position.z) + in_origin.xyz;
    gl_Position = camera.view_projection * vec4(vertex, 1.0);
    w_position = vertex;
    w_color = linear_rgb(in_color.rgb);
    w_opacity = in_color.a;
    w_shelter = in_surface.xy;
    w_current = mix(in_previous.yz, in_surface.zw, blend);
}
#endif

#if defined(ENTRY_fs_water) || defined(ENTRY_fs_water_runoff)
layout(location = 0) out vec4 out_color;

vec2 water_slope(vec2 position, vec2 current, float age, vec2 travel, vec2 direction) {
    vec2 phase = (position - current * age) * vec2(1.7, 1.3) + camera.water_phase.xy;
    return mix(sin(phase + travel), sin(phase - travel), direction);
}

// Two short advected ripple layers crossfade so each one's reset every 2 s
// happens while it is hidden; fixed travelling waves are blended by the wind
// direction, so a changing wind never makes the surface jump. Seen from
// below (the eye in the water) the surface mirrors the water itself, lit
// from above as the view from inside water is, and shows the sky through
// it only within the window of the critical angle.
vec4 shade_water(float absorption, vec3 colour, bool below) {
    float t = camera.weather.w;
    vec2 wind = camera.wind.xz * w_shelter.x;
    vec2 direction = 0.5 + 0.5 * wind / (abs(wind) + 1.0);
    vec2 roughness = 0.012 + 0.09 * abs(wind) / (abs(wind) + 4.0) + 0.025 * abs(w_current) / (abs(w_current) + 1.0);
    float age_a = mod(t, 2.0);
    float age_b = mod(age_a + 1.0, 2.0);
    float weight = smoothstep_total(0.0, 1.0, 1.0 - abs(age_a - 1.0));
    vec2 travel = t * vec2(1.2566371, 2.0943951);
    vec2 slope = mix(water_slope(w_position.xz, w_current, age_b, travel, direction),
                     water_slope(w_position.xz, w_current, age_a, travel, direction), weight) *
                 roughness;
    vec3 normal = normalize(surface_normal(w_position) + vec3(slope.x, 0.0, slope.y));
    vec3 eye_ray = normalize(camera.eye.xyz - w_position);
    float fog = haze_factor(haze_distance(w_position));
    vec3 lit = colour * surface_light(normal) * cloud_light(w_position);
    float reflection = water_fresnel(dot(normal, eye_ray)) * w_shelter.y;
    vec3 reflected = sky_color(reflect(-eye_ray, normal));
    if (below) {
        lit = colour * surface_light(vec3(0.0, 1.0, 0.0)) * cloud_light(camera.eye.xyz);
        reflection = water_fresnel_below(dot(normal, eye_ray));
        reflected = lit;
    }
    vec4 optical = water_optics(lit, reflected, sky_color(w_position - camera.eye.xyz), absorption, reflection, fog);
    return vec4(optical.rgb * camera.water_tint.rgb, optical.a);
}
#endif

#ifdef ENTRY_fs_water
// The atlas owns the liquid volume: the surface's own colour is not used.
void main() {
    water_atlas_begin();
    WaterPath path = water_path(gl_FragCoord.xy);
    float absorption = 1.0 - path.transmission;
    out_color = shade_water(absorption, path.color / max(absorption, 0.0000001), water_eye_layer().x != 0u);
}
#endif

#ifdef ENTRY_fs_water_runoff
// A falling ribbon has no water side: it is always seen from the air.
void main() { out_color = shade_water(w_opacity, w_color, false); }
#endif

#ifdef ENTRY_fs_water_depth
// Depth only: the nearest water interface in front of the opaque scene.
void main() {
    if (gl_FragCoord.z < texelFetch(water_opaque_depth, ivec2(gl_FragCoord.xy), 0).r) discard;
}
#endif

#ifdef WATER_INSIDE_SHARED_BY_VERTEX
// What the interior draw's vertex stage hands every pixel, declared once for
// both stages so that their locations cannot drift apart.
#ifdef ENTRY_vs_water_inside
#define WATER_INSIDE_SHARED flat out
#else
#define WATER_INSIDE_SHARED flat in
#endif
layout(location = 0) WATER_INSIDE_SHARED uint i_eye_inside;
layout(location = 1) WATER_INSIDE_SHARED uint i_dye;
layout(location = 2) WATER_INSIDE_SHARED vec4 i_dye_optics;  // the dye's colour, its rate
layout(location = 3) WATER_INSIDE_SHARED vec3 i_light;
layout(location = 4) WATER_INSIDE_SHARED float i_clouds;
layout(location = 5) WATER_INSIDE_SHARED vec4 i_eye;  // w: the haze end distance
layout(location = 6) WATER_INSIDE_SHARED vec3 i_tint;
layout(location = 7) WATER_INSIDE_SHARED vec4 i_anchor_delta;
layout(location = 8) WATER_INSIDE_SHARED uvec4 i_counts;
layout(location = 9) WATER_INSIDE_SHARED mat4 i_inverse;
layout(location = 13) WATER_INSIDE_SHARED ivec2 i_block_centre;
layout(location = 14) WATER_INSIDE_SHARED uvec4 i_block_first;
layout(location = 15) WATER_INSIDE_SHARED uvec4 i_block_second;
layout(location = 16) WATER_INSIDE_SHARED uvec2 i_block_last;
layout(location = 17) WATER_INSIDE_SHARED vec4 i_block_zones[9];
layout(location = 26) WATER_INSIDE_SHARED uvec4 i_block_zone_dyes[3];
#undef WATER_INSIDE_SHARED
#endif

#if defined(ENTRY_vs_water_inside) && !defined(WATER_INSIDE_SHARED_BY_VERTEX)
void main() {
    vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(c, 0.0, 1.0);
}
#endif

#if defined(ENTRY_vs_water_inside) && defined(WATER_INSIDE_SHARED_BY_VERTEX)
// What every pixel shares is worked out here, once a vertex, and the uniform
// values the pixels read are passed on: a software rasteriser's fragment
// stage would fetch each of them word by word for every group of pixels.
void main() {
    vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(c, 0.0, 1.0);
    water_atlas_begin();
    uvec2 eye_layer = water_eye_layer();
    i_eye_inside = eye_layer.x != 0u ? 1u : 0u;
    WaterRun expected = water_eye_run(eye_layer);
    i_dye = expected.dye;
    i_dye_optics = vec4(expected.colour, expected.rate);
    i_light = surface_light(vec3(0.0, 1.0, 0.0));
    i_clouds = cloud_light(camera.eye.xyz);
    i_eye = vec4(camera.eye.xyz, camera.fog.w);
    i_tint = camera.water_tint.rgb;
    i_anchor_delta = water_optics_view.anchor_delta;
    i_counts = water_optics_view.counts;
    i_inverse = water_optics_view.inverse;
    vec3 eye = camera.eye.xyz - water_optics_view.anchor_delta.xyz;
    WaterChunkBlock block = water_chunk_block(water_chunk_origin(ivec2(int(floor(eye.x)), int(floor(eye.z)))));
    i_block_centre = block.centre;
    i_block_first = block.first;
    i_block_second = block.second;
    i_block_last = block.last;
    i_block_zones = block.zones;
    i_block_zone_dyes = block.zone_dyes;
}
#endif

#ifdef ENTRY_fs_water_inside
layout(location = 0) out vec4 out_color;
// Only pixels of an immersed camera that see no water surface: every pixel
// with a nearest interface belongs to the composite, so extinction is never
// applied twice.
void main() {
    water_atlas_begin();
#ifdef WATER_INSIDE_SHARED_BY_VERTEX
    water_optics_view = WaterOpticsViewData(i_inverse, i_anchor_delta, i_counts);
    water_near_chunk_block = WaterChunkBlock(i_block_centre, i_block_first, i_block_second, i_block_last, i_block_zones,
                                             i_block_zone_dyes);
    vec4 eye = i_eye;
    bool eye_inside = i_eye_inside != 0u;
    uint dye = i_dye;
    vec4 dye_optics = i_dye_optics;
    vec3 light = i_light;
    float clouds = i_clouds;
    vec3 tint = i_tint;
#else
    // The same values as the vertex stage's, in the same order: the eye's
    // layer is found before the block around it exists, as there.
    water_near_chunk_block = water_empty_chunk_block();
    uvec2 eye_layer = water_eye_layer();
    bool eye_inside = eye_layer.x != 0u;
    WaterRun expected = water_eye_run(eye_layer);
    uint dye = expected.dye;
    vec4 dye_optics = vec4(expected.colour, expected.rate);
    vec3 light = surface_light(vec3(0.0, 1.0, 0.0));
    float clouds = cloud_light(camera.eye.xyz);
    vec4 eye = vec4(camera.eye.xyz, camera.fog.w);
    vec3 tint = camera.water_tint.rgb;
    vec3 block_eye = camera.eye.xyz - water_optics_view.anchor_delta.xyz;
    water_near_chunk_block =
        water_chunk_block(water_chunk_origin(ivec2(int(floor(block_eye.x)), int(floor(block_eye.z)))));
#endif
    float nearest = texelFetch(water_nearest_depth, ivec2(gl_FragCoord.xy), 0).r;
    WaterInsideView view;
    view.eye = eye.xyz;
    view.haze_end = eye.w;
    view.eye_inside = eye_inside;
    view.expected = empty_water_run();
    view.expected.dye = dye;
    view.expected.rate = dye_optics.w;
    view.expected.colour = vec3(dye_optics);
    view.light = light;
    view.clouds = clouds;
    vec4 colour = water_inside_shade(gl_FragCoord.xy, nearest, view);
    if (colour.a <= 0.0) discard;
    out_color = vec4(colour.rgb * tint, colour.a);
}
#endif

// --- interface -------------------------------------------------------------------------------

#ifdef ENTRY_vs_hud
layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;
layout(location = 3) in uint in_image;
layout(location = 0) out vec2 h_uv;
layout(location = 1) out vec4 h_color;
layout(location = 2) flat out uint h_image;
// Window pixels, origin top-left, y down.
void main() {
    gl_Position = vec4(in_position.x / camera.screen.x * 2.0 - 1.0, 1.0 - in_position.y / camera.screen.y * 2.0, 0.0, 1.0);
    h_uv = in_uv;
    h_color = vec4(linear_rgb(in_color.rgb), in_color.a);
    h_image = in_image;
}
#endif

#ifdef ENTRY_fs_hud
layout(location = 0) in vec2 h_uv;
layout(location = 1) in vec4 h_color;
layout(location = 2) flat in uint h_image;
layout(location = 0) out vec4 out_color;
// Image 1 is the terrain overview (its own colours); anything else takes
// its shape from the atlas coverage and its colour from the vertex.
void main() {
    if (h_image == 1u) {
        vec4 s = textureLod(terrain_map, h_uv, 0.0);
        out_color = vec4(linear_rgb(s.rgb), s.a);
    } else {
        float coverage = textureLod(font, h_uv, 0.0).r;
        out_color = vec4(h_color.rgb, h_color.a * coverage);
    }
}
#endif
