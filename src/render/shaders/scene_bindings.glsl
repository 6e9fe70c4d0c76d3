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
#if defined(ENTRY_fs_water) || defined(ENTRY_vs_water_inside)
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
#ifdef ENTRY_fs_water_inside
// A software rasteriser's fragment stage fetches a uniform word by word for
// every group of pixels: the interior draw's vertex stage passes the view on
// as flat values, which its fragment stage copies here before any read.
WaterOpticsViewData water_optics_view;
#else
const WaterOpticsViewData water_optics_view = WaterOpticsViewData(mat4(1.0), vec4(0.0), uvec4(0u));
#endif
#endif

// Entry i of an atlas sits at texel (i mod width, i div width); an entry
// past the texture reads as zero words (an unchecked image load would be
// undefined there). Software rasterisers split a vector integer division
// into one division per pixel, so the row comes from a float quotient, made
// exact by one correction: below the largest texture's 2^24 texels every
// index is a float, and the quotient times the width's rounded reciprocal
// is off by less than one. The texel is (-1, -1) past the texture; the
// images are not passed to the function, as a parameter cannot carry their
// format.
struct WaterAtlasShape {
    int width;             // at least 1
    uint texels;           // width × height
    float inverse_width;   // 1 / width, rounded
};

WaterAtlasShape water_atlas_shape(ivec2 size) {
    WaterAtlasShape shape;
    shape.width = max(size.x, 1);
    shape.texels = uint(shape.width) * uint(max(size.y, 0));
    shape.inverse_width = 1.0 / float(shape.width);
    return shape;
}

// The atlases' shapes are the same for every entry a shader reads: an entry
// point that reads the atlases sets them once, before any read, instead of
// querying the sizes and dividing by the width at every read.
WaterAtlasShape water_columns_shape;
WaterAtlasShape water_layers_shape;
void water_atlas_begin() {
    water_columns_shape = water_atlas_shape(imageSize(water_columns));
    water_layers_shape = water_atlas_shape(imageSize(water_layers));
}

ivec2 atlas_texel(WaterAtlasShape shape, uint i) {
    if (i >= shape.texels) return ivec2(-1);
    int row = int(float(i) * shape.inverse_width);
    int column = int(i) - row * shape.width;
    if (column < 0) {
        row -= 1;
        column += shape.width;
    } else if (column >= shape.width) {
        row += 1;
        column -= shape.width;
    }
    return ivec2(column, row);
}
uvec4 water_column_words(uint i) {
    ivec2 texel = atlas_texel(water_columns_shape, i);
    return texel.x < 0 ? uvec4(0u) : imageLoad(water_columns, texel);
}
uvec4 water_layer_words(uint i) {
    ivec2 texel = atlas_texel(water_layers_shape, i);
    return texel.x < 0 ? uvec4(0u) : imageLoad(water_layers, texel);
}
uint water_layer_capacity() { return water_layers_shape.texels; }
vec2 water_target_size() { return vec2(textureSize(water_opaque_depth, 0)); }
float water_opaque_depth_at(vec2 pixel) { return texelFetch(water_opaque_depth, ivec2(pixel), 0).r; }
