// The tactical smoke module: follows the prelude and the shading functions.
// Group 1 binding b is unit 8 + b: the smoke camera, the metadata atlas
// (four texels a field), the field atlas (four density bytes a word) and
// the scene depth.

layout(std140, binding = 8) uniform SmokeCamera {
    mat4 inverse;
    uvec4 screen;  // width, height, fields drawn, 0
} view;
layout(binding = 9) uniform usampler2D metadata;
layout(binding = 10) uniform usampler2D cells;
layout(binding = 11) uniform sampler2D world_depth;

// Texel i at (i mod width, i div width); past the texture it reads zero (an
// unchecked fetch there would be undefined).
uvec4 smoke_texel(usampler2D atlas, uint i) {
    ivec2 size = textureSize(atlas, 0);
    uint width = uint(max(size.x, 1));
    uint row = i / width;
    if (row >= uint(max(size.y, 0))) return uvec4(0u);
    return texelFetch(atlas, ivec2(int(i % width), int(row)), 0);
}
uvec4 smoke_words(uint index) { return smoke_texel(metadata, index); }
uint smoke_cell_word(uint index) { return smoke_texel(cells, index).x; }
uvec4 smoke_screen() { return view.screen; }
mat4 smoke_inverse() { return view.inverse; }
float smoke_world_depth(vec2 pixel) {
    ivec2 size = textureSize(world_depth, 0);
    ivec2 p = clamp(ivec2(pixel), ivec2(0), size - ivec2(1));
    return texelFetch(world_depth, p, 0).r;
}
