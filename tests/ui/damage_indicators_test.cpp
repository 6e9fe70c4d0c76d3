/*
 * Feeds hits to DamageIndicators, draws them into an InterfaceGeometry and reads the result back
 * from its vertices. The tests follow one path: reset_subject names whose hits count, record_hit
 * stores a hit or refuses it, and draw turns the stored hits into a band of red quads along the
 * window's edges for a given time, window, scale and yaw. Time is passed in as kT0 plus an offset,
 * so nothing waits on a clock. Fixture serves the checks of single segments, while band and
 * expect_band compare whole bands of a small window.
 */
#include "ui/damage_indicators.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovek::ui {
namespace {

const os::MonotonicTime kT0{std::chrono::seconds(500)};

struct Fixture {
    world::LoadingLedger ledger{[]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t b = std::uint64_t{1} << 32;
        return os::MemoryStatus{b, b, b};
    }};
    // g is built from ledger, and members are initialised in the order they are declared, so it
    // has to stay below it.
    draw2d::InterfaceGeometry g{ledger};
    DamageIndicators d;
    Fixture() { d.reset_subject(DamageSubject{7, 2}); }

    // The alpha of the top-centre segment (straight ahead at yaw 0), or 0.
    float top_centre_alpha(os::MonotonicTime now, std::array<float, 2> window = {640, 360}) {
        g.vertices.clear();
        d.draw(g, now, window, 1, 0);
        for (std::size_t i = 0; i < g.vertices.size(); i += 6) {
            const auto& v = g.vertices[i];
            // Vertices i and i + 1 are a quad's top-left and top-right corners. At 640 wide,
            // segments of 8 meet exactly at 320, so both 312–320 and 320–328 pass and the first in
            // draw order is returned. The 320 is fixed: another window width would need another
            // middle.
            if (v.position[1] == 0 && v.position[0] <= 320 && g.vertices[i + 1].position[0] >= 320) return v.color[3];
        }
        return 0;
    }
};

TEST(DamageIndicators, RefusesHitsThatAreNotTheSubjectsOrOutOfRange) {
    Fixture f;
    const DamageEvent ok{DamageDirection{0, false}, 2, 4};
    struct Case {
        std::uint64_t player;
        DamageEvent event;
        float age;
    };
    // Each row breaks one rule: ages lie in [0, 1), player and life must be the subject's 7 and 2,
    // amounts run from 1 to 4 and sectors from 0 to 15. NaN has its own row because it fails every
    // ordered comparison, so a check written as age < 0 || age >= 1 would let it through.
    const Case refused[] = {
        {7, ok, 1.0f},
        {7, ok, -0.01f},
        {7, ok, NAN},
        {8, ok, 0},
        {7, {DamageDirection{0, false}, 0, 4}, 0},
        {7, {DamageDirection{0, false}, 3, 4}, 0},
        {7, {DamageDirection{0, false}, 2, 0}, 0},
        {7, {DamageDirection{0, false}, 2, 5}, 0},
        {7, {DamageDirection{16, false}, 2, 4}, 0},
    };
    for (const Case& c : refused) EXPECT_FALSE(f.d.record_hit(kT0, c.player, c.event, c.age));
    // A refusal must also leave the slots untouched, not just return false.
    for (const auto& slot : f.d.slots) EXPECT_EQ(slot.kind, DamageSlotKind::Empty);
    EXPECT_TRUE(f.d.record_hit(kT0, 7, ok, 0.999f));
    f.d.reset_subject(std::nullopt);
    EXPECT_FALSE(f.d.record_hit(kT0, 7, ok, 0));
    // A subject that is not spawned (life 0) takes no hits either.
    f.d.reset_subject(DamageSubject{7, 0});
    // The event's life of 0 equals the subject's, so equal lives alone are not enough to be
    // accepted.
    EXPECT_FALSE(f.d.record_hit(kT0, 7, {DamageDirection{0, false}, 0, 4}, 0));
}

TEST(DamageIndicators, NarrowHitOfAmountFourHoldsThenFadesLinearly) {
    Fixture f;
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {DamageDirection{0, false}, 2, 4}, 0));
    using std::chrono::milliseconds;
    EXPECT_FLOAT_EQ(f.top_centre_alpha(kT0), 0.95f);
    EXPECT_FLOAT_EQ(f.top_centre_alpha(kT0 + milliseconds(399)), 0.95f);
    // Full strength lasts 400 ms and then falls to nothing over 1200 ms: at 1000 ms, 0.95 × (1600
    // − 1000) / 1200 = 0.475.
    EXPECT_NEAR(f.top_centre_alpha(kT0 + milliseconds(1000)), 0.475f, 1e-5);
    EXPECT_EQ(f.top_centre_alpha(kT0 + milliseconds(1600)), 0.0f);
    // top_centre_alpha also returns 0 while other segments are lit, so the empty list is what
    // shows that the hit is entirely gone.
    EXPECT_TRUE(f.g.vertices.empty());
}

TEST(DamageIndicators, HitWithoutDirectionLightsEveryEdgeBriefly) {
    Fixture f;
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {std::nullopt, 2, 1}, 0.5f));
    f.d.draw(f.g, kT0 + std::chrono::milliseconds(250), {640, 360}, 1, 0);
    // 80 segments on top and bottom, ceil(354 / 8) = 45 on each side.
    ASSERT_EQ(f.g.vertices.size(), (80u + 80u + 45u + 45u) * 6);
    for (const auto& v : f.g.vertices) EXPECT_FLOAT_EQ(v.color[3], 0.85f);
    f.g.vertices.clear();
    f.d.draw(f.g, kT0 + std::chrono::milliseconds(260), {640, 360}, 1, 0);
    EXPECT_TRUE(f.g.vertices.empty());
}

TEST(DamageIndicators, NarrowAndWideInOneSectorCombine) {
    Fixture f;
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {DamageDirection{0, false}, 2, 1}, 0));
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {DamageDirection{0, true}, 2, 1}, 0));
    // Amount 1: a = 0.5, strength 0.875 each; at the bearing both weigh 1.
    const float expected = std::min(1.0f - (1.0f - 0.875f) * (1.0f - 0.875f), 0.95f);
    EXPECT_NEAR(f.top_centre_alpha(kT0), expected, 1e-6);
    // A second narrow hit in the same sector replaces the first.
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {DamageDirection{0, false}, 2, 4}, 0));
    EXPECT_FLOAT_EQ(f.d.slots[0].strength, 0.95f);
}

TEST(DamageIndicators, WindowsOfSixScaledPixelsOrLessShowNothing) {
    Fixture f;
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {std::nullopt, 2, 4}, 0));
    // 12 pixels at scale 2 are 6 units, just the two 3-unit bands of top and bottom with nothing
    // between them; 13 pixels leave half a unit for the sides.
    f.d.draw(f.g, kT0, {640, 12}, 2, 0);
    EXPECT_TRUE(f.g.vertices.empty());
    f.d.draw(f.g, kT0, {640, 13}, 2, 0);
    EXPECT_FALSE(f.g.vertices.empty());
}

TEST(DamageIndicators, BearingFollowsTheViewYaw) {
    Fixture f;
    // Sector 4 is a quarter turn: with yaw 0 it lights the right edge.
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {DamageDirection{4, false}, 2, 4}, 0));
    EXPECT_EQ(f.top_centre_alpha(kT0), 0.0f);
    f.g.vertices.clear();
    f.d.draw(f.g, kT0, {640, 360}, 1, std::numbers::pi_v<float> / 2);  // turned to face it
    bool top_centre_lit = false;
    for (std::size_t i = 0; i < f.g.vertices.size(); i += 6) {
        const auto& v = f.g.vertices[i];
        // There is no early exit here, so the later of the two segments touching 320 decides.
        if (v.position[1] == 0 && v.position[0] <= 320 && f.g.vertices[i + 1].position[0] >= 320)
            top_centre_lit = v.color[3] > 0.9f;
    }
    EXPECT_TRUE(top_centre_lit);
}

struct BandQuad {
    std::array<float, 4> rect;
    float alpha;
};

// Yields the quads in the order top, bottom, left, right with unlit segments left out; the wanted
// lists below rely on that order.
std::vector<BandQuad> band(const DamageIndicators& d, os::MonotonicTime now, float yaw) {
    world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t b = std::uint64_t{1} << 32;
        return os::MemoryStatus{b, b, b};
    });
    draw2d::InterfaceGeometry g(ledger);
    d.draw(g, now, {64, 36}, 1, yaw);
    std::vector<BandQuad> out;
    for (std::size_t i = 0; i < g.vertices.size(); i += 6) {
        const auto& tl = g.vertices[i];
        const auto& br = g.vertices[i + 2];
        EXPECT_EQ(tl.color[0], 0.8f);
        EXPECT_EQ(tl.color[1], 0.1f);
        EXPECT_EQ(tl.color[2], 0.05f);
        out.push_back({{tl.position[0], tl.position[1], br.position[0] - tl.position[0], br.position[1] - tl.position[1]},
                       tl.color[3]});
    }
    return out;
}

void expect_band(const std::vector<BandQuad>& got, const std::vector<BandQuad>& want) {
    // ASSERT leaves this function on a mismatch, which keeps the loop from indexing past the
    // shorter list; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got[i].rect[k], want[i].rect[k]) << i;
        EXPECT_NEAR(got[i].alpha, want[i].alpha, 2e-5) << i;
    }
}

// Whole bands of a 64 × 36 window at scale 1, evaluated independently of
// this code from the edge, time and direction rules.
TEST(DamageIndicators, BandOfANarrowHitFadingOnTheUpperRight) {
    Fixture f;
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {DamageDirection{2, false}, 2, 1}, 0));
    // At 1 s a hit of amount 1 is halfway through its fade: 0.875 × 0.5 = 0.4375 on the segments
    // at full weight. The sides are 36 − 2 × 3 = 30 high, cut into ceil(30 / 8) = 4 pieces of 7.5.
    expect_band(band(f.d, kT0 + std::chrono::seconds(1), 0), {
                                                                 {{16, 0, 8, 3}, 0.023675f},
                                                                 {{24, 0, 8, 3}, 0.188428f},
                                                                 {{32, 0, 8, 3}, 0.385648f},
                                                                 {{40, 0, 8, 3}, 0.4375f},
                                                                 {{48, 0, 8, 3}, 0.4375f},
                                                                 {{56, 0, 8, 3}, 0.4375f},
                                                                 {{61, 3, 3, 7.5f}, 0.4375f},
                                                                 {{61, 10.5f, 3, 7.5f}, 0.433825f},
                                                                 {{61, 18, 3, 7.5f}, 0.090575f},
                                                             });
}

TEST(DamageIndicators, BandOfAWideHitBehindOnTheLeftWithTheViewTurned) {
    Fixture f;
    // Sector 10 is 225°, and the yaw of 0.5 rad takes off about 28.6°, leaving some 196°: almost
    // straight behind and a little to the left. So the bottom is at the cap except at its right
    // end, and the left edge outshines the right.
    ASSERT_TRUE(f.d.record_hit(kT0, 7, {DamageDirection{10, true}, 2, 4}, 0));
    expect_band(band(f.d, kT0, 0.5f), {
                                          {{0, 0, 8, 3}, 0.058299f},
                                          {{8, 0, 8, 3}, 0.003839f},
                                          {{0, 33, 8, 3}, 0.95f},
                                          {{8, 33, 8, 3}, 0.95f},
                                          {{16, 33, 8, 3}, 0.95f},
                                          {{24, 33, 8, 3}, 0.95f},
                                          {{32, 33, 8, 3}, 0.95f},
                                          {{40, 33, 8, 3}, 0.95f},
                                          {{48, 33, 8, 3}, 0.95f},
                                          {{56, 33, 8, 3}, 0.944266f},
                                          {{0, 3, 3, 7.5f}, 0.20359f},
                                          {{0, 10.5f, 3, 7.5f}, 0.589822f},
                                          {{0, 18, 3, 7.5f}, 0.936231f},
                                          {{0, 25.5f, 3, 7.5f}, 0.95f},
                                          {{61, 10.5f, 3, 7.5f}, 0.078315f},
                                          {{61, 18, 3, 7.5f}, 0.509117f},
                                          {{61, 25.5f, 3, 7.5f}, 0.857145f},
                                      });
}

}  // namespace
}  // namespace tovek::ui
