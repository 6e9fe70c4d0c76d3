#include "sim/hit_volumes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "sim_test_support.hpp"
#include "support/test_humanoid.hpp"

namespace tovek::sim {
namespace {

using namespace test;

BodyPose pose(bool crouched = false, bool sprinting = false, float yaw = 0.0f, float pitch = 0.0f) {
    BodyPose p;
    p.body = standing_at(at({5, 4, -3}, {0.5f, 0.25f, 0.5f}));
    p.body.crouched = crouched;
    p.body.sprinting = sprinting;
    p.yaw = yaw;
    p.pitch = pitch;
    return p;
}

TEST(HitVolumes, PosingPlacesTheFramesAtTheirHeights) {
    struct Case {
        bool crouched;
        float upper, arms, leg_pivot, foot_height;
        int c;
    };
    for (const Case k : {Case{false, 2.1f, 1.9999999f, 1.15f, 0.2f, 0}, Case{true, 1.2f, 1.1f, 0.65f, 0.1f, 1}}) {
        const HitModel m = pose_hit_model(pose(k.crouched), tovek::test::test_humanoid());
        EXPECT_EQ(m.cell, (world::Cell3{5, 4, -3}));
        const BodyPart order[8] = {BodyPart::Head, BodyPart::Torso, BodyPart::Arm, BodyPart::Arm,
                                   BodyPart::Leg,  BodyPart::Leg,   BodyPart::Foot, BodyPart::Foot};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(m.boxes[i].part, order[i]);
        EXPECT_EQ(m.boxes[0].origin, (Vec3f{0.5f, 0.25f + k.upper, 0.5f}));
        EXPECT_EQ(m.boxes[1].origin, m.boxes[0].origin);
        EXPECT_EQ(m.boxes[1].min, tovek::test::test_humanoid().torso[k.c].min);
        EXPECT_EQ(m.boxes[2].origin, (Vec3f{0.5f, 0.25f + k.arms, 0.5f}));
        EXPECT_EQ(m.boxes[4].origin, (Vec3f{-0.27f + 0.5f, k.leg_pivot + 0.25f, 0.5f}));
        EXPECT_EQ(m.boxes[5].origin, (Vec3f{0.27f + 0.5f, k.leg_pivot + 0.25f, 0.5f}));
        const defs::HitBox legs = tovek::test::test_humanoid().legs[k.c];
        EXPECT_EQ(m.boxes[4].min[1], legs.min[1] + k.foot_height);
        EXPECT_EQ(m.boxes[4].max[1], legs.max[1]);
        EXPECT_EQ(m.boxes[6].min[1], legs.min[1]);
        EXPECT_EQ(m.boxes[6].max[1], legs.min[1] + k.foot_height);
        // No sway: every leg and foot frame has the yaw frame's axes.
        for (int i = 4; i < 8; ++i) {
            EXPECT_EQ(m.boxes[i].x_axis, (Vec3f{1.0f, 0.0f, -0.0f}));
            EXPECT_EQ(m.boxes[i].y_axis, (Vec3f{0.0f, 1.0f, 0.0f}));
            EXPECT_EQ(m.boxes[i].z_axis, (Vec3f{0.0f, 0.0f, 1.0f}));
        }
    }
}

TEST(HitVolumes, SwayAndSprintTurnOnlyTheirBoxes) {
    BodyPose swinging = pose();
    swinging.body.sway = {0.0f, 0.5f};
    const HitModel m = pose_hit_model(swinging, tovek::test::test_humanoid());
    // The two legs swing in opposite directions about x.
    EXPECT_NEAR(m.boxes[4].y_axis[2], std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(m.boxes[5].y_axis[2], -std::sin(0.5f), 1e-6f);
    EXPECT_EQ(m.boxes[6].y_axis, m.boxes[4].y_axis);

    const HitModel walk = pose_hit_model(pose(false, false), tovek::test::test_humanoid());
    const HitModel run = pose_hit_model(pose(false, true), tovek::test::test_humanoid());
    EXPECT_EQ(walk.boxes[0], run.boxes[0]);
    EXPECT_EQ(walk.boxes[4], run.boxes[4]);
    EXPECT_NEAR(run.boxes[2].z_axis[1], -std::sin(0.8f), 1e-6f);
    EXPECT_NEAR(run.boxes[2].z_axis[2], std::cos(0.8f), 1e-6f);
    EXPECT_EQ(walk.boxes[2].z_axis, (Vec3f{0.0f, 0.0f, 1.0f}));
}

TEST(HitVolumes, RayMeetsTheNearestPartAndTiesGoToTheEarlierBox) {
    const HitModel m = pose_hit_model(pose(), tovek::test::test_humanoid());
    // From inside the head: distance 0.
    const world::Position in_head = at({5, 6, -3}, {0.5f, 0.6f, 0.5f});
    PartHit h = ray_hit_model(in_head, {0.0f, 0.0f, 1.0f}, m, 100.0f);
    EXPECT_EQ(h.part, BodyPart::Head);
    EXPECT_EQ(h.at, 0.0f);
    // Horizontally at chest height from 5 cells in front: the torso's face
    // at z = 0.5 + 0.25 is met first (arms reach 0.8 forward but are higher).
    const world::Position front = at({5, 5, 2}, {0.5f, 0.6f, 0.5f});  // y 5.6 = feet + 1.35
    h = ray_hit_model(front, {0.0f, 0.0f, -1.0f}, m, 100.0f);
    EXPECT_EQ(h.part, BodyPart::Torso);
    EXPECT_NEAR(h.at, 5.0f - 0.25f, 1e-5f);
    // The same ray with a shorter reach misses; a contact exactly at the
    // limit is not a hit.
    EXPECT_EQ(ray_hit_model(front, {0.0f, 0.0f, -1.0f}, m, 4.0f).part, BodyPart::None);
    // Two boxes met at the same distance: the earlier one in model order.
    HitModel twins = m;
    twins.boxes[1].min = twins.boxes[0].min;
    twins.boxes[1].max = twins.boxes[0].max;
    h = ray_hit_model(at({5, 6, 2}, {0.5f, 0.6f, 0.5f}), {0.0f, 0.0f, -1.0f}, twins, 100.0f);
    EXPECT_EQ(h.part, BodyPart::Head);
    EXPECT_NEAR(h.at, 5.0f - 0.25f, 1e-5f);
    // A ray parallel to a slab outside it misses.
    EXPECT_EQ(ray_hit_model(at({5, 9, -3}, {0.5f, 0.5f, 0.5f}), {1.0f, 0.0f, 0.0f}, m, 100.0f).part, BodyPart::None);
}

TEST(HitVolumes, SweptCubeAgainstAnAxisAlignedBox) {
    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const defs::HitBox unit{{0, 0, 0}, {1, 1, 1}};
    const world::Cell3 cell{0, 0, 0};
    struct Case {
        const char* what;
        world::Position start;
        Vec3f disp;
        float half;
        bool hit;
        float fraction;
    };
    const Case cases[] = {
        {"approaching", at({-3, 0, 0}, {0.0f, 0.5f, 0.5f}), {4, 0, 0}, 0.5f, true, 0.625f},
        {"short of it", at({-3, 0, 0}, {0.0f, 0.5f, 0.5f}), {2, 0, 0}, 0.5f, false, 0.0f},
        {"overlapping at rest", at({0, 0, 0}, {0.5f, 0.5f, 0.5f}), {0, 0, 0}, 0.1f, true, 0.0f},
        {"touching at rest", at({1, 0, 0}, {0.5f, 0.5f, 0.5f}), {0, 0, 0}, 0.5f, false, 0.0f},
        {"minus zero half-size", at({0, 0, 0}, {0.5f, 0.5f, 0.5f}), {0, 0, 0}, -0.0f, true, 0.0f},
        {"negative half-size", at({0, 0, 0}, {0.5f, 0.5f, 0.5f}), {0, 0, 0}, -0.1f, false, 0.0f},
        {"moving away", at({2, 0, 0}, {0.0f, 0.5f, 0.5f}), {3, 0, 0}, 0.5f, false, 0.0f},
        {"passing beside", at({-3, 0, 0}, {0.0f, 0.5f, 0.5f}), {4, 0, 0.0f}, 0.5f, true, 0.625f},
        {"NaN displacement", at({-3, 0, 0}, {0.0f, 0.5f, 0.5f}), {NAN, 0, 0}, 0.5f, false, 0.0f},
    };
    for (const Case& c : cases) {
        const CubeHit h = sweep_cube_box(c.start, c.disp, c.half, cell, {0, 0, 0}, identity, unit);
        EXPECT_EQ(h.hit, c.hit) << c.what;
        if (c.hit) {
            EXPECT_NEAR(h.fraction, c.fraction, 1e-6f) << c.what;
        }
    }
    // A box turned 45 degrees about y is met by its corner first.
    const float r = std::sqrt(0.5f);
    const std::array<float, 9> turned{r, 0, -r, 0, 1, 0, r, 0, r};
    const defs::HitBox centred{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const CubeHit t = sweep_cube_box(at({-5, 0, 0}, {0.0f, 0.0f, 0.0f}), {10, 0, 0}, 0.0f, cell, {0, 0, 0},
                                     turned, centred);
    EXPECT_TRUE(t.hit);
    EXPECT_NEAR(t.fraction, (5.0f - std::sqrt(0.5f)) / 10.0f, 1e-5f);
}

TEST(HitVolumes, SweepOverTheModelKeepsTheEarlierBoxOnATie) {
    const HitModel m = pose_hit_model(pose(), tovek::test::test_humanoid());
    // A big cube falling onto the player reaches head and arms; the head
    // top is met first.
    const PartHit h = sweep_cube_hit_model(at({5, 9, -3}, {0.5f, 0.0f, 0.5f}), {0, -5, 0}, 0.1f, m);
    EXPECT_EQ(h.part, BodyPart::Head);
    // Two boxes met at the same fraction: the earlier one in model order.
    HitModel twins = m;
    twins.boxes[1].min = twins.boxes[0].min;
    twins.boxes[1].max = twins.boxes[0].max;
    const PartHit tie = sweep_cube_hit_model(at({5, 6, 2}, {0.5f, 0.6f, 0.5f}), {0, 0, -10}, 0.1f, twins);
    EXPECT_EQ(tie.part, BodyPart::Head);
    EXPECT_NEAR(tie.at, (5.0f - 0.25f - 0.1f) / 10.0f, 1e-6f);
    EXPECT_EQ(sweep_cube_hit_model(at({-5, 6, -3}, {0.5f, 0.35f, 0.5f}), {0, 0, 1}, 0.1f, m).part, BodyPart::None);
}

// The bounds never leave out a box the swept-cube test meets: turned boxes
// in cells near and far from the bounds' own (across 2^40 cells, and at
// either side of 0), cubes of many sizes passing them, grazing their faces
// and resting against them; and most paths that pass clear are refused.
TEST(HitVolumes, SweptBoxBoundsHoldEveryBoxTheCubeTestMeets) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto signed_unit = [&] { return 2.0f * unit(rng) - 1.0f; };
    const world::Cell3 homes[] = {{0, 0, 0}, {-3, 7, -1}, {std::int64_t{1} << 40, -5, 9}, {-(std::int64_t{1} << 40), 2, 3}};
    std::size_t met = 0, refused = 0, grazing = 0;
    for (int layout = 0; layout < 200; ++layout) {
        const world::Cell3 home = homes[layout % 4];
        SweptBoxBounds bounds(home);
        struct Placed {
            world::Cell3 cell;
            Vec3f origin;
            std::array<float, 9> axes;
            defs::HitBox box;
        };
        std::vector<Placed> boxes;
        const int count = 1 + static_cast<int>(rng() % 3);
        for (int b = 0; b < count; ++b) {
            // An orthonormal frame from a random rotation about a random axis,
            // scaled on some as a shield's mount scales it.
            Vec3f k{signed_unit(), signed_unit(), signed_unit()};
            const float n = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
            for (float& x : k) x /= n;
            const float angle = layout % 5 == 0 ? 0.0f : 6.2831853f * unit(rng);
            const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
            const float scale = b == 2 ? 0.5f + 2.0f * unit(rng) : 1.0f;
            std::array<float, 9> axes{};
            for (int i = 0; i < 3; ++i) {
                Vec3f e{};
                e[i] = 1.0f;
                const float dot = k[0] * e[0] + k[1] * e[1] + k[2] * e[2];
                const Vec3f cross{k[1] * e[2] - k[2] * e[1], k[2] * e[0] - k[0] * e[2], k[0] * e[1] - k[1] * e[0]};
                for (int j = 0; j < 3; ++j) axes[3 * i + j] = scale * (e[j] * c + cross[j] * s + k[j] * dot * t);
            }
            const Vec3f low{-unit(rng), -unit(rng), -unit(rng)};
            const Vec3f high{unit(rng), 2.0f * unit(rng), unit(rng)};
            // Some boxes sit in a cell of their own beside the bounds' cell.
            world::Cell3 cell = home;
            if (b == 1) cell = {home[0] + 1, home[1] - 2, home[2] + 1};
            boxes.push_back({cell, {signed_unit(), signed_unit(), signed_unit()}, axes, {low, high}});
            bounds.add_box(cell, boxes.back().origin, axes, boxes.back().box);
        }
        for (int path = 0; path < 60; ++path) {
            const float half = path % 7 == 0 ? 0.0f : 0.02f + 1.2f * unit(rng);
            world::Position start = *world::Position::create(
                {home[0] + static_cast<std::int64_t>(rng() % 9) - 4, home[1] + static_cast<std::int64_t>(rng() % 9) - 4,
                 home[2] + static_cast<std::int64_t>(rng() % 9) - 4},
                {unit(rng), unit(rng), unit(rng)});
            Vec3f d{6.0f * signed_unit(), 6.0f * signed_unit(), 6.0f * signed_unit()};
            if (path % 5 == 0) d = {0.0f, 0.0f, 0.0f};
            if (path % 11 == 0) {
                // Axis-aligned boxes met at a face: the cube rests exactly
                // against it or just overlaps, at rest or sliding along it.
                boxes.front().axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                boxes.front().origin = {0.0f, 0.0f, 0.0f};
                boxes.front().cell = home;
                bounds = SweptBoxBounds(home);
                for (const Placed& p : boxes) bounds.add_box(p.cell, p.origin, p.axes, p.box);
                const int axis = path % 3;
                const float inside = path % 2 == 0 ? 0.0f : 1e-6f;
                const bool above = (path / 3) % 2 == 0;
                const float face = above ? boxes.front().box.max[axis] + half - inside
                                         : boxes.front().box.min[axis] - half + inside;
                world::Vec3d to{0.0, 0.0, 0.0};
                to[axis] = static_cast<double>(face);
                start = *world::Position::create(home, {0.0f, 0.0f, 0.0f})->translate(to);
                d = {0.0f, 0.0f, 0.0f};
                if (path % 4 != 0) d[(axis + 1) % 3] = 0.5f;
                ++grazing;
            }
            bool hit = false;
            for (const Placed& p : boxes) hit = hit || sweep_cube_box(start, d, half, p.cell, p.origin, p.axes, p.box).hit;
            const bool kept = bounds.cube_path_may_meet(start, d, half);
            if (hit) {
                ++met;
                EXPECT_TRUE(kept) << layout << " " << path;
            } else if (!kept) {
                ++refused;
            }
        }
    }
    EXPECT_GT(met, 1'000u);
    EXPECT_GT(refused, 3'000u);
    EXPECT_GT(grazing, 1'000u);
    // Bounds that know nothing pass every path; known bounds of no box, none.
    const auto start = at({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(SweptBoxBounds().cube_path_may_meet(start, {0, 0, 0}, 0.1f));
    EXPECT_FALSE(SweptBoxBounds({0, 0, 0}).cube_path_may_meet(start, {0, 0, 0}, 0.1f));
    SweptBoxBounds inverted({0, 0, 0});
    inverted.add_box({0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {{1, 0, 0}, {0, 1, 1}});
    EXPECT_FALSE(inverted.cube_path_may_meet(start, {0, 0, 0}, 0.1f));
}

TEST(HitVolumes, RadiiStepToTheNextFloatAbove) {
    const defs::HitBox point{{0, 0, 0}, {0, 0, 0}};
    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const world::Position p = at({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(part_box_radius({0, 0, 0}, {0.5f, 0.5f, 0.5f}, identity, point, p), std::ldexp(1.0f, -149));
    const defs::HitBox unit{{-1, -1, -1}, {1, 1, 1}};
    const float r = part_box_radius({0, 0, 0}, {0.5f, 0.5f, 0.5f}, identity, unit, p);
    EXPECT_EQ(r, std::nextafter(static_cast<float>(std::sqrt(3.0)), INFINITY));
    const defs::HitBox huge{{-INFINITY, 0, 0}, {0, 0, 0}};
    EXPECT_TRUE(std::isnan(part_box_radius({0, 0, 0}, {0, 0, 0}, identity, huge, p)));

    const HitModel m = pose_hit_model(pose(), tovek::test::test_humanoid());
    const float model_r = hit_model_radius(m, pose().body.position);
    EXPECT_GT(model_r, 2.1f + 0.5f);
    EXPECT_LT(model_r, 3.0f);
}

TEST(HitVolumes, ShieldNeedsSoundBoundsAnglesAndMount) {
    defs::WeaponDef weapon;
    weapon.shield = defs::ShieldDef{{{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.1f}}};
    weapon.held = {{0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f}, 2.0f};
    const auto s = pose_shield_box(pose(), weapon);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->origin, (Vec3f{0.5f, 0.25f + 1.9999999f, 1.0f}));
    // The inverse undoes the scaled axes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += s->axes[i * 3 + k] * s->inverse[k * 3 + j];
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-6f);
        }
    const auto run = pose_shield_box(pose(false, true), weapon);
    ASSERT_TRUE(run.has_value());
    EXPECT_NEAR(run->axes[7], -2.0f * std::sin(0.8f), 1e-5f);  // z axis tilted down
    EXPECT_GT(shield_box_radius(*s, pose().body.position), 2.0f);

    defs::WeaponDef flat = weapon, no_scale = weapon, none = weapon;
    flat.shield->bounds.max[2] = flat.shield->bounds.min[2];
    no_scale.held.scale = 0.0f;
    none.shield.reset();
    EXPECT_FALSE(pose_shield_box(pose(), flat).has_value());
    EXPECT_FALSE(pose_shield_box(pose(), no_scale).has_value());
    EXPECT_FALSE(pose_shield_box(pose(), none).has_value());
    EXPECT_FALSE(pose_shield_box(pose(false, false, 0.0f, 1.55f), weapon).has_value());
}

// The radius is the distance to the farthest corner, raised to the next
// float. An unrotated box 1 x 2 x 1 from the origin seen from (0, 0.5, 0):
// the far corner (1, 2, 1) lies sqrt(1 + 2.25 + 1) away.
TEST(HitVolumes, ShieldBoxRadiusReachesTheFarthestCorner) {
    ShieldBox s;
    s.bounds.min = {0.0f, 0.0f, 0.0f};
    s.bounds.max = {1.0f, 2.0f, 1.0f};
    s.axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float expected = std::nextafter(static_cast<float>(std::sqrt(4.25)), INFINITY);
    EXPECT_EQ(shield_box_radius(s, at({0, 0, 0}, {0.0f, 0.5f, 0.0f})), expected);
}

TEST(HitVolumes, ClosestPointOnSegment) {
    const world::Position a = at({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    const world::Position b = at({10, 0, 0}, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(closest_point_on_segment(a, a, at({3, 3, 3})), a);
    EXPECT_EQ(closest_point_on_segment(a, b, at({4, 7, 0}, {0.5f, 0.0f, 0.5f})), at({4, 0, 0}, {0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(closest_point_on_segment(a, b, at({-4, 0, 0})), a);
    EXPECT_EQ(closest_point_on_segment(a, b, at({40, 0, 0})), b);
}

}  // namespace
}  // namespace tovek::sim
