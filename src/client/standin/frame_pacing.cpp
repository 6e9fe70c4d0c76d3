/*
 * Decides when the next frame is due and sums up recorded durations. on_deadline marks a redraw as
 * due and then answers false until after_redraw clears the mark, so each redraw must be followed
 * by that call.
 */
#include "client/standin/frame_pacing.hpp"

#include <cmath>
#include <cstdio>

namespace tovek::client {

std::optional<sim::Duration> FramePacer::frame_period(std::uint32_t fps) const noexcept {
    if (fps != 0) {
        const sim::Duration p = sim::Duration::from_seconds(1.0 / fps);
        // A rate high enough to round to zero gets 1 ns, since on_deadline takes a remainder by
        // this period.
        return p == sim::Duration{} ? sim::Duration::from_nanos(1) : p;
    }
    // The refresh rate is in millihertz: 60000 gives 1/60 s.
    if (refresh_mhz != 0) return sim::Duration::from_seconds(1000.0 / refresh_mhz);
    return std::nullopt;
}

bool FramePacer::on_deadline(Instant now, std::uint32_t fps, bool vsync, bool has_area, bool occluded) noexcept {
    if (redraw_due || !has_area || occluded) return false;
    if (now < deadline) return false;
    redraw_due = true;
    if (fps == 0 && (vsync || refresh_mhz == 0)) {
        deadline = now;
        return true;
    }
    const core::u128 p = frame_period(fps)->total_nanos();
    const core::u128 late = span_between(deadline, now).total_nanos();
    // Missed steps are skipped without leaving the grid: with deadline 100, period 10 and now 123,
    // late is 23 and the next deadline is 123 + (10 - 3) = 130.
    deadline = later_by(now, sim::Duration::from_nanos(p - late % p));
    return true;
}

void FramePacer::after_redraw(Instant now, bool presented) noexcept {
    redraw_due = false;
    // Without a presented frame the next try waits one tick.
    if (!presented) deadline = later_by(now, sim::kTick);
}

void TimingHistogram::record(sim::Duration d) noexcept {
    const double ms = d.as_seconds() * 1000.0;
    const double b = std::ceil(2.0 * ms);
    // Buckets are half milliseconds, rounded up: 16.6 ms lands in 34, reported as 17.0. The last
    // one takes everything above 127 ms.
    const std::size_t bucket = b <= 0.0 ? 0 : b >= 255.0 ? 255 : static_cast<std::size_t>(b);
    ++buckets[bucket];
    ++count;
    sum_ms += ms;
    if (ms > max_ms) max_ms = ms;
}

std::string timing_summary_line(const TimingHistogram& h, const char* name) {
    const auto percentile = [&](std::uint64_t p) {
        // The rank is rounded up: ten samples at p95 give (950 + 99) / 100 = 10. With no samples
        // it is 0 and the result is 0.0.
        const std::uint64_t rank = (h.count * p + 99) / 100;
        std::uint64_t running = 0;
        for (std::size_t b = 0; b < h.buckets.size(); ++b) {
            running += h.buckets[b];
            if (running >= rank && rank > 0) return 0.5 * static_cast<double>(b);
        }
        return 0.0;
    };
    const double mean = h.sum_ms / static_cast<double>(h.count == 0 ? 1 : h.count);
    char line[256];
    std::snprintf(line, sizeof line,
                  "timing %s samples=%llu mean_ms=%.3f p50_ms=%.3f p95_ms=%.3f max_ms=%.3f histogram_cap_ms=127.5",
                  name, static_cast<unsigned long long>(h.count), mean, percentile(50), percentile(95), h.max_ms);
    return line;
}

}  // namespace tovek::client
