// Group 1 of the main module: the interface group (bindings 0 to 2) and the
// water optics groups (bindings 3 to 7); no pipeline holds both.

layout(binding = 8) uniform sampler2D font;
layout(binding = 10) uniform sampler2D terrain_map;
layout(binding = 11) uniform sampler2D water_opaque_depth;
layout(binding = 12) uniform sampler2D water_nearest_depth;
// The atlases are walked texel by texel, many texels a pixel: they are read
// as images, which a software rasteriser loads with a few plain loads where
// a texel fetch is a call into its sampling code.
layout(binding = 13, rgba32ui) readonly uniform uimage2D water_columns;
layout(binding = 14, rgba32ui) readonly uniform uimage2D water_layers;

// A std140 block is active in every program that declares it, so only the
// entries that read the water optics view declare it; the others see a
// constant with zero counts (no atlas), and the shared functions compile
// unchanged.
#if defined(ENTRY_fs_water) || defined(ENTRY_vs_water_inside) || defined(ENTRY_fs_water_inside)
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
// past the texture reads as zero words (an unchecked image load would be
// undefined there). Software rasterisers split a vector integer division
// into one division per pixel, so the row comes from a float quotient, made
// exact by one correction: below the largest texture's 2^24 texels every
// index is a float, and the quotient is off by less than one. The texel
// is (-1, -1) past the texture; the images are not passed to the function,
// as a parameter cannot carry their format.
ivec2 atlas_texel(ivec2 size, uint i) {
    int width = max(size.x, 1);
    if (i >= uint(width) * uint(max(size.y, 0))) return ivec2(-1);
    int row = int(float(i) / float(width));
    int column = int(i) - row * width;
    if (column < 0) {
        row -= 1;
        column += width;
    } else if (column >= width) {
        row += 1;
        column -= width;
    }
    return ivec2(column, row);
}
uvec4 water_column_words(uint i) {
    ivec2 texel = atlas_texel(imageSize(water_columns), i);
    return texel.x < 0 ? uvec4(0u) : imageLoad(water_columns, texel);
}
uvec4 water_layer_words(uint i) {
    ivec2 texel = atlas_texel(imageSize(water_layers), i);
    return texel.x < 0 ? uvec4(0u) : imageLoad(water_layers, texel);
}
uint water_layer_capacity() {
    ivec2 size = imageSize(water_layers);
    return uint(size.x) * uint(size.y);
}
vec2 water_target_size() { return vec2(textureSize(water_opaque_depth, 0)); }
float water_opaque_depth_at(vec2 pixel) { return texelFetch(water_opaque_depth, ivec2(pixel), 0).r; }
