#pragma once
// Maps client ticks to a server timeline: the server tick of client tick t
// at fraction x is offset + (max(0, t - anchor) + x) × rate.

#include <cstdint>
#include <optional>

namespace tovek::net {

struct ServerClock {
    bool set = false;
    std::uint32_t base = 0;     // server tick of the newest entry
    std::uint64_t newest = 0;   // newest entry on the offset's scale
    std::uint64_t anchor = 0;   // client tick
    double offset = 0.0;        // server ticks
    double rate = 1.0;          // server ticks per client tick

    void reset() noexcept { *this = ServerClock{}; }
};

// Render time of the replicated snapshots: six ticks behind the newest,
// within [0, newest]. Ignores the set flag.
double snapshot_render_time(const ServerClock& clock, std::uint64_t tick, double x) noexcept;

// The server tick the player sees: the render time of the snapshots mapped
// back onto the newest snapshot's tick, wrapping; 0 while the clock is unset.
std::uint32_t view_tick(const ServerClock& clock, std::uint64_t tick) noexcept;

// The weather tick: up to six ticks ahead of the newest snapshot's, none
// while the clock is unset.
std::optional<std::uint32_t> weather_tick(const ServerClock& clock, std::uint64_t tick) noexcept;

// The server time used for weather and tornado samples: the tick and the
// fraction of the next one, none while the clock is unset.
struct WeatherTime {
    std::uint32_t tick = 0;
    float fraction = 0.0f;
};
std::optional<WeatherTime> weather_time(const ServerClock& clock, std::uint64_t tick, double x) noexcept;

}  // namespace tovek::net
