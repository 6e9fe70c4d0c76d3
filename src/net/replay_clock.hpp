#pragma once
// The playback position of a replaying session: the position at the last
// re-base plus the wall time since, scaled by the playback speed. The owner
// re-bases (base = position(now, as it was running), anchor = now) before
// it changes speed, pauses or resumes.

#include <cstdint>
#include <optional>

#include "platform/os/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::net {

struct ReplayClock {
    sim::Duration base;
    std::optional<os::MonotonicTime> anchor;
    bool waiting = false;   // the session holds playback
    std::uint8_t speed = 1;  // 0 half speed, 1 normal, above 1 double

    // Saturates at the largest duration instead of wrapping.
    sim::Duration position(os::MonotonicTime now, bool running) const noexcept;
};

}  // namespace tovek::net
