// Opt-in exhaustive check (TOVEK_EXHAUSTIVE=1, minutes): every finite
// float32 is written with exactly the shortest round-trip digits and reads
// back to itself straight from its text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "float_text.hpp"
#include "platform/json/number.hpp"

namespace tovek::json {
namespace {

// The value has to be exactly 1; an unset variable or any other text leaves the test skipped.
bool exhaustive_enabled() {
    const char* v = std::getenv("TOVEK_EXHAUSTIVE");
    return v && std::string_view(v) == "1";
}

// Digits and exponent of the standard shortest form, laid out like ours.
std::string reference_f32_text(float f) {
    char sci[48];
    // Without a precision, to_chars gives the fewest digits that read back to the same float. The
    // longest such text is far shorter than the buffer, so the result needs no check.
    const auto r = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific);
    const std::string_view t(sci, static_cast<std::size_t>(r.ptr - sci));
    const bool negative = t[0] == '-';
    std::string digits;
    std::size_t i = negative ? 1 : 0;
    // Keeps the digits alone: -1.25e+02 leaves 125, with the sign held apart and the exponent 2
    // read below.
    for (; t[i] != 'e'; ++i) {
        if (t[i] != '.') digits.push_back(t[i]);
    }
    const int e = std::atoi(std::string(t.substr(i + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    std::string out;
    if (negative) out.push_back('-');
    const auto digits_from = [&](int from, int count) { out.append(digits, static_cast<std::size_t>(from), static_cast<std::size_t>(count)); };
    // Exponents from -6 to 12 are written without an e.
    if (e >= -6 && e <= 12) {
        if (e < 0) {
            out.append("0.");
            // 1.25e-3 has e = -3, so two zeros follow the point: 0.00125.
            out.append(static_cast<std::size_t>(-e - 1), '0');
            digits_from(0, n);
        } else if (e < n - 1) {
            // The point falls inside the digits: 125 with e = 1 gives 12.5.
            digits_from(0, e + 1);
            out.push_back('.');
            digits_from(e + 1, n - e - 1);
        } else {
            digits_from(0, n);
            // Pads up to the units place: 15 with e = 3 takes two zeros and becomes 1500.0.
            out.append(static_cast<std::size_t>(e - n + 1), '0');
            out.append(".0");
        }
    } else {
        digits_from(0, 1);
        if (n > 1) {
            out.push_back('.');
            digits_from(1, n - 1);
        }
        out.append(e < 0 ? "e-" : "e+");
        // Going through an int drops the padding of to_chars, so e-07 becomes e-7.
        out.append(std::to_string(std::abs(e)));
    }
    return out;
}

TEST(JsonFloatTextExhaustive, EveryFloat32) {
    if (!exhaustive_enabled()) GTEST_SKIP() << "set TOVEK_EXHAUSTIVE=1";
    constexpr unsigned kThreads = 4;
    std::vector<std::uint64_t> failures(kThreads, 0);
    std::vector<std::uint32_t> first_failure(kThreads, 0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures, &first_failure] {
            const std::uint64_t begin = (std::uint64_t{1} << 32) / kThreads * t;
            // The last end is 2^32, which a 32-bit counter could not hold.
            const std::uint64_t end = (std::uint64_t{1} << 32) / kThreads * (t + 1);
            for (std::uint64_t b = begin; b < end; ++b) {
                const std::uint32_t bits = static_cast<std::uint32_t>(b);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                if (!std::isfinite(f) || f == 0) continue;
                const std::string text = f32_text(f);
                const auto back = parse_f32(text);
                std::uint32_t back_bits = 0;
                if (back) std::memcpy(&back_bits, &*back, sizeof back_bits);
                // Bits are compared, not values, so the result must be the identical float.
                if (!back || back_bits != bits || text != reference_f32_text(f)) {
                    // Each thread writes just its own slot, so no lock is needed; the counts are
                    // read after the joins.
                    if (failures[t]++ == 0) first_failure[t] = bits;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0u) << "first failing bits " << first_failure[t];
}

}  // namespace
}  // namespace tovek::json
