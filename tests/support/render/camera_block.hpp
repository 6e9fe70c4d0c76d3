#pragma once
// The camera uniform as the shader mirror reads it: the same bytes, member
// for member, as glm values.

#include <cstring>

#include "render/camera_uniform.hpp"
#include "render/shader_mirror.hpp"

namespace tovek::render::mirror {

inline CameraBlock camera_block(const CameraUniform& uniform) {
    CameraBlock block;
    std::memcpy(static_cast<void*>(&block), uniform.bytes().data(), sizeof block);
    return block;
}

}  // namespace tovek::render::mirror
