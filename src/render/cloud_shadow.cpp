#include "render/cloud_shadow.hpp"

namespace tovek::render {

std::uint64_t CloudShadowState::release(RetirementTally& tally) {
    camera_group_dirty = camera_group_dirty || ready;
    ready = false;
    uniform_shadow = {};
    uniform_origin = {};
    cpu_ms = 0.0;
    mask.reset();
    build.reset();
    published.reset();
    pending.reset();
    return texture.release(tally);
}

}  // namespace tovek::render
