#include "net/interpolation_gauge.hpp"

#include <cmath>

namespace tovek::net {

TaggedGauge interpolate_u16_drop(TaggedGauge older, TaggedGauge newer, TaggedGauge current, bool enabled,
                                 float t) noexcept {
    const bool falling = enabled && older.tag == newer.tag && 1 <= current.value && current.value <= newer.value &&
                         1 <= newer.value && newer.value <= older.value && older.tag == current.tag;
    if (!falling) return current;
    const float a = older.value;
    const float b = newer.value;
    float v = std::round(a + (b - a) * t);
    // fmax/fmin drop a NaN, so a NaN t lands on the newer value.
    v = std::fmin(std::fmax(v, b), a);
    v = std::fmin(std::fmax(v, 0.0f), 65535.0f);
    return {static_cast<std::uint16_t>(v), older.tag};
}

}  // namespace tovek::net
