/*
 * Each reader checks the node's kind before calling an accessor, so an accessor runs only for the
 * kinds its reader accepts. Any other kind gives the invalid-type error, built from what the node
 * holds and the expected text. The integer readers also check the range and give invalid-value
 * outside it.
 */
#include "platform/json/kit/buffered_scalar.hpp"

namespace tovek::json {

JsonResult<bool> read_bool(BufferedRef v) {
    if (v.kind() != BufferedKind::Bool) return core::fail(invalid_type(v.found(), expect::boolean));
    return v.boolean();
}

JsonResult<std::uint64_t> read_unsigned(BufferedRef v, std::uint64_t max, std::string_view expected) {
    switch (v.kind()) {
        case BufferedKind::Unsigned:
            if (v.unsigned_value() > max) return core::fail(invalid_value(v.found(), expected));
            return v.unsigned_value();
        // Still an integer, so it fails on range, not type: -1 is an invalid value here, while 1.5
        // falls to the default.
        case BufferedKind::Negative: return core::fail(invalid_value(v.found(), expected));
        default: return core::fail(invalid_type(v.found(), expected));
    }
}

JsonResult<std::int64_t> read_signed(BufferedRef v, std::int64_t min, std::int64_t max,
                                     std::string_view expected) {
    switch (v.kind()) {
        case BufferedKind::Unsigned:
            // A negative max must be caught before the cast, which would turn -1 into 2^64-1 and
            // let every unsigned value through.
            if (max < 0 || v.unsigned_value() > static_cast<std::uint64_t>(max)) {
                return core::fail(invalid_value(v.found(), expected));
            }
            return static_cast<std::int64_t>(v.unsigned_value());
        case BufferedKind::Negative:
            // The upper bound matters when the whole range is below zero: -5 in -20..-10 passes
            // min but is refused by max.
            if (v.negative_value() < min || v.negative_value() > max) {
                return core::fail(invalid_value(v.found(), expected));
            }
            return v.negative_value();
        default: return core::fail(invalid_type(v.found(), expected));
    }
}

JsonResult<float> read_f32(BufferedRef v) {
    switch (v.kind()) {
        case BufferedKind::Unsigned:
        case BufferedKind::Negative:
        case BufferedKind::Float: return v.f32();
        default: return core::fail(invalid_type(v.found(), expect::f32));
    }
}

JsonResult<double> read_f64(BufferedRef v) {
    switch (v.kind()) {
        case BufferedKind::Unsigned:
        case BufferedKind::Negative:
        case BufferedKind::Float: return v.f64();
        default: return core::fail(invalid_type(v.found(), expect::f64));
    }
}

JsonResult<std::string_view> read_string_view(BufferedRef v) {
    if (v.kind() != BufferedKind::String) return core::fail(invalid_type(v.found(), expect::string));
    return v.string();
}

}  // namespace tovek::json
