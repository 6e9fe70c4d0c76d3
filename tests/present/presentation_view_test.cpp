/*
 * Checks how the per-frame view is built from either the player's own record or an observed
 * sample, when a held item counts as available, and how a displayed value is smoothed as it rises.
 * The view test reuses one frame and changes it step by step, so each block of expectations
 * depends on the edits above it. The smoothing test likewise passes one limiter through successive
 * calls, and each expected value follows from the one stored before.
 */
#include "present/presentation_view.hpp"

#include <gtest/gtest.h>

namespace tovek::present {
namespace {

// Positions matter: records name teams and weapons by index, so 1 means the blue team or the
// grenade.
PlayerPresentation two_teams() {
    PlayerPresentation p;
    p.teams.push_back({"red", "Red", {255, 0, 51}});
    p.teams.push_back({"blue", "Blue", {0, 102, 255}});
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    defs::WeaponDef grenade;
    grenade.id = "grenade";
    grenade.mechanism = defs::WeaponMechanism::Projectile;
    grenade.loadout = defs::LoadoutSlot::Throwable;
    p.weapons = {rifle, grenade};
    return p;
}

TEST(PresentationView, OwnFollowingAndOtherViewsTakeTheirValuesFromTheRightRecord) {
    const PlayerPresentation p = two_teams();
    const std::array<std::uint8_t, 2> stock{0, 0};
    SessionFrame frame;
    frame.playing = true;
    frame.mode = ViewMode::Own;
    frame.own_id = 42;
    frame.own = {.populated = false, .team = 1, .alive = true, .selected_weapon = 1, .block_color = {1, 2, 3},
                 .reload_ticks = 5, .stock = stock};
    // Not yet populated: no tint; the alive flag still as the record says.
    PresentationView v = build_presentation_view(p, frame, {}, {0, 0, 1}, {}, 0.25f);
    EXPECT_EQ(v.viewed_player, 42u);
    // Team 1 is blue, yet the tint stays white because the record is not populated.
    EXPECT_EQ(v.team_tint, (Vec3f{1, 1, 1}));
    EXPECT_TRUE(v.alive);
    // A reload_ticks of 5 is enough to count as reloading.
    EXPECT_TRUE(v.reloading);
    EXPECT_FALSE(v.held_item_available);  // a grenade at zero stock
    EXPECT_EQ(v.tick_fraction, 0.25f);

    frame.own.populated = true;
    v = build_presentation_view(p, frame, {}, {0, 0, 1}, {}, 0.0f);
    // Colour bytes are divided by 255, so blue's {0, 102, 255} becomes (0, 0.4, 1).
    EXPECT_EQ(v.team_tint, (Vec3f{0.0f, 102 / 255.0f, 1.0f}));

    // Following without a sample: nothing viewed, flags false, the own
    // record's weapon and colour.
    frame.mode = ViewMode::Following;
    v = build_presentation_view(p, frame, {}, {0, 0, 1}, {}, 0.0f);
    EXPECT_FALSE(v.viewed_player);
    EXPECT_FALSE(v.alive);
    EXPECT_EQ(v.selected_weapon, 1);
    EXPECT_EQ(v.block_color, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(v.team_tint, (Vec3f{1, 1, 1}));

    // Weapon and team differ from the own record's 1, so a value read from the wrong record shows
    // up.
    frame.observed = ObservedSample{.player = 7, .team = 0, .weapon = 0, .block_color = {9, 9, 9}, .alive = false,
                                    .reloading = true, .item_available = true};
    v = build_presentation_view(p, frame, {}, {0, 0, 1}, {}, 0.0f);
    EXPECT_EQ(v.viewed_player, 7u);
    EXPECT_EQ(v.selected_weapon, 0);
    EXPECT_FALSE(v.held_item_available);  // available but dead
    EXPECT_TRUE(v.reloading);
    EXPECT_EQ(v.team_tint, (Vec3f{1.0f, 0.0f, 51 / 255.0f}));

    // A team the presentation does not have (only a faulty server sends
    // one) still builds a view, untinted.
    frame.observed->team = 9;
    v = build_presentation_view(p, frame, {}, {0, 0, 1}, {}, 0.0f);
    EXPECT_EQ(v.team_tint, (Vec3f{1, 1, 1}));
}

TEST(PresentationView, HeldItemAvailabilityFollowsStockForStockedItemsOnly) {
    PlayerPresentation p = two_teams();
    defs::WeaponDef launcher = p.weapons[1];
    // The launcher is a copy of the grenade and sits at index 2, where stock is 0. It is still
    // expected to be available, so the launcher part exempts it from the stock check.
    launcher.launcher = defs::LauncherDef{};
    defs::WeaponDef remote = p.weapons[1];
    remote.surface_charge = defs::SurfaceChargeDef{};
    remote.surface_charge->activation = defs::RemoteActivation{};
    p.weapons = {p.weapons[0], p.weapons[1], launcher, remote};
    const std::array<std::uint8_t, 3> stock{0, 1, 0};
    struct Case {
        std::uint8_t weapon;
        bool available;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {9, false}};
    // Index 9 lies past the four weapons and must give false rather than read out of range.
    for (const Case& c : cases) {
        OwnRecord own{.selected_weapon = c.weapon, .stock = stock};
        // The cast prints the index as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(own_held_item_available(p.weapons, own), c.available) << int(c.weapon);
    }
    // A stocked item beyond the stock list counts as none in stock.
    OwnRecord own{.selected_weapon = 1, .stock = std::span(stock).first(1)};
    // The whole array holds 1 at index 1, but the shortened span ends before it.
    EXPECT_FALSE(own_held_item_available(p.weapons, own));
}

TEST(SmoothRise, FollowsDropsAtOnceAndHalvesTheGapEveryQuarterSecond) {
    using namespace std::chrono;
    RiseLimiter r;
    const steady_clock::time_point t0{seconds(100)};
    EXPECT_EQ(smooth_rise(r, t0, 0.0f), 0.0f);
    // A quarter second halves the gap of 100, giving 50; the next quarter halves the remaining 50,
    // giving 75.
    EXPECT_NEAR(smooth_rise(r, t0 + milliseconds(250), 100.0f), 50.0f, 1e-4);
    EXPECT_NEAR(smooth_rise(r, t0 + milliseconds(500), 100.0f), 75.0f, 1e-4);
    EXPECT_EQ(smooth_rise(r, t0 + milliseconds(600), 10.0f), 10.0f);
    // A clock that went backwards counts as no time.
    EXPECT_EQ(smooth_rise(r, t0, 20.0f), 10.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // Any nonzero fraction of an infinite gap is infinite, so the target is reached in one step.
    EXPECT_EQ(smooth_rise(r, t0 + seconds(1), inf), inf);
    EXPECT_EQ(r.value, static_cast<double>(inf));
    RiseLimiter fresh;
    // A limiter with no earlier call takes the first value whole instead of rising towards it from
    // zero.
    EXPECT_EQ(smooth_rise(fresh, t0, 33.0f), 33.0f);
}

}  // namespace
}  // namespace tovek::present
