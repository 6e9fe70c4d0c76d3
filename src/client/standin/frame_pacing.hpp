#pragma once
// Stand-in for frame pacing and the timing histograms until their owner
// lands: the pacer's deadline rule and the two exit histograms.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "client/instant.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

struct FramePacer {
    Instant deadline{};
    std::uint32_t refresh_mhz = 0;
    bool redraw_due = false;

    std::optional<sim::Duration> frame_period(std::uint32_t fps) const noexcept;
    // Whether to redraw now; moves the deadline along its grid.
    bool on_deadline(Instant now, std::uint32_t fps, bool vsync, bool has_area, bool occluded) noexcept;
    void after_redraw(Instant now, bool presented) noexcept;
};

struct TimingHistogram {
    std::array<std::uint64_t, 256> buckets{};
    std::uint64_t count = 0;
    double sum_ms = 0.0;
    double max_ms = 0.0;
    void record(sim::Duration d) noexcept;
};

// "timing {name} samples=… mean_ms=… p50_ms=… p95_ms=… max_ms=… histogram_cap_ms=127.5"
std::string timing_summary_line(const TimingHistogram& histogram, const char* name);

}  // namespace tovek::client
