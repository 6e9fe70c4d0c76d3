// Group 1 of the main module: the interface group (bindings 0 to 2) and the
// water optics groups (bindings 3 to 7); no pipeline holds both.

layout(binding = 8) uniform sampler2D font;
layout(binding = 10) uniform sampler2D terrain_map;
layout(binding = 11) uniform sampler2D water_opaque_depth;
layout(binding = 12) uniform sampler2D water_nearest_depth;
layout(binding = 13) uniform usampler2D water_columns;
layout(binding = 14) uniform usampler2D water_layers;

// A std140 block is active in every program that declares it, so only the
// entries that read the water optics view declare it; the others see a
// constant with zero counts (no atlas), and the shared functions compile
// unchanged.
#if defined(ENTRY_fs_water) || defined(ENTRY_fs_water_inside)
layout(std140, binding = 15) uniform WaterOpticsView {
    mat4 inverse;
    vec4 anchor_delta;
    uvec4 counts;
} water_optics_view;
#else
struct WaterOpticsViewData {
    mat4 inverse;
    vec4 anchor_delta;
    uvec4 counts;
};
const WaterOpticsViewData water_optics_view = WaterOpticsViewData(mat4(1.0), vec4(0.0), uvec4(0u));
#endif

// Entry i of an atlas sits at texel (i mod width, i div width); an entry
// past the texture reads as zero words (an unchecked texel fetch would be
// undefined there). Software rasterisers split a vector integer division
// into one division per pixel, so the row comes from a float quotient, made
// exact by one correction: below the largest texture's 2^24 texels every
// index is a float, and the quotient is off by less than one.
uvec4 atlas_words(usampler2D atlas, uint i) {
    ivec2 size = textureSize(atlas, 0);
    int width = max(size.x, 1);
    if (i >= uint(width) * uint(max(size.y, 0))) return uvec4(0u);
    int row = int(float(i) / float(width));
    int column = int(i) - row * width;
    if (column < 0) {
        row -= 1;
        column += width;
    } else if (column >= width) {
        row += 1;
        column -= width;
    }
    return texelFetch(atlas, ivec2(column, row), 0);
}
uvec4 water_column_words(uint i) { return atlas_words(water_columns, i); }
uvec4 water_layer_words(uint i) { return atlas_words(water_layers, i); }
uint water_layer_capacity() {
    ivec2 size = textureSize(water_layers, 0);
    return uint(size.x) * uint(size.y);
}
vec2 water_target_size() { return vec2(textureSize(water_opaque_depth, 0)); }
float water_opaque_depth_at(vec2 pixel) { return texelFetch(water_opaque_depth, ivec2(pixel), 0).r; }
