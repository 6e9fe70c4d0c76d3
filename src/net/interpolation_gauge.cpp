#include "net/interpolation_gauge.hpp"

namespace tovek::net {

TaggedGauge interpolate_u16_drop(TaggedGauge older, TaggedGauge newer, TaggedGauge current, bool enabled,
                                 float t) noexcept {
    const bool falling = enabled && older.tag == newer.tag && 1 <= current.value && current.value <= newer.value &&
                         1 <= newer.value && newer.value <= older.value && older.tag == current.tag;
    if (!falling) return current;
    const float a = older.value;
    const float b = newer.value;
    // Both ends are whole, so clamping into [newer, older] before rounding
    // gives what rounding first would; a NaN t lands on the newer value.
    // Written without the library's round/fmin/fmax: each is a call here,
    // and this runs for every observed player every frame.
    float v = a + (b - a) * t;
    if (!(v >= b)) v = b;
    if (v > a) v = a;
    // Half away from zero, on a value in [1, 65535]: the fraction v - trunc(v)
    // is exact, and a fraction of one half or more cannot pass older.
    auto whole = static_cast<std::uint16_t>(v);
    if (v - static_cast<float>(whole) >= 0.5f) ++whole;
    return {whole, older.tag};
}

}  // namespace tovek::net
