// Entry points of the main scene module; the prelude comes first.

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
