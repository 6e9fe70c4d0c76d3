#pragma once
// How a value is written when a whole record is embedded in a diagnostics
// line, the closing summary or a message: records as
// Name { member: value, ... }, one-member records as Name(value), optional
// values as None / Some(value), lists as [a, b], floats in their shortest
// round-trip form, durations in their largest whole unit, socket addresses
// as ip:port or [ipv6]:port.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovek::core {

// Shortest digits that read back to the same value; plain with at least one
// fractional digit when zero or when the magnitude is in [1e-4, 1e16),
// otherwise d[.ddd]e<exp> (1e-7, 2.5e16); NaN, inf, -inf.
void append_printed(std::string& out, float v);
void append_printed(std::string& out, double v);
std::string printed(float v);
std::string printed(double v);

// The shortest digits that read back to the same float, with no fraction
// added ("50", "33.333332", "1e-07"), as the interface shows a setting.
std::string shortest_digits(float v);

// A number with exactly `decimals` fractional digits, rounded to nearest
// ("0.125" at 2 gives "0.12", "-0.0004" at 3 "-0.000"), as the diagnostics
// lines print their {:.N} values.
std::string fixed_decimals(double v, int decimals);

// In the largest of s, ms, µs and ns in which it is at least 1 (ns for
// zero), with the exact fraction and no trailing zeros: 1.5s, 12.345ms,
// 250µs, 0ns.
std::string printed_duration(std::uint64_t seconds, std::uint32_t nanos);

// 192.0.2.7:27777 for 4 address bytes; [2001:db8::7]:27777 for 16, with
// %scope inside the brackets when the scope is not zero.
std::string printed_socket_address(std::span<const std::uint8_t> ip, std::uint16_t port, std::uint32_t scope_id = 0);

// Name(value), as a one-member record prints: WeaponId(2).
std::string printed_newtype(std::string_view name, std::int64_t value);

// None, or Some(text of the value).
template <class T, class Print>
std::string printed_option(const std::optional<T>& value, Print print) {
    if (!value) return "None";
    return "Some(" + print(*value) + ")";
}

// [a, b, c] with each element written by `append(out, element)`.
template <class Range, class Append>
void append_printed_list(std::string& out, const Range& items, Append append) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        append(out, item);
    }
    out += ']';
}

}  // namespace tovek::core
