#include "client/presentation/view_angles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tovek::client {
namespace {

constexpr float kPi = 3.1415927f;

TEST(ViewAngles, MouseLookAtTheUnzoomedFieldOfViewTurnsBySensitivity) {
    EXPECT_EQ(mouse_look_gain(75.0f, 1.0f, 0.0025f), 0.0025f);
    // Zoomed to half the field of view, one mouse unit turns
    // tan(0.5 h) / tan(h) as far.
    const double h = 75.0 * M_PI / 180.0 * 0.5;
    EXPECT_NEAR(mouse_look_gain(75.0f, 0.5f, 0.0025f), std::tan(0.5 * h) * 0.0025 / std::tan(h), 1e-9);
}

TEST(ViewAngles, YawStaysInItsTurnAndPitchWithinItsLimitsWhateverTheMotion) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> motion(-5000.0, 5000.0);
    LookAngles a{0.0f, kStartPitch};
    for (int i = 0; i < 20000; ++i) {
        a = apply_mouse_look(a, motion(random), motion(random), 0.0025f);
        ASSERT_GE(a.yaw, -kPi);
        ASSERT_LT(a.yaw, kPi);
        ASSERT_GE(a.pitch, -1.54f);
        ASSERT_LE(a.pitch, 1.54f);
    }
    // Whole turns come back to the same yaw; moving the mouse down lowers
    // the view.
    const LookAngles turned = apply_mouse_look({0.5f, 0.0f}, 2.0 * M_PI / 0.01, 10.0, 0.01f);
    EXPECT_NEAR(turned.yaw, 0.5f, 1e-4);
    EXPECT_NEAR(turned.pitch, -0.1f, 1e-6);
    for (float v : {-kPi, kPi, 3 * kPi, -7 * kPi, -1e-8f, 6.2831855f, -6.2831855f, 1e9f}) {
        const float w = wrap_yaw(v);
        EXPECT_GE(w, -kPi) << v;
        EXPECT_LT(w, kPi) << v;
    }
}

TEST(ViewAngles, ReplayedYawTakesTheShortWayAcrossTheTurn) {
    const LookAngles mid = interpolate_angles({3.1f, 0.2f}, {-3.1f, 0.4f}, 0.5f);
    // The short way passes through +-pi, not through 0.
    EXPECT_NEAR(std::fabs(mid.yaw), kPi, 1e-3);
    EXPECT_NEAR(mid.pitch, 0.3f, 1e-6);
    EXPECT_EQ(interpolate_angles({3.1f, 0.0f}, {-3.1f, 0.0f}, 0.0f).yaw, 3.1f);
}

TEST(ViewAngles, ZoomFollowsTheAimOnlyWithAnAimRecord) {
    EXPECT_EQ(view_zoom(std::nullopt, 1.0f), 1.0f);
    EXPECT_EQ(view_zoom(0.5f, 1.0f), 0.5f);
    EXPECT_EQ(view_zoom(0.5f, 0.0f), 1.0f);
    EXPECT_EQ(view_zoom(0.5f, 0.5f), 0.75f);
}

// The held tool keeps its own field of view's screen size: the ratio of the
// camera's half-angle tangent to the tool's, the tool's blending by the aim
// from the view's (the camera's without one) to the sight's.
TEST(ViewAngles, TheHeldToolsFieldOfViewRatioFollowsItsViewAndSight) {
    const auto tangent = [](double degrees) { return std::tan(degrees * M_PI / 180.0 * 0.5); };
    struct Row {
        std::optional<float> view_fov;
        std::optional<float> sight_fov;
        bool sight;
        float camera_fov;
        float aim;
        double expected;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, false, 75, 0, 1.0},
        {std::nullopt, std::nullopt, true, 60, 1, 1.0},  // a sight without its own field of view
        {90, std::nullopt, false, 75, 0, tangent(75) / tangent(90)},
        {90, std::nullopt, false, 60, 1, tangent(60) / tangent(90)},  // the zoomed camera
        {75, std::nullopt, false, 75, 0, 1.0},
        {std::nullopt, 60, true, 75, 0, 1.0},  // a sight's own field of view is the aimed one
        {std::nullopt, 60, true, 75, 0.5f, tangent(75) / tangent(67.5)},
        {90, std::nullopt, true, 75, 1, tangent(75) / tangent(90)},  // a sight without one keeps the view's
        {90, 60, true, 75, 0, tangent(75) / tangent(90)},
        {90, 60, true, 60, 1, 1.0},
        {90, 60, true, 67.5f, 0.5f, tangent(67.5) / tangent(75)},
    };
    for (const Row& row : rows) {
        defs::ViewDef view = defs::default_weapon_view();
        view.fov = row.view_fov;
        if (row.sight) {
            view.sight.emplace();
            view.sight->fov = row.sight_fov;
        }
        EXPECT_NEAR(view_model_fov_ratio(view, row.camera_fov, row.aim), row.expected, 1e-5)
            << "view " << row.view_fov.value_or(0) << " sight " << row.sight_fov.value_or(0) << " camera "
            << row.camera_fov << " aim " << row.aim;
    }
}

TEST(ViewAngles, OverviewLooksDownOnTheRegionFromHighEnoughToSeeItWhole) {
    const world::Position corner{{10, -20, 30}, {0.0f, 0.0f, 0.0f}};
    // A 2:1 window (aspect 0.5), a 200 x 50 x 100 region, 75 degrees.
    const auto view = overview_view(corner, 200.0, 50.0, 100.0, 0.5, 75.0f);
    ASSERT_TRUE(view.has_value());
    const double r = 100.0 * 0.55 / std::tan(37.5 * M_PI / 180.0);  // about 71.68
    const world::Vec3d rise = view->eye.difference(corner);
    EXPECT_NEAR(rise[1], 121.68, 0.005);
    EXPECT_NEAR(rise[1], 50.0 + r, 1e-3);
    EXPECT_NEAR(rise[0], 100.0, 1e-4);
    EXPECT_NEAR(rise[2], 50.0, 1e-4);
    EXPECT_NEAR(view->far_distance, std::sqrt(200.0 * 200 + 50 * 50 + 100 * 100) + r, 1e-3);
    // A wide region at a tall window: the width term wins.
    const auto tall = overview_view(corner, 200.0, 50.0, 100.0, 2.0, 75.0f);
    EXPECT_NEAR(tall->eye.difference(corner)[1], 50.0 + 400.0 * 0.55 / std::tan(37.5 * M_PI / 180.0), 1e-3);
    // An eye beyond the coordinate range gives no view.
    const world::Position edge{{0, INT64_MAX - 10, 0}, {}};
    EXPECT_FALSE(overview_view(edge, 200.0, 50.0, 100.0, 0.5, 75.0f).has_value());
}

}  // namespace
}  // namespace tovek::client

namespace tovek::client {
namespace {

// An aimed firearm's sight sways in a figure eight: yaw sin(2 phi), pitch
// sin(phi), each times its amplitude and a scale that grows with the body's
// exertion; without aim or firearm there is none.
TEST(ViewAngles, TheAimedFirearmsSightSwaysOnlyWhileAiming) {
    defs::WeaponDef rifle;
    rifle.firearm.emplace();
    rifle.firearm->sway.angle = {0.01f, 0.02f};
    rifle.firearm->sway.exertion_scale = 2.0f;
    rifle.firearm->sway.recovery_seconds = 1.0f;
    rifle.firearm->sway.crouched_scale = 0.5f;
    rifle.firearm->sway.rested_scale = 0.25f;
    sim::PlayerBody body;
    body.idle_phase = 0.78539816f;  // pi / 4
    body.steady_time = 0.0f;        // fully exerted: scale 2
    // sin(pi/2) * 0.01 * 2 = 0.02; sin(pi/4) * 0.02 * 2 = 0.0282843.
    const auto sway = sight_sway_offsets(1.0f, &body, &rifle, 0.0f);
    EXPECT_NEAR(sway.first, 0.02f, 1e-6);
    EXPECT_NEAR(sway.second, 0.0282843f, 1e-6);
    // Resting on a surface scales it by the rested scale: a quarter.
    EXPECT_NEAR(sight_sway_offsets(1.0f, &body, &rifle, 1.0f).first, 0.005f, 1e-6);
    // Half aimed, half the sway.
    EXPECT_NEAR(sight_sway_offsets(0.5f, &body, &rifle, 0.0f).second, 0.0141421f, 1e-6);
    // No aim, no firearm, no own body: none.
    const std::pair<float, float> none{0.0f, 0.0f};
    EXPECT_EQ(sight_sway_offsets(0.0f, &body, &rifle, 0.0f), none);
    const defs::WeaponDef spade;
    EXPECT_EQ(sight_sway_offsets(1.0f, &body, &spade, 0.0f), none);
    EXPECT_EQ(sight_sway_offsets(1.0f, nullptr, &rifle, 0.0f), none);
    EXPECT_EQ(view_aim_probe(nullptr, body, &rifle, {}, 1.0f), 0.0f);
    // The aimed angles wrap the yaw and clamp the pitch: 3.13 + 0.02 crosses pi.
    const LookAngles aimed = aimed_angles({3.13f, 1.53f}, sway);
    EXPECT_NEAR(aimed.yaw, 3.15f - 6.2831853f, 1e-5);
    EXPECT_EQ(aimed.pitch, 1.54f);
    EXPECT_EQ(aimed_angles({0.5f, 0.25f}, none), (LookAngles{0.5f, 0.25f}));
}

}  // namespace
}  // namespace tovek::client
