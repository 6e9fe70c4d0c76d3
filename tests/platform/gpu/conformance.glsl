// Entry points of the GL conformance tests.
#ifdef ENTRY_vs_colored
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() { gl_Position = position; v_color = color; }
#endif
#ifdef ENTRY_fs_colored
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif
#ifdef ENTRY_vs_fullscreen
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.5, 1.0);
}
#endif
#ifdef ENTRY_fs_paint
layout(std140, binding = 0) uniform Paint { vec4 color; } paint;
layout(location = 0) out vec4 out_color;
void main() { out_color = paint.color; }
#endif
#ifdef ENTRY_fs_depth_probe
layout(binding = 8) uniform sampler2D scene_depth;
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(texelFetch(scene_depth, ivec2(gl_FragCoord.xy), 0).r, 0.0, 0.0, 1.0); }
#endif
#ifdef ENTRY_fs_words
layout(binding = 8) uniform usampler2D words;
layout(location = 0) out uvec4 out_words;
void main() { out_words = texelFetch(words, ivec2(gl_FragCoord.xy) / 16, 0); }
#endif
#ifdef ENTRY_fs_image_words
// Two packed-word textures of two groups read as images: xy from the first,
// zw from the second, so a swapped or missing image unit shows.
layout(binding = 8, rgba32ui) readonly uniform uimage2D first_words;
layout(binding = 17, rgba32ui) readonly uniform uimage2D second_words;
layout(location = 0) out uvec4 out_words;
void main() {
    ivec2 tile = ivec2(gl_FragCoord.xy) / 16;
    out_words = uvec4(imageLoad(first_words, tile).xy, imageLoad(second_words, tile).zw);
}
#endif
