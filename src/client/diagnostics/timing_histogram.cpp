/*
 * Sorts durations into half-millisecond buckets and reads approximate percentiles back from the
 * bucket counts, while the mean and maximum come from the unrounded samples.
 */
#include "client/diagnostics/timing_histogram.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "client/shell/output.hpp"

namespace tovek::client {
namespace {

double percentile_ms(const TimingHistogram& h, unsigned p) {
    // The rank is rounded up: with 10 samples, p95 gives 9.5 and so the 10th smallest. An empty
    // histogram has rank 0, which bucket 0 meets at once, giving 0.
    const auto rank = static_cast<std::uint64_t>(std::ceil(static_cast<double>(h.count) * p / 100.0));
    std::uint64_t running = 0;
    for (std::size_t b = 0; b < h.buckets.size(); ++b) {
        running += h.buckets[b];
        if (running >= rank) return 0.5 * static_cast<double>(b);
    }
    return 127.5;
}

}  // namespace

void TimingHistogram::record(sim::Duration d) noexcept {
    const double ms = d.as_seconds() * 1000.0;
    const double edge = std::ceil(2.0 * ms);
    // A 3.2 ms sample gives edge 7 and lands in bucket 7, printed as 3.5. The cap is applied
    // before the cast, which could not hold a huge value.
    const std::size_t bucket = !(edge > 0.0) ? 0 : edge >= 255.0 ? 255 : static_cast<std::size_t>(edge);
    ++buckets[bucket];
    ++count;
    sum_ms += ms;
    max_ms = std::max(max_ms, ms);
}

void print_timing_summary(const TimingHistogram& h, std::string_view name, LineOutput& out) {
    const double mean = h.sum_ms / static_cast<double>(h.count == 0 ? 1 : h.count);
    char numbers[256];
    std::snprintf(numbers, sizeof numbers,
                  " samples=%llu mean_ms=%.3f p50_ms=%.3f p95_ms=%.3f max_ms=%.3f histogram_cap_ms=127.5",
                  static_cast<unsigned long long>(h.count), mean, percentile_ms(h, 50), percentile_ms(h, 95), h.max_ms);
    out.line("timing " + std::string(name) + numbers);
}

}  // namespace tovek::client
