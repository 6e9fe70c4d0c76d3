/*
 * Turns numbers, durations and socket addresses into text. The float overloads share append_float,
 * which takes the shortest digits from std::to_chars and lays them out again by decimal exponent.
 * Durations and addresses are put together from integers, so no floating-point rounding enters
 * them. The append_ helpers add to the end of the caller's string and leave what it already holds,
 * which lets an address be built piece by piece.
 */
#include "core/printed_form.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace tovek::core {
namespace {

template <class F>
void append_float(std::string& out, F v) {
    // NaN is tested before the sign is written, so a NaN with its sign bit set still prints as
    // "NaN". Negative zero does keep its sign and gives "-0.0".
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::signbit(v)) out += '-';
    const F a = std::fabs(v);
    if (std::isinf(a)) {
        out += "inf";
        return;
    }
    if (a == F(0)) {
        out += "0.0";
        return;
    }
    // Shortest round-trip digits d.ddd and their decimal exponent.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e_at = text.find('e');
    std::string digits(1, text[0]);
    // A single digit comes without a point, as in "1e-07" where e_at is 1. With a point, as in
    // "1.25e+02", the fraction starts at index 2 and digits becomes "125".
    if (e_at > 2) digits.append(text.substr(2, e_at - 2));
    int exponent = 0;
    std::string_view exp_text = text.substr(e_at + 1);
    // std::from_chars accepts a minus sign but no plus, so the plus has to go first or the
    // exponent would stay 0.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    const int n = static_cast<int>(digits.size());

    // The plain range is decided on the value, not on its rounded digits.
    if (a < F(1e-4) || a >= F(1e16)) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        // For 0.00123 the digits are "123" and the exponent is -3, so two zeros go between the
        // point and the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (n - 1 <= exponent) {
        // All digits lie left of the point: 1500 has digits "15" and exponent 3, so two zeros and
        // ".0" follow.
        out += digits;
        out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
        out += ".0";
    } else {
        // The point falls inside the digits: 123.45 has exponent 2, so three digits come before
        // it.
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
}

}  // namespace

void append_printed(std::string& out, float v) { append_float(out, v); }
void append_printed(std::string& out, double v) { append_float(out, v); }

std::string printed(float v) {
    std::string out;
    append_float(out, v);
    return out;
}

std::string printed(double v) {
    std::string out;
    append_float(out, v);
    return out;
}

std::string printed_duration(std::uint64_t seconds, std::uint32_t nanos) {
    struct Unit {
        const char* suffix;
        std::uint32_t nanos;  // of one unit
        int digits;           // of the fraction
    };
    static constexpr Unit kUnits[] = {{"s", 1'000'000'000u, 9}, {"ms", 1'000'000u, 6}, {"\u00B5s", 1'000u, 3},
                                      {"ns", 1u, 0}};
    std::string out;
    if (seconds > 0) {
        out = std::to_string(seconds);
        std::uint32_t frac = nanos;
        int digits = 9;
        // The zero test also guards the loop, which would never end on 0. Stripping zeros lowers
        // digits in step, and the difference from the remaining length is the padding: 50'000'000
        // becomes 5 with digits 2, giving ".05". This needs nanos below one second here, so that
        // frac never has more than nine digits.
        if (frac != 0) {
            while (frac % 10 == 0) {
                frac /= 10;
                --digits;
            }
            std::string f = std::to_string(frac);
            out += '.';
            out.append(static_cast<std::size_t>(digits) - f.size(), '0');
            out += f;
        }
        return out + "s";
    }
    for (const Unit& u : kUnits) {
        // Units run from largest to smallest and the first that fits wins. The ns entry is never
        // skipped, so zero ends there as "0ns".
        if (nanos < u.nanos && u.nanos != 1) continue;
        out = std::to_string(nanos / u.nanos);
        std::uint32_t frac = nanos % u.nanos;
        int digits = u.digits;
        if (frac != 0) {
            while (frac % 10 == 0) {
                frac /= 10;
                --digits;
            }
            std::string f = std::to_string(frac);
            out += '.';
            out.append(static_cast<std::size_t>(digits) - f.size(), '0');
            out += f;
        }
        return out + u.suffix;
    }
    return "0ns";
}

namespace {

// The buffer holds a 32-bit value in base 10 (at most 10 digits) or base 16 (at most 8); the
// result is not checked, so a much smaller base would not fit.
void append_number(std::string& out, std::uint32_t value, int base = 10) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, base);
    out.append(buf, r.ptr);
}

void append_dotted_quad(std::string& out, std::span<const std::uint8_t> b) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (i != 0) out += '.';
        append_number(out, b[i]);
    }
}

// The recommended text form of an IPv6 address: lower-case groups without
// leading zeros, the longest run of two or more zero groups (the first of
// equal runs) written "::", and a dotted quad only for an IPv4-mapped
// address. (The C library writes any address with a zero prefix, such as
// ::2:3, as an IPv4 one.)
void append_ipv6(std::string& out, std::span<const std::uint8_t> b) {
    bool mapped = b[10] == 0xFF && b[11] == 0xFF;
    for (std::size_t i = 0; i < 10; ++i) mapped = mapped && b[i] == 0;
    if (mapped) {
        out += "::ffff:";
        append_dotted_quad(out, b.subspan(12));
        return;
    }
    std::array<std::uint32_t, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i) groups[i] = std::uint32_t{b[2 * i]} << 8 | b[2 * i + 1];
    std::size_t run_at = 8, run_length = 1;  // runs shorter than two stay written
    for (std::size_t i = 0; i < 8;) {
        std::size_t end = i;
        while (end < 8 && groups[end] == 0) ++end;
        // The strict comparison keeps the first of equal runs, and the starting length of 1 rules
        // out a lone zero group. With no run found, run_at stays 8, which the writing loop never
        // reaches.
        if (end - i > run_length) {
            run_at = i;
            run_length = end - i;
        }
        i = end == i ? i + 1 : end;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == run_at) {
            out += "::";
            i += run_length - 1;
            continue;
        }
        // The group right after the run gets no colon because "::" already supplies it. In
        // 2001:db8::7 the run starts at 2 with length 5, so group 7 follows directly.
        if (i != 0 && i != run_at + run_length) out += ':';
        append_number(out, groups[i], 16);
    }
}

}  // namespace

std::string printed_socket_address(std::span<const std::uint8_t> ip, std::uint16_t port, std::uint32_t scope_id) {
    std::string out;
    if (ip.size() == 4) {
        append_dotted_quad(out, ip);
    } else if (ip.size() == 16) {
        out += '[';
        append_ipv6(out, ip);
        if (scope_id != 0) {
            out += '%';
            append_number(out, scope_id);
        }
        out += ']';
    } else {
        // Any other address length prints as "?" and still gets its port.
        out += '?';
    }
    out += ':';
    append_number(out, port);
    return out;
}

std::string shortest_digits(float v) {
    char buf[48];
    // Without a format argument std::to_chars picks the shorter of fixed and scientific notation,
    // and fixed on a tie.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string fixed_decimals(double v, int decimals) {
    char buf[384];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // The largest double has 309 digits before the point, so a sign, the point and 73 decimals
    // still fit. Beyond the buffer the shortest form is returned instead, and decimals no longer
    // applies.
    if (r.ec != std::errc{}) return printed(v);
    return std::string(buf, r.ptr);
}

std::string printed_newtype(std::string_view name, std::int64_t value) {
    return std::string(name) + "(" + std::to_string(value) + ")";
}

}  // namespace tovek::core
