#pragma once
// A 16-bit gauge that is drawn smoothly only while it falls.

#include <cstdint>

namespace tovek::net {

struct TaggedGauge {
    std::uint16_t value = 0;
    std::uint16_t tag = 0;
    friend bool operator==(const TaggedGauge&, const TaggedGauge&) = default;
};

// Interpolates from older to newer by t while the gauge falls within one
// unchanged tag (older >= newer >= current >= 1); a rise, a zero or a new
// tag shows the current value at once.
TaggedGauge interpolate_u16_drop(TaggedGauge older, TaggedGauge newer, TaggedGauge current, bool enabled,
                                 float t) noexcept;

}  // namespace tovek::net
