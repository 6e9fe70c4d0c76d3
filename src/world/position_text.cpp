#include <charconv>
#include <cmath>
#include <cstdlib>

#include "world/position.hpp"

namespace tovek::world {
namespace {

// A float in the printed form of records: the shortest digits that read back
// to the same value, plain with at least one fractional digit when the
// magnitude is zero or within [1e-4, 1e16), otherwise d[.ddd]e<exponent>.
void append_float(std::string& out, float v) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::signbit(v)) out += '-';
    const float a = std::fabs(v);
    if (std::isinf(a)) {
        out += "inf";
        return;
    }
    if (a == 0.0f) {
        out += "0.0";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e_at = text.find('e');
    std::string digits(1, text[0]);
    if (e_at > 2) digits.append(text.substr(2, e_at - 2));
    const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
    const int n = static_cast<int>(digits.size());

    if (a < 1e-4f || a >= 1e16f) {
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

template <class T, class Append>
void append_list(std::string& out, const std::array<T, 3>& items, Append append) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ", ";
        append(out, items[i]);
    }
    out += ']';
}

}  // namespace

std::string to_string(const Position& p) {
    std::string out = "Position { cell: ";
    append_list(out, p.cell, [](std::string& o, std::int64_t c) { o += std::to_string(c); });
    out += ", offset: ";
    append_list(out, p.offset, append_float);
    out += " }";
    return out;
}

}  // namespace tovek::world
