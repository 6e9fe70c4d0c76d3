#pragma once
// The shaders' pure functions evaluated on the CPU: the very GLSL text of
// the shading and scene functions, compiled as C++ over glm inside this
// class, with the camera block, the water optics view and the textures the
// functions read given as plain data. Tests compare it with the rules the
// shaders follow and with what the GPU draws.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "render/camera_uniform.hpp"

namespace tovek::render::mirror {

using glm::bvec2;
using glm::bvec3;
using glm::ivec2;
using glm::ivec3;
using glm::mat4;
using glm::uvec2;
using glm::uvec3;
using glm::uvec4;
using glm::vec2;
using glm::vec3;
using glm::vec4;
using uint = std::uint32_t;
using namespace glm;

struct LightingBlock {
    vec4 direction;
    vec4 solar;
    vec4 lunar;
};

// Member for member the shaders' camera block, as glm values.
struct CameraBlock {
    mat4 view_projection;
    vec4 eye;
    vec4 screen;
    vec4 fog;
    vec4 sky;
    vec4 forward;
    vec4 right;
    vec4 up;
    vec4 weather;
    vec4 wind;
    vec4 ground_fog;
    vec4 fog_waves[2];
    vec4 wetness;
    vec4 cloud_shadow;
    vec4 cloud_origin;
    vec4 cloud_frame;
    vec4 cloud_drift;
    vec4 water_tint;
    vec4 water_time;
    vec4 water_phase;
    LightingBlock light;
    vec4 cloud_glow_origin;
    vec4 cloud_glow_radius;
};
static_assert(sizeof(CameraBlock) == sizeof(CameraUniform));

struct WaterOpticsBlock {
    mat4 inverse;
    vec4 anchor_delta;
    uvec4 counts;
};
static_assert(sizeof(WaterOpticsBlock) == 96);

// A texture of four 32-bit words a texel, rows top to bottom.
struct WordAtlas {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::vector<uvec4> texels = std::vector<uvec4>(1, uvec4(0u));
};

#define INOUT(T) T&

class ShaderMirror {
public:
    CameraBlock camera{};
    WaterOpticsBlock water_optics_view{};
    // Red channel of the cloud-shadow mask at a texture coordinate.
    std::function<float(vec2)> cloud_mask = [](vec2) { return 0.0f; };
    WordAtlas columns;
    WordAtlas layers;
    // The opaque depth target: its size and the depth at a pixel.
    vec2 target_size{1.0f, 1.0f};
    std::function<float(vec2)> opaque_depth = [](vec2) { return 0.0f; };

    // What the GLSL side reads through textures.
    float cloud_shadow_mask(vec2 uv) { return cloud_mask(uv); }
    static uvec4 atlas_words(const WordAtlas& atlas, uint i) {
        const uint width = atlas.width == 0 ? 1u : atlas.width;
        const uint row = i / width;
        if (row >= atlas.height) return uvec4(0u);
        return atlas.texels[std::size_t(row) * width + i % width];
    }
    uvec4 water_column_words(uint i) { return atlas_words(columns, i); }
    uvec4 water_layer_words(uint i) { return atlas_words(layers, i); }
    void water_layer_entries(uint i, uvec4& head, uvec4& corners) {
        head = atlas_words(layers, i);
        corners = atlas_words(layers, i + 1u);
    }
    uint water_layer_capacity() { return layers.width * layers.height; }
    vec2 water_target_size() { return target_size; }
    float water_opaque_depth_at(vec2 pixel) { return opaque_depth(pixel); }

#define WATER_MIRROR_NEAR_CHUNKS
#include "render/shaders/shading.glsl"
#include "render/shaders/scene_functions.glsl"
#undef WATER_MIRROR_NEAR_CHUNKS

    // The block of chunks around the eye that the view from inside water
    // hands its walk; the walk sees none unless a test gives one.
    std::optional<WaterChunkBlock> near_chunks;
    WaterChunkBlock mirror_near_chunks() { return near_chunks ? *near_chunks : water_empty_chunk_block(); }
};

#undef INOUT

using WaterPath = ShaderMirror::WaterPath;

}  // namespace tovek::render::mirror
