#include "core/numeric.hpp"

#include <string>

namespace tovek::core {

double u128_to_double(u128 value) noexcept {
    // The compiler's conversion rounds to nearest even; it is defined for all
    // values since every u128 fits in a double's exponent range.
    return static_cast<double>(value);
}

double i128_to_double(i128 value) noexcept { return static_cast<double>(value); }

std::string u128_to_string(u128 value) {
    if (value == 0) return "0";
    char buf[40];
    int i = 40;
    while (value != 0) {
        buf[--i] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    }
    return std::string(buf + i, buf + 40);
}

std::string i128_to_string(i128 value) {
    if (value >= 0) return u128_to_string(static_cast<u128>(value));
    // Negate in unsigned arithmetic so the minimum value does not overflow.
    std::string text = u128_to_string(u128(0) - static_cast<u128>(value));
    text.insert(text.begin(), '-');
    return text;
}

}  // namespace tovek::core
