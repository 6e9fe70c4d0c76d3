/*
 * Picks a replay's tick mode by ordered checks, where an earlier match hides the later ones.
 */
#include "client/frame/replay_pacing.hpp"

namespace tovek::client {

TickMode replay_tick_mode(const net::ReplayPace& pace, ReplayJump jump) noexcept {
    const bool advance_pending = pace.step_pending || pace.skip_pending || jump.seek_pending;
    if (!pace.clock || jump.rewind_pending || pace.disconnected) return TickMode::Lag;
    if (pace.paused && !advance_pending) return TickMode::Lag;
    if (!pace.streaming) return TickMode::Budget;
    if (pace.all_read) return TickMode::Lag;
    if (advance_pending) return TickMode::Budget;
    // An event exactly at the position is due: event 5 at position 5 gives Budget, event 6 gives
    // Lag.
    return pace.next_event && *pace.next_event <= pace.position ? TickMode::Budget : TickMode::Lag;
}

}  // namespace tovek::client
