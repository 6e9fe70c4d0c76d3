// Stretches the scaled scene onto the presentation surface: one triangle
// over the surface, uv (0, 0) at the top-left corner and (1, 1) at the
// bottom-right.

layout(binding = 0) uniform sampler2D scene;

#ifdef ENTRY_vs
layout(location = 0) out vec2 v_uv;
void main() {
    v_uv = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(2.0 * v_uv.x - 1.0, 1.0 - 2.0 * v_uv.y, 0.0, 1.0);
}
#endif

#ifdef ENTRY_fs
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = texture(scene, v_uv); }
#endif
