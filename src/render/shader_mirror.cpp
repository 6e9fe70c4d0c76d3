/*
 * Copies the camera uniform's bytes into glm values, relying on both sharing one layout.
 */
#include "render/shader_mirror.hpp"

#include <cstring>

namespace tovek::render::mirror {

CameraBlock camera_block(const CameraUniform& uniform) {
    CameraBlock block;
    std::memcpy(static_cast<void*>(&block), uniform.bytes().data(), sizeof block);
    return block;
}

}  // namespace tovek::render::mirror
