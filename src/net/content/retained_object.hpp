#pragma once
// One verified content object kept for a recording, or supplied back from
// one during playback.

#include "assets/object_cache.hpp"
#include "assets/shared_bytes.hpp"

namespace tovek::net {

struct RetainedObject {
    assets::ContentHash hash{};
    assets::SharedBytes bytes;
};

}  // namespace tovek::net
