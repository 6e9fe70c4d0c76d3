// Entry points of the tactical smoke module: one full-screen triangle and
// the per-pixel composite.

#ifdef ENTRY_smoke_vertex
void main() {
    vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(c, 0.0, 1.0);
}
#endif

#ifdef ENTRY_smoke_fragment
layout(location = 0) out vec4 out_color;
void main() { out_color = smoke_pixel(gl_FragCoord.xy); }
#endif
