#pragma once
// How a replay paces the idle step's ticks: while it has events to read
// now (its bootstrap, a step, a skip, or events the playback clock has
// reached) the loop runs ticks as long as the tick window's share covers
// them; otherwise it ticks on the wall time's lag like a live session.

#include "client/frame/tick_driver.hpp"
#include "net/session/replay_pace.hpp"

namespace tovek::client {

// What the application adds to the session's answer: a jump back re-opens
// the recording (the rewind), then plays forward to its target (the seek).
struct ReplayJump {
    bool rewind_pending = false;
    bool seek_pending = false;
};

// The mode of the loop's next iteration after a replay's tick.
TickMode replay_tick_mode(const net::ReplayPace& pace, ReplayJump jump) noexcept;

}  // namespace tovek::client
