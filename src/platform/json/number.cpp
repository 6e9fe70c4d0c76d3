#include "platform/json/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tovek::json {

namespace {

// Whether a float literal that the converter reported out of range is too
// large (true) or too small (false): the decimal exponent of its first
// significant digit decides. A literal of only zeros never gets here.
bool literal_overflows(std::string_view s) noexcept {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::int64_t int_digits = 0;
    std::int64_t first_nonzero = -1;  // index among all mantissa digits
    std::int64_t index = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++index, ++int_digits) {
        if (first_nonzero < 0 && s[i] != '0') first_nonzero = index;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++index) {
            if (first_nonzero < 0 && s[i] != '0') first_nonzero = index;
        }
    }
    std::int64_t exp = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (exp < (std::int64_t{1} << 40)) exp = exp * 10 + (s[i] - '0');
        }
        if (neg) exp = -exp;
    }
    if (first_nonzero < 0) return false;
    return exp + (int_digits - 1 - first_nonzero) >= 0;
}

// The common short literals (up to 19 digits, a small decimal exponent)
// converted with one correctly rounded operation on two exact values: the
// digits as an integer that F holds exactly and a power of ten that F holds
// exactly. Anything else is left to the full converter (nullopt).
template <class F>
std::optional<F> parse_exact_short(std::string_view s) noexcept {
    constexpr int kMantissaBits = std::numeric_limits<F>::digits;   // 24 or 53
    constexpr int kMaxPower = kMantissaBits == 24 ? 10 : 22;         // 10^k exact in F
    static constexpr F kPowers[] = {F(1e0),  F(1e1),  F(1e2),  F(1e3),  F(1e4),  F(1e5),  F(1e6),  F(1e7),
                                    F(1e8),  F(1e9),  F(1e10), F(1e11), F(1e12), F(1e13), F(1e14), F(1e15),
                                    F(1e16), F(1e17), F(1e18), F(1e19), F(1e20), F(1e21), F(1e22)};
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (negative) ++i;
    std::uint64_t digits = 0;
    int count = 0;  // significant digits taken (leading zeros not counted)
    int exponent = 0;
    const std::size_t int_start = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (digits == 0 && s[i] == '0') continue;
        if (++count > 19) return std::nullopt;
        digits = digits * 10 + static_cast<unsigned>(s[i] - '0');
    }
    if (i == int_start) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            --exponent;
            if (digits == 0 && s[i] == '0') continue;
            if (++count > 19) return std::nullopt;
            digits = digits * 10 + static_cast<unsigned>(s[i] - '0');
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        int e = 0;
        const std::size_t exp_start = i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (e > 1000) return std::nullopt;
            e = e * 10 + (s[i] - '0');
        }
        if (i == exp_start) return std::nullopt;
        exponent += neg ? -e : e;
    }
    if (i != s.size()) return std::nullopt;
    if (digits > (std::uint64_t{1} << kMantissaBits)) return std::nullopt;
    F v = static_cast<F>(digits);  // exact
    if (digits != 0) {
        if (exponent < -kMaxPower || exponent > kMaxPower) return std::nullopt;
        v = exponent < 0 ? v / kPowers[-exponent] : v * kPowers[exponent];
        if (std::isinf(v)) return std::nullopt;
    }
    return negative ? -v : v;
}

template <class F>
std::optional<F> parse_float(std::string_view s) noexcept {
    if (auto quick = parse_exact_short<F>(s)) return quick;
    F v{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc()) {
        if (std::isinf(v)) return std::nullopt;
        return v;
    }
    if (r.ec == std::errc::result_out_of_range && !literal_overflows(s)) {
        return (!s.empty() && s[0] == '-') ? -F(0) : F(0);
    }
    return std::nullopt;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Lays out shortest digits d1..dn with decimal exponent e (value =
// d1.d2..dn x 10^e) in plain notation when lo <= e <= hi, else exponent
// notation.
std::size_t lay_out(bool negative, const char* digits, int n, int e, int lo, int hi, bool plus, char* out) noexcept {
    char* p = out;
    if (negative) *p++ = '-';
    if (e >= lo && e <= hi) {
        if (e < 0) {
            *p++ = '0';
            *p++ = '.';
            for (int k = 0; k < -e - 1; ++k) *p++ = '0';
            std::memcpy(p, digits, n);
            p += n;
        } else if (e < n - 1) {
            std::memcpy(p, digits, e + 1);
            p += e + 1;
            *p++ = '.';
            std::memcpy(p, digits + e + 1, n - e - 1);
            p += n - e - 1;
        } else {
            std::memcpy(p, digits, n);
            p += n;
            for (int k = 0; k < e - n + 1; ++k) *p++ = '0';
            *p++ = '.';
            *p++ = '0';
        }
    } else {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, n - 1);
            p += n - 1;
        }
        *p++ = 'e';
        unsigned ae;
        if (e < 0) {
            *p++ = '-';
            ae = static_cast<unsigned>(-e);
        } else {
            if (plus) *p++ = '+';
            ae = static_cast<unsigned>(e);
        }
        char tmp[8];
        int t = 0;
        do {
            tmp[t++] = static_cast<char>('0' + ae % 10);
            ae /= 10;
        } while (ae);
        while (t) *p++ = tmp[--t];
    }
    return static_cast<std::size_t>(p - out);
}

template <class F>
struct ShortDecimal;
template <>
struct ShortDecimal<double> {
    static constexpr int kMaxScale = 8;
    static constexpr double kNear = 0x1p-50;  // four times the rounding bound below
    static constexpr double kLimit = 9007199254740992.0;  // 2^53: every integer below is exact
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
};
template <>
struct ShortDecimal<float> {
    static constexpr int kMaxScale = 6;
    static constexpr float kNear = 0x1p-21f;
    static constexpr float kLimit = 16777216.0f;  // 2^24
    static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f};
};

// Quick shortest digits for values with few decimals (most values that
// people and tools write): the smallest scale k at which an integer m gives
// m / 10^k == v exactly. Division of exact operands rounds correctly, so
// that test is the round-trip test itself; the integer nearest v * 10^k is
// floor or ceil of the computed product, so no shorter scale is missed.
// When both neighbours round-trip the nearer one needs exact arithmetic,
// and the general algorithm decides. v is finite and positive.
template <class F>
bool short_decimal(F v, char* digits, int& n, int& e) noexcept {
    using T = ShortDecimal<F>;
    for (int k = 0; k <= T::kMaxScale; ++k) {
        const F p = T::kPow10[k];
        const F x = v * p;
        if (!(x < T::kLimit)) return false;
        // x is below 2^(digits): truncation is exact and is the floor (a
        // call into the maths library without SSE4.1).
        const F lo = static_cast<F>(static_cast<std::uint64_t>(x));
        const F hi = lo == x ? lo : lo + 1;
        // m / 10^k rounds to v only when m lies within 10^k·ulp(v)/2 of
        // v·10^k, which x approximates to ulp(x)/2: together less than
        // x·2^-(digits-1). Farther from both neighbours, neither needs the
        // divisions. (A value too small for that bound has x < 1, where 0
        // never qualifies and 1 is far from a subnormal v.)
        const F near = x * T::kNear;
        if (x - lo > near && hi - x > near) continue;
        const bool lo_ok = lo > 0 && lo / p == v;
        const bool hi_ok = hi != lo && hi / p == v;
        if (lo_ok && hi_ok) return false;
        if (!lo_ok && !hi_ok) continue;
        std::uint64_t m = static_cast<std::uint64_t>(lo_ok ? lo : hi);
        char tmp[20];
        int len = 0;
        while (m) {
            tmp[len++] = static_cast<char>('0' + m % 10);
            m /= 10;
        }
        e = len - 1 - k;
        int first = 0;
        while (first < len - 1 && tmp[first] == '0') ++first;  // trailing zeros
        n = 0;
        for (int i = len - 1; i >= first; --i) digits[n++] = tmp[i];
        return true;
    }
    return false;
}

template <class F>
std::size_t format_float(F v, char* out, int lo, int hi, bool plus) noexcept {
    if (!std::isfinite(v)) {
        std::memcpy(out, "null", 4);
        return 4;
    }
    if (v == 0) {
        if (std::signbit(v)) {
            std::memcpy(out, "-0.0", 4);
            return 4;
        }
        std::memcpy(out, "0.0", 3);
        return 3;
    }
    char digits[24];
    int n = 0;
    int e = 0;
    if (short_decimal(std::fabs(v), digits, n, e)) return lay_out(std::signbit(v), digits, n, e, lo, hi, plus, out);
    // Shortest round-trip digits at the value's own width, in scientific
    // form: [-]d[.ddd]e(+|-)XX.
    char sci[40];
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* s = sci;
    const char* end = r.ptr;
    bool negative = false;
    if (*s == '-') {
        negative = true;
        ++s;
    }
    while (s < end && *s != 'e') {
        if (*s != '.') digits[n++] = *s;
        ++s;
    }
    ++s;  // 'e'
    const bool eneg = *s == '-';
    ++s;
    while (s < end) e = e * 10 + (*s++ - '0');
    if (eneg) e = -e;
    while (n > 1 && digits[n - 1] == '0') --n;
    return lay_out(negative, digits, n, e, lo, hi, plus, out);
}

}  // namespace

std::optional<double> parse_f64(std::string_view literal) noexcept { return parse_float<double>(literal); }
std::optional<float> parse_f32(std::string_view literal) noexcept { return parse_float<float>(literal); }

float narrow_to_f32(double value) noexcept {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    // At or beyond the midpoint between the largest float32 and 2^128 the
    // nearest (ties to even) is infinity; the cast itself would be undefined.
    if (std::fabs(value) >= 0x1.ffffffp127) {
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

std::size_t format_f32(float value, char* out) noexcept { return format_float(value, out, -6, 12, true); }
std::size_t format_f64(double value, char* out) noexcept { return format_float(value, out, -5, 15, true); }

std::string describe_float(double value) {
    char buf[kFloatTextMax];
    return std::string(buf, format_float(value, buf, -5, 15, false));
}

std::size_t format_u64(std::uint64_t v, char* out) noexcept {
    char tmp[20];
    char* p = tmp + 20;
    while (v >= 100) {
        const unsigned idx = static_cast<unsigned>(v % 100) * 2;
        v /= 100;
        p -= 2;
        p[0] = kDigitPairs[idx];
        p[1] = kDigitPairs[idx + 1];
    }
    if (v >= 10) {
        const unsigned idx = static_cast<unsigned>(v) * 2;
        p -= 2;
        p[0] = kDigitPairs[idx];
        p[1] = kDigitPairs[idx + 1];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    const std::size_t n = static_cast<std::size_t>(tmp + 20 - p);
    std::memcpy(out, p, n);
    return n;
}

std::size_t format_i64(std::int64_t v, char* out) noexcept {
    if (v < 0) {
        out[0] = '-';
        // Magnitude in unsigned arithmetic: INT64_MIN is never negated.
        return 1 + format_u64(~static_cast<std::uint64_t>(v) + 1, out + 1);
    }
    return format_u64(static_cast<std::uint64_t>(v), out);
}

JsonResult<double> Number::to_f64() const {
    switch (kind) {
        case NumberKind::Unsigned: return static_cast<double>(unsigned_value);
        case NumberKind::Negative: return static_cast<double>(negative_value);
        case NumberKind::Float: break;
    }
    if (auto v = parse_f64(text)) return *v;
    return core::fail(syntax_error(Syntax::NumberOutOfRange));
}

JsonResult<float> Number::to_f32() const {
    switch (kind) {
        // One rounding from the integer itself (hardware conversions round
        // to nearest even), never by way of float64.
        case NumberKind::Unsigned: return static_cast<float>(unsigned_value);
        case NumberKind::Negative: return static_cast<float>(negative_value);
        case NumberKind::Float: break;
    }
    if (auto v = parse_f32(text)) return *v;
    return core::fail(syntax_error(Syntax::NumberOutOfRange));
}

JsonResult<Found> Number::found() const {
    switch (kind) {
        case NumberKind::Unsigned: return Found::unsigned_of(unsigned_value);
        case NumberKind::Negative: return Found::negative_of(negative_value);
        case NumberKind::Float: break;
    }
    if (auto v = parse_f64(text)) return Found::float_of(*v);
    return core::fail(syntax_error(Syntax::NumberOutOfRange));
}

}  // namespace tovek::json
