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

// The interior water draw works out what all its pixels share once a
// vertex and hands it on. A driver whose vertex stage reads no images, or
// hands on too few values, gets the module with WATER_INSIDE_PER_PIXEL
// defined: there each pixel works the same values out itself.
#if !defined(WATER_INSIDE_PER_PIXEL) && (defined(ENTRY_vs_water_inside) || defined(ENTRY_fs_water_inside))
#define WATER_INSIDE_SHARED_BY_VERTEX
#endif

// A std140 block is active in every program that declares it, so only the
// entries that read the water optics view declare it; the others see a
// constant with zero counts (no atlas), and the shared functions compile
// unchanged.
#if defined(ENTRY_fs_water) || (defined(ENTRY_vs_water_inside) && defined(WATER_INSIDE_SHARED_BY_VERTEX)) || \
    (defined(ENTRY_fs_water_inside) && !defined(WATER_INSIDE_SHARED_BY_VERTEX))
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
// format. The reads run inside the water walk's loops, where a software
// rasteriser executes a branch for a whole group of pixels and merges every
// value written in it with the value it had before: so the texel is worked
// out and the image read without a branch, at the first texel when the
// entry is past the texture, and the zero words chosen after the read.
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
    int row = int(float(i) * shape.inverse_width);
    int column = int(i) - row * shape.width;
    bool before = column < 0;
    bool after = column >= shape.width;
    row += before ? -1 : (after ? 1 : 0);
    column += before ? shape.width : (after ? -shape.width : 0);
    return i < shape.texels ? ivec2(column, row) : ivec2(-1);
}
uvec4 water_column_words(uint i) {
    ivec2 texel = atlas_texel(water_columns_shape, i);
    uvec4 words = imageLoad(water_columns, max(texel, ivec2(0)));
    return texel.x < 0 ? uvec4(0u) : words;
}
uvec4 water_layer_words(uint i) {
    ivec2 texel = atlas_texel(water_layers_shape, i);
    uvec4 words = imageLoad(water_layers, max(texel, ivec2(0)));
    return texel.x < 0 ? uvec4(0u) : words;
}
// A layer's head and corners are consecutive entries: the corners' texel is
// the head's one column on, or the next row's first, instead of a second
// division. Entry i + 1 of an index past the texture can only be entry 0
// (the index wrapped).
void water_layer_entries(uint i, INOUT(uvec4) head, INOUT(uvec4) corners) {
    ivec2 texel = atlas_texel(water_layers_shape, i);
    bool wraps = texel.x + 1 >= water_layers_shape.width;
    bool inside = i + 1u < water_layers_shape.texels;
    ivec2 after = texel.x < 0 || !inside ? ivec2(0) : (wraps ? ivec2(0, texel.y + 1) : ivec2(texel.x + 1, texel.y));
    uvec4 head_words = imageLoad(water_layers, max(texel, ivec2(0)));
    uvec4 corner_words = imageLoad(water_layers, after);
    head = texel.x < 0 ? uvec4(0u) : head_words;
    corners = inside ? corner_words : uvec4(0u);
}
uint water_layer_capacity() { return water_layers_shape.texels; }
vec2 water_target_size() { return vec2(textureSize(water_opaque_depth, 0)); }
float water_opaque_depth_at(vec2 pixel) { return texelFetch(water_opaque_depth, ivec2(pixel), 0).r; }
