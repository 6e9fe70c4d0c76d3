/*
 * Turns irregular snapshot arrivals into a smooth playback position. A newer snapshot first moves
 * the position by the local ticks elapsed at the old rate, then sets the rate for the next
 * stretch. Rendering extrapolates from that state without changing it.
 */
#include "net/interpolation_clock.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::net {
namespace {

std::uint64_t elapsed_since(std::uint64_t now, std::uint64_t then) noexcept { return now < then ? 0 : now - then; }

}  // namespace

bool SnapshotClock::accept(std::uint32_t snapshot_tick, std::uint64_t local_tick) noexcept {
    if (started) {
        // The signed difference survives wraparound: from 4294967295 to 2 it is 3, while a
        // repeated tick gives 0.
        const auto d = static_cast<std::int32_t>(snapshot_tick - last_tick);
        if (d <= 0) return false;
        count += static_cast<std::uint64_t>(d);
        position += static_cast<double>(elapsed_since(local_tick, last_local)) * rate;
        const double c = static_cast<double>(count);
        position = std::clamp(position, std::max(c - kRenderDelayTicks, 0.0), c + kRenderDelayTicks);
        // With count 100 and position 98.8 the rate becomes 1.02; a lag of 3 ticks or more reaches
        // the cap.
        rate = std::clamp(1.0 + (c - position) / kRateLagTicks, kMinPlaybackRate, kMaxPlaybackRate);
    }
    started = true;
    last_tick = snapshot_tick;
    last_local = local_tick;
    return true;
}

double SnapshotClock::render_time(std::uint64_t now, float fraction) const noexcept {
    // fmin/fmax rather than clamp so a NaN fraction counts as 0 and never
    // reaches the position.
    const double part = static_cast<double>(std::fmin(std::fmax(fraction, 0.0f), 1.0f));
    const double e = position + (static_cast<double>(elapsed_since(now, last_local)) + part) * rate;
    const double c = static_cast<double>(count);
    return std::min(c, std::max(std::min(c + kRenderDelayTicks, std::max(e, 0.0)) - kRenderDelayTicks, 0.0));
}

std::uint32_t SnapshotClock::view_tick(std::uint64_t now) const noexcept {
    if (!started) return 0;
    const double x = render_time(now, 0.0f);
    const std::uint64_t whole = x > 0.0 ? static_cast<std::uint64_t>(x) : 0;
    // last_tick matches count on the playback scale: last_tick 500, count 100 and whole 94 give
    // 494.
    return static_cast<std::uint32_t>(whole + last_tick - count);
}

}  // namespace tovek::net
