#pragma once
// Defined numeric conversions and checked integer arithmetic. Every float to
// integer conversion goes through saturating_cast: out-of-range values clamp
// to the target's bounds and NaN becomes 0, so no conversion is undefined.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace tovek::core {

using i128 = __int128;
using u128 = unsigned __int128;

template <class T>
struct is_integer : std::bool_constant<std::is_integral_v<T> && !std::is_same_v<T, bool>> {};
template <>
struct is_integer<i128> : std::true_type {};
template <>
struct is_integer<u128> : std::true_type {};

template <class T>
struct int_limits {
    static constexpr T min() { return std::numeric_limits<T>::min(); }
    static constexpr T max() { return std::numeric_limits<T>::max(); }
};
template <>
struct int_limits<u128> {
    static constexpr u128 min() { return 0; }
    static constexpr u128 max() { return ~u128(0); }
};
template <>
struct int_limits<i128> {
    static constexpr i128 max() { return static_cast<i128>(~u128(0) >> 1); }
    static constexpr i128 min() { return -max() - 1; }
};

template <class T>
constexpr bool is_signed_integer_v = std::is_signed_v<T> || std::is_same_v<T, i128>;

// Float to integer, saturating, NaN to 0, truncating toward zero.
template <class To, class From>
constexpr To saturating_cast(From value) noexcept {
    static_assert(std::is_floating_point_v<From>);
    static_assert(is_integer<To>::value);
    if (value != value) return To(0);
    // 2^bits is exact in every float type we use, so these bounds compare
    // exactly: anything at or above 2^bits (or below -2^(bits-1)) clamps.
    constexpr int bits = sizeof(To) * 8 - (is_signed_integer_v<To> ? 1 : 0);
    const long double upper = std::ldexp(1.0L, bits);
    const long double v = static_cast<long double>(value);
    if (v >= upper) return int_limits<To>::max();
    if constexpr (is_signed_integer_v<To>) {
        if (v < -upper) return int_limits<To>::min();
    } else {
        if (v <= -1.0L) return To(0);
    }
    return static_cast<To>(v);
}

// Integer to integer, exact or nothing.
template <class To, class From>
constexpr std::optional<To> checked_cast(From value) noexcept {
    static_assert(is_integer<To>::value && is_integer<From>::value);
    if constexpr (is_signed_integer_v<From>) {
        if (value < 0) {
            if constexpr (!is_signed_integer_v<To>) {
                return std::nullopt;
            } else {
                if (static_cast<i128>(value) < static_cast<i128>(int_limits<To>::min())) return std::nullopt;
                return static_cast<To>(value);
            }
        }
    }
    if (static_cast<u128>(value) > static_cast<u128>(int_limits<To>::max())) return std::nullopt;
    return static_cast<To>(value);
}

// Integer to integer, clamped to the target's range.
template <class To, class From>
constexpr To clamp_cast(From value) noexcept {
    if (auto v = checked_cast<To>(value)) return *v;
    if constexpr (is_signed_integer_v<From>) {
        if (value < 0) return int_limits<To>::min();
    }
    return int_limits<To>::max();
}

template <class T>
constexpr std::optional<T> checked_add(T a, T b) noexcept {
    T r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}
template <class T>
constexpr std::optional<T> checked_sub(T a, T b) noexcept {
    T r;
    if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
    return r;
}
template <class T>
constexpr std::optional<T> checked_mul(T a, T b) noexcept {
    T r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}
template <class T>
constexpr T saturating_add(T a, T b) noexcept {
    T r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    if constexpr (is_signed_integer_v<T>) return b < 0 ? int_limits<T>::min() : int_limits<T>::max();
    return int_limits<T>::max();
}
template <class T>
constexpr T saturating_sub(T a, T b) noexcept {
    T r;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    if constexpr (is_signed_integer_v<T>) return b > 0 ? int_limits<T>::min() : int_limits<T>::max();
    return int_limits<T>::min();
}
template <class T>
constexpr T saturating_mul(T a, T b) noexcept {
    T r;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    if constexpr (is_signed_integer_v<T>) return ((a < 0) != (b < 0)) ? int_limits<T>::min() : int_limits<T>::max();
    return int_limits<T>::max();
}

// Wrapping arithmetic on signed values without undefined behaviour.
template <class T>
constexpr T wrapping_sub(T a, T b) noexcept {
    T r;
    __builtin_sub_overflow(a, b, &r);
    return r;
}

// 128-bit integers to double, rounded to nearest even like any integer
// conversion; exact for every value below 2^53 in magnitude.
double i128_to_double(i128 value) noexcept;
double u128_to_double(u128 value) noexcept;
// Double to 128-bit, saturating, NaN to 0.
inline i128 double_to_i128(double value) noexcept { return saturating_cast<i128>(value); }

// Decimal text of 128-bit integers (no standard stream prints them).
std::string i128_to_string(i128 value);
std::string u128_to_string(u128 value);

}  // namespace tovek::core
