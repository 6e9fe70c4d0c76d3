/*
 * Exercises points stored per axis as a signed 64-bit cell plus a float offset in [0, 1):
 * creation, moves, differences, interpolation, wave phase, ordering and text. Hand-worked cases
 * cover the ends of the cell range and the edges of rounding. Random tests then compare results in
 * two ways: within 1e-6 of long double arithmetic for moderate cells, and bit for bit with the
 * functions in `wide` for cells from the whole range. Sampler supplies the inputs for the second
 * kind, and same_bits compares the resulting positions.
 */
#include "world/position.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "world/position_wide.hpp"

namespace tovek::world::position_test {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Lets a case vary x alone; y and z stay at zero.
Position at(std::int64_t x, float ox = 0.0f) { return Position{{x, 0, 0}, {ox, 0.0f, 0.0f}}; }

// Compares offsets by their bits, since == would take -0.0 for 0.0 and so miss a sign that should
// have been cleared.
bool same_bits(const Position& a, const Position& b) {
    for (int i = 0; i < 3; ++i) {
        if (a.cell[i] != b.cell[i]) return false;
        if (std::bit_cast<std::uint32_t>(a.offset[i]) != std::bit_cast<std::uint32_t>(b.offset[i])) return false;
    }
    return true;
}

TEST(Position, CreateRefusesOffsetsOutsideUnitRangeAndClearsNegativeZero) {
    EXPECT_FALSE(Position::create({0, 0, 0}, {1.0f, 0, 0}));
    EXPECT_FALSE(Position::create({0, 0, 0}, {0, -0.25f, 0}));
    EXPECT_FALSE(Position::create({0, 0, 0}, {0, 0, std::nanf("")}));
    // 0.99999994f is the largest float below 1, so it is the last offset accepted; both ends of
    // the cell range are valid cells.
    const auto p = Position::create({kMin, kMax, 3}, {-0.0f, 0.5f, 0.99999994f});
    ASSERT_TRUE(p);
    EXPECT_FALSE(std::signbit(p->offset[0]));
}

TEST(Position, EncodedPositionValidation) {
    // One bad axis is enough to refuse the position, here y between two good ones.
    for (float bad : {1.0f, -0.25f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(Position::create({1, 2, 3}, {0.0f, bad, 0.0f})) << bad;
    }
    const auto r = Position::create({kMin, 0, kMax}, {-0.0f, 0.25f, 0.0f});
    ASSERT_TRUE(r);
    EXPECT_FALSE(std::signbit(r->offset[0]));
    EXPECT_EQ(r->cell[0], kMin);
    EXPECT_EQ(EncodedPosition::from_position(*r).cell, r->cell);
}

struct TranslateCase {
    const char* name;
    Position from;
    Vec3d by;
    // Empty when the move must be refused.
    std::optional<Position> expect;
};

TEST(Position, TranslateCases) {
    const Position odd{{5, -7, 9}, {0.25f, 0.75f, 0.0f}};
    // In the carry case 0.5 + 0.49999999 rounds to 1.0f, which is no valid offset, so it becomes
    // cell 1, offset 0. A move of -1e-20 likewise ends on the cell it started from, even at kMin,
    // where the cell below does not exist. The far move is 2^64 - 4096, more than a signed 64-bit
    // integer holds, yet kMin plus it is kMax - 4095.
    const TranslateCase cases[] = {
        {"zero move is identity", odd, {0, 0, 0}, odd},
        {"carry at threshold", at(0, 0.5f), {0.49999999, 0, 0}, at(1, 0.0f)},
        {"tiny negative on zero offset", at(4), {-1e-20, 0, 0}, at(4)},
        {"max cell plus one", at(kMax), {1.0, 0, 0}, std::nullopt},
        {"min cell minus one", at(kMin), {-1.0, 0, 0}, std::nullopt},
        {"min cell minus tiny", at(kMin), {-1e-20, 0, 0}, at(kMin)},
        {"huge displacement", at(0), {1e300, 0, 0}, std::nullopt},
        {"huge negative displacement", at(0), {0, -1e300, 0}, std::nullopt},
        {"nan", at(0), {0, 0, kNaN}, std::nullopt},
        {"infinity", at(0), {kInf, 0, 0}, std::nullopt},
        {"whole part exact far away", at(kMin), {1.8446744073709552e19 - 4096.0, 0, 0},
         at(kMax - 4095)},
        {"negative fraction borrows", at(10, 0.25f), {-0.5, 0, 0}, at(9, 0.75f)},
    };
    for (const auto& c : cases) {
        const auto got = c.from.translate(c.by);
        // Asserted before the values are compared, because both optionals are dereferenced next.
        ASSERT_EQ(got.has_value(), c.expect.has_value()) << c.name;
        if (got) {
            EXPECT_TRUE(same_bits(*got, *c.expect)) << c.name;
        }
        // The reference form has to agree on the same cases, including which moves are refused.
        const auto ref = wide::translate(c.from, c.by);
        ASSERT_EQ(ref.has_value(), got.has_value()) << c.name;
        if (got) {
            EXPECT_TRUE(same_bits(*got, *ref)) << c.name;
        }
    }
}

TEST(Position, DifferenceAndRelativeAcrossWholeRange) {
    const Vec3d d = at(kMax, 0.5f).difference(at(kMin, 0.25f));
    EXPECT_EQ(d[0], 18446744073709551616.0);  // 2^64 - 1 rounds to 2^64
    // 3.5 - 1.75 = 1.75: the offset difference is negative and takes a quarter off the cell
    // difference of 2.
    EXPECT_EQ(at(3, 0.5f).difference(at(1, 0.75f))[0], 1.75);
    // The distance is -(2^64 - 1) + 0.5, and the nearest double is -2^64; subtracting the cells in
    // 64 bits would overflow.
    EXPECT_EQ(at(kMin, 0.5f).relative_to({kMax, 0, 0})[0], -18446744073709551616.0);
    EXPECT_EQ(at(-2, 0.5f).relative_to({-4, 0, 0})[0], 2.5);
}

TEST(Position, LerpEdgeCases) {
    const Position a = at(kMin), b = at(kMax);
    // Half of 2^64 - 1 is 2^63 - 0.5, so the middle lies at -0.5, stored as cell -1 with offset
    // 0.5.
    const auto mid = Position::lerp(a, b, 0.5);
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->cell[0], -1);
    EXPECT_EQ(mid->offset[0], 0.5f);
    // Fractions outside [0, 1] and NaN are refused, not clamped.
    for (double t : {1.5, -0.1, kNaN}) EXPECT_FALSE(Position::lerp(a, b, t)) << t;
    const Position p{{1, 2, 3}, {0.1f, 0.2f, 0.3f}}, q{{-4, 5, 6}, {0.4f, 0.5f, 0.6f}};
    // At 0 and 1 the ends come back bit for bit, with no rounding from interpolating between them.
    EXPECT_TRUE(same_bits(*Position::lerp(p, q, 0.0), p));
    EXPECT_TRUE(same_bits(*Position::lerp(p, q, 1.0), q));
    // A subnormal fraction moves nothing but stays valid.
    const auto tiny = Position::lerp(a, b, 5e-324);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->cell[0], kMin);
}

TEST(Position, WavePhaseIsExactFarFromOrigin) {
    // The phase is the fractional part of wave times distance. The double nearest 0.1 is about
    // 5.55e-18 too large, and times 1e15 that leaves 0.00555. Plain double arithmetic would round
    // the product to 1e14, where doubles are 1/64 apart, and give 0.
    const auto far = Position{{1000000000000000, 0, 0}, {}}.wave_phase({0, 0, 0}, {0.1, 0, 0});
    ASSERT_TRUE(far);
    EXPECT_EQ(*far, 0.005551115123125783);
    EXPECT_FALSE(at(0).wave_phase({0, 0, 0}, {kNaN, 0, 0}));
    EXPECT_FALSE(at(0).wave_phase({0, 0, 0}, {0, kInf, 0}));
    // Near the origin the exact form agrees with plain arithmetic.
    const auto near = Position{{3, 0, 0}, {0.5f, 0, 0}}.wave_phase({0, 0, 0}, {0.25, 0, 0});
    ASSERT_TRUE(near);
    EXPECT_EQ(*near, 0.875);
    // -3 * 0.25 = -0.75 wraps up to 0.25; the phase is never negative.
    const auto neg = Position{{-3, 0, 0}, {0.0f, 0, 0}}.wave_phase({0, 0, 0}, {0.25, 0, 0});
    ASSERT_TRUE(neg);
    EXPECT_EQ(*neg, 0.25);
    // The three axes contribute at very different scales here. The result must stay below 1.0, so
    // a fraction that rounds up to 1 is not allowed through.
    for (std::int64_t c : {kMin, kMax, std::int64_t{-12345678901234}}) {
        const auto ph = at(c, 0.3f).wave_phase({kMax, 0, kMin}, {-7.3, 1e-300, 1e20});
        ASSERT_TRUE(ph);
        EXPECT_GE(*ph, 0.0);
        EXPECT_LT(*ph, 1.0);
    }
}

TEST(Position, AxisHelpers) {
    const Position a{{1, 5, 3}, {0.5f, 0.1f, 0.9f}}, b{{1, 2, 4}, {0.25f, 0.7f, 0.0f}};
    // Cell and offset are chosen together per axis: on y, a wins the maximum with cell 5 and keeps
    // its offset 0.1, though b has 0.7.
    const Position mx = Position::max_per_axis(a, b), mn = Position::min_per_axis(a, b);
    EXPECT_EQ(mx, (Position{{1, 5, 4}, {0.5f, 0.1f, 0.0f}}));
    EXPECT_EQ(mn, (Position{{1, 2, 3}, {0.25f, 0.7f, 0.9f}}));
    EXPECT_EQ(a.with_axis(1, b), (Position{{1, 2, 3}, {0.5f, 0.7f, 0.9f}}));
    // Strictly below: equal cells fall to the offset; equal coordinates are not below.
    EXPECT_EQ(Position::strictly_below(a, b), (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(Position::strictly_below(b, a), (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(Position::strictly_below(a, a), (std::array<bool, 3>{false, false, false}));
    // The cells compare in axis order: x ties at 1, then y decides with 2 < 5, and z is not
    // reached.
    EXPECT_LT(b, a);
    // The whole cell decides before any offset.
    EXPECT_LT((Position{{0, 0, 0}, {0.5f, 0.5f, 0.5f}}), (Position{{0, 1, 0}, {0.0f, 0.0f, 0.0f}}));
    EXPECT_LT((Position{{0, 1, 0}, {0.25f, 0.0f, 0.0f}}), (Position{{0, 1, 0}, {0.5f, 0.0f, 0.0f}}));
    // The axis must be 0, 1 or 2; anything else ends the process with this message.
    EXPECT_DEATH((void)a.with_axis(3, b), "index out of bounds");
}

TEST(Position, DiagnosticsText) {
    const struct {
        Position p;
        const char* text;
    } cases[] = {
        {{{3, 40, -2}, {0.5f, 0.0f, 0.25f}}, "Position { cell: [3, 40, -2], offset: [0.5, 0.0, 0.25] }"},
        {{{-1, 0, -7}, {}}, "Position { cell: [-1, 0, -7], offset: [0.0, 0.0, 0.0] }"},
        {{{kMin, kMax, 0}, {0.1f, 0.99999994f, 1e-7f}},
         "Position { cell: [-9223372036854775808, 9223372036854775807, 0], offset: [0.1, 0.99999994, 1e-7] }"},
        {{{0, 0, 0}, {0.0001f, 0.00012345f, 3.5e-5f}}, "Position { cell: [0, 0, 0], offset: [0.0001, 0.00012345, 3.5e-5] }"},
        // Values a position never holds still print in the same general form.
        {{{0, 0, 0}, {123.5f, 1e15f, 2.5e16f}},
         "Position { cell: [0, 0, 0], offset: [123.5, 1000000000000000.0, 2.5e16] }"},
        {{{0, 0, 0}, {std::nanf(""), -std::numeric_limits<float>::infinity(), -0.0f}},
         "Position { cell: [0, 0, 0], offset: [NaN, -inf, -0.0] }"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_string(c.p), c.text);
}

// Random cells from every scale, with extra weight at the ends of the range.
struct Sampler {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 rng{20261214};
    std::int64_t cell() {
        switch (rng() % 6) {
            case 0: return kMax - static_cast<std::int64_t>(rng() % 4096);
            case 1: return kMin + static_cast<std::int64_t>(rng() % 4096);
            case 2: return static_cast<std::int64_t>(rng() % 2048) - 1024;
            case 3: return static_cast<std::int64_t>(rng());
            // Taken two times in six. The right shift keeps the sign and drops 0 to 62 bits, so
            // cells of every magnitude turn up.
            default: return static_cast<std::int64_t>(rng()) >> (rng() % 63);
        }
    }
    float offset() {
        switch (rng() % 4) {
            case 0: return 0.0f;
            case 1: return 0.99999994f;
            // The factor keeps the offset below 1 even if the float draw rounds up to 1.0.
            default: return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) * 0.9999999f;
        }
    }
    double displacement() {
        // The scale runs from 2^-70 to 2^69, from moves too small to change an offset of 0.5 to
        // moves that leave the cell range and must be refused.
        const double mag = std::ldexp(std::uniform_real_distribution<double>(0.0, 1.0)(rng),
                                      static_cast<int>(rng() % 140) - 70);
        return (rng() & 1) ? -mag : mag;
    }
    double fraction() {
        switch (rng() % 5) {
            // Powers of two from 1/2 down to 2^-1074, the smallest subnormal double; the next case
            // approaches 1 as closely as 1 - 2^-53.
            case 0: return std::ldexp(1.0, -static_cast<int>(rng() % 1074) - 1);
            case 1: return 1.0 - std::ldexp(1.0, -static_cast<int>(rng() % 53) - 1);
            default: return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        }
    }
    Position position() {
        return Position{{cell(), cell(), cell()}, {offset(), offset(), offset()}};
    }
};

// Checks that r lies between a and b on each axis, ends included. Comparing (cell, offset) pairs
// keeps this exact where a single double could not hold the coordinate.
bool within(const Position& r, const Position& a, const Position& b) {
    for (int i = 0; i < 3; ++i) {
        const Position lo = Position::min_per_axis(a, b), hi = Position::max_per_axis(a, b);
        auto key = [&](const Position& p) { return std::pair(p.cell[i], p.offset[i]); };
        if (key(r) < key(lo) || key(hi) < key(r)) return false;
    }
    return true;
}

// Where long double still holds every figure nearly exactly, the results
// must agree with plain arithmetic on the point's coordinate.
TEST(Position, AgreesWithPlainArithmeticForModerateCells) {
    std::mt19937_64 rng(7);
    auto coordinate = [](const Position& p, int i) {
        return static_cast<long double>(p.cell[i]) + static_cast<long double>(p.offset[i]);
    };
    auto random_position = [&] {
        Position p;
        for (int i = 0; i < 3; ++i) {
            // Cells lie in [-2^40, 2^40) and offsets are multiples of 2^-24, so a coordinate needs
            // about 64 bits. The move on x is at most 2^30, so it cannot leave the cell range.
            p.cell[i] = static_cast<std::int64_t>(rng() % (std::uint64_t{1} << 41)) - (std::int64_t{1} << 40);
            p.offset[i] = static_cast<float>(rng() % (1u << 24)) / 16777216.0f;
        }
        return p;
    };
    for (int n = 0; n < 20000; ++n) {
        const Position a = random_position(), b = random_position();
        const double t = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        const auto l = Position::lerp(a, b, t);
        ASSERT_TRUE(l);
        const Vec3d d{std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(rng), 30), 0.75, -1e-3};
        const auto moved = a.translate(d);
        ASSERT_TRUE(moved);
        for (int i = 0; i < 3; ++i) {
            const long double expect = coordinate(a, i) + static_cast<long double>(t) * (coordinate(b, i) - coordinate(a, i));
            // A float offset is off by at most about 3e-8 after rounding, well inside this
            // tolerance.
            ASSERT_NEAR(static_cast<double>(coordinate(*l, i) - expect), 0.0, 1e-6) << n << " axis " << i;
            ASSERT_NEAR(static_cast<double>(coordinate(*moved, i) - (coordinate(a, i) + d[i])), 0.0, 1e-6) << n;
        }
    }
}

TEST(Position, FastPathsEqualExactForms) {
    Sampler s;
    for (int n = 0; n < 200000; ++n) {
        const Position a = s.position();
        Position b = s.position();
        if (n % 3 == 0) {  // close pairs exercise the 64-bit shortcut of lerp
            for (int i = 0; i < 3; ++i)
                b.cell[i] = static_cast<std::int64_t>(
                    core::clamp_cast<std::int64_t>(static_cast<core::i128>(a.cell[i]) +
                                                   static_cast<std::int64_t>(s.rng() % 2048) - 1024));
        }
        if (n % 5 == 1) {  // an axis both ends share takes lerp's equal-ends shortcut
            // The shared axis varies with n: 1 gives y, 6 gives x and 11 gives z.
            const int k = n % 3;
            b.cell[k] = a.cell[k];
            b.offset[k] = a.offset[k];
        }
        const Vec3d d{s.displacement(), s.displacement(), s.displacement()};
        const auto t1 = a.translate(d), t2 = wide::translate(a, d);
        ASSERT_EQ(t1.has_value(), t2.has_value());
        if (t1) {
            ASSERT_TRUE(same_bits(*t1, *t2));
        }

        const Vec3d d1 = a.difference(b), d2 = wide::difference(a, b);
        // Comparing bits also catches a zero with the wrong sign.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(std::bit_cast<std::uint64_t>(d1[i]), std::bit_cast<std::uint64_t>(d2[i]));

        const double t = s.fraction();
        const auto l1 = Position::lerp(a, b, t), l2 = wide::lerp(a, b, t);
        ASSERT_TRUE(l1) << t;
        ASSERT_TRUE(l2);
        ASSERT_TRUE(same_bits(*l1, *l2)) << t;
        // Rounding must not push the result past either end, however close t is to 0 or 1.
        ASSERT_TRUE(within(*l1, a, b));
    }
}

}  // namespace
}  // namespace tovek::world::position_test
