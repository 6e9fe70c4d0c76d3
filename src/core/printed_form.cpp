#include "core/printed_form.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>

namespace tovek::core {
namespace {

template <class F>
void append_float(std::string& out, F v) {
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
    if (e_at > 2) digits.append(text.substr(2, e_at - 2));
    int exponent = 0;
    std::string_view exp_text = text.substr(e_at + 1);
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
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (n - 1 <= exponent) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
        out += ".0";
    } else {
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

std::string printed_socket_address(std::span<const std::uint8_t> ip, std::uint16_t port, std::uint32_t scope_id) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (ip.size() == 4) {
        ::inet_ntop(AF_INET, ip.data(), buf, sizeof buf);
        return std::string(buf) + ":" + std::to_string(port);
    }
    if (ip.size() != 16) return "?:" + std::to_string(port);
    ::inet_ntop(AF_INET6, ip.data(), buf, sizeof buf);
    std::string out = "[";
    out += buf;
    if (scope_id != 0) out += "%" + std::to_string(scope_id);
    return out + "]:" + std::to_string(port);
}

std::string printed_newtype(std::string_view name, std::int64_t value) {
    return std::string(name) + "(" + std::to_string(value) + ")";
}

}  // namespace tovek::core
