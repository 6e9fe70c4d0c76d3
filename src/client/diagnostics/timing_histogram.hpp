#pragma once
// Fixed histograms of frame timings (256 buckets of 0.5 ms, everything above
// 127 ms in the last), recorded in constant time and summarised at exit.

#include <array>
#include <cstdint>
#include <string_view>

#include "sim/duration.hpp"

namespace tovek::client {

class LineOutput;

struct TimingHistogram {
    std::array<std::uint64_t, 256> buckets{};
    std::uint64_t count = 0;
    double sum_ms = 0.0;
    double max_ms = 0.0;

    // Bucket b holds the samples above (b - 1) x 0.5 ms up to b x 0.5 ms.
    void record(sim::Duration d) noexcept;
};

// "timing {name} samples= mean_ms= p50_ms= p95_ms= max_ms= histogram_cap_ms=127.5";
// the percentiles are bucket upper edges.
void print_timing_summary(const TimingHistogram& histogram, std::string_view name, LineOutput& out);

}  // namespace tovek::client
