/*
 * Words the result of a map export and works out when a frame's rendering has to end.
 */
#include "client/frame/frame_state.hpp"

#include <algorithm>

namespace tovek::client {

std::string map_export_notice(const std::optional<std::string>& failure) {
    return failure ? *failure : std::string("Map saved.");
}

Instant render_deadline(Instant frame_start, sim::Duration interval, sim::Duration tick_cost, Instant last_idle,
                        sim::Duration lag) noexcept {
    const sim::Duration fi = interval < sim::kTick ? interval : sim::kTick;
    // A 33 ms interval counts as one 16.7 ms tick; with a 2 ms tick cost the frame's own deadline
    // is 14.7 ms after its start.
    const Instant frame_deadline = later_by(frame_start, sim::saturating_sub(fi, tick_cost));
    const sim::Duration to_tick = lag < sim::kTick ? sim::saturating_sub(sim::kTick, lag) : sim::Duration{};
    return std::min(frame_deadline, later_by(last_idle, to_tick));
}

}  // namespace tovek::client
