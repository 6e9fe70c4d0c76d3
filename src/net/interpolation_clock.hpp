#pragma once
// The playback clock shared by every store that draws received history:
// arrivals (server tick, local tick) become a continuous position counted
// in snapshot ticks, drawn a few ticks late at a rate that drifts toward
// the stream of arrivals.

#include <cstdint>

namespace tovek::net {

// Ticks the render time trails the newest snapshot, and the half-width of
// the window the playback position is kept in.
inline constexpr double kRenderDelayTicks = 6.0;
// Lag in snapshot ticks that would change the rate by 1.0.
inline constexpr double kRateLagTicks = 60.0;
inline constexpr double kMinPlaybackRate = 0.95;
inline constexpr double kMaxPlaybackRate = 1.05;

struct SnapshotClock {
    bool started = false;
    std::uint32_t last_tick = 0;
    // Sum of the accepted tick differences since the first snapshot.
    std::uint64_t count = 0;
    std::uint64_t last_local = 0;
    double position = 0.0;
    double rate = 1.0;

    // False when the snapshot is not newer than the last accepted one; the
    // caller then ignores it and the clock is unchanged.
    bool accept(std::uint32_t snapshot_tick, std::uint64_t local_tick) noexcept;
    // Render time on the count's scale; fraction is the elapsed part of the
    // current local tick.
    double render_time(std::uint64_t now, float fraction) const noexcept;
    // The server tick at the playback position; 0 before the first snapshot.
    std::uint32_t view_tick(std::uint64_t now) const noexcept;
    void reset() noexcept { *this = SnapshotClock{}; }

    friend bool operator==(const SnapshotClock&, const SnapshotClock&) = default;
};

}  // namespace tovek::net
