#pragma once
// The tactical smoke module's functions evaluated on the CPU: the very text
// of the shader's smoke functions compiled as C++ over glm, reading plain
// copies of the two atlases, the smoke camera and the scene depth.

#include <cstdint>
#include <functional>
#include <vector>

#include "render/shader_mirror.hpp"

namespace tovek::render::mirror {

class SmokeMirror : public ShaderMirror {
public:
    WordAtlas metadata;                       // four words a texel
    std::vector<uint> cells{0u};              // one word a texel
    uint cells_width = 1;
    mat4 inverse{1.0f};
    uvec4 screen{1u, 1u, 0u, 0u};
    std::function<float(vec2)> world_depth = [](vec2) { return 0.0f; };

    uvec4 smoke_words(uint index) { return atlas_words(metadata, index); }
    uint smoke_cell_word(uint index) { return index < cells.size() ? cells[index] : 0u; }
    uvec4 smoke_screen() { return screen; }
    mat4 smoke_inverse() { return inverse; }
    float smoke_world_depth(vec2 pixel) { return world_depth(pixel); }

#include "render/shaders/smoke_functions.glsl"
};

}  // namespace tovek::render::mirror
