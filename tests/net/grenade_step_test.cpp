// Contact-fused grenades against terrain and player bodies, and the local
// grenade step between snapshots.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "net/entity_step.hpp"
#include "net/thrown_projectile.hpp"
#include "support/test_humanoid.hpp"

namespace tovek::net {
namespace {

constexpr std::uint32_t kSolid = 0x01336699u;

world::Position at(const world::Cell3& cell, const world::Offset3& offset = {0.5f, 0.5f, 0.5f}) {
    return *world::Position::create(cell, offset);
}

world::World open_world() { return world::World::create({{-16, 0, -16}, {16, 32, 16}}).value(); }

defs::ProjectileMotion motion(float gravity = 0.0f) {
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = gravity;
    m.terminal_speed = 50.0f;
    m.air_shelter = 1.0f;
    return m;
}

// Two players standing side by side on the x axis at z = 4, and a rifle.
std::vector<ContactVolume> two_players(std::uint64_t first, std::uint64_t second) {
    std::vector<defs::Definition> defs;
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    defs.emplace_back(defs::Box<defs::WeaponDef>(rifle));
    std::vector<protocol::ReplicatedPlayer> players(2);
    players[0].id = first;
    players[0].position = at({0, 1, 4}, {0.5f, 0.0f, 0.5f});
    players[1].id = second;
    players[1].position = at({0, 1, 4}, {0.5f, 0.0f, 0.5f});
    std::vector<ContactVolume> volumes;
    build_contact_volumes(volumes, players, tovek::test::test_humanoid(), defs);
    return volumes;
}

TEST(ThrownProjectile, RefusedInputsLeaveTheStateAsItWas) {
    const auto w = open_world();
    struct Case {
        const char* what;
        sim::Vec3f velocity;
        sim::Vec3f wind;
        float radius;
    };
    const Case cases[] = {
        {"NaN wind", {1, 0, 0}, {std::nanf(""), 0, 0}, 0.1f},
        {"too fast", {425.02f, 0, 0}, {0, 0, 0}, 0.1f},
        {"wind over its bound", {1, 0, 0}, {181.03f, 0, 0}, 0.1f},
        {"radius below its bound", {1, 0, 0}, {0, 0, 0}, 0.01f},
    };
    for (const Case& c : cases) {
        auto m = motion(20.0f);
        m.radius = c.radius;
        world::Position p = at({0, 10, 0});
        sim::Vec3f v = c.velocity;
        const auto e = step_thrown_projectile(p, v, w, m, c.wind, {}, 0);
        EXPECT_EQ(e.kind, sim::ContactKind::None) << c.what;
        EXPECT_EQ(p, at({0, 10, 0})) << c.what;
        EXPECT_EQ(v, c.velocity) << c.what;
    }
}

TEST(ThrownProjectile, AnEmbeddedGrenadeIsFreedUpwardsOrStoppedWhenBuried) {
    auto w = open_world();
    ASSERT_TRUE(w.set_voxel({0, 5, 0}, kSolid));
    world::Position p = at({0, 5, 0}, {0.5f, 0.9999f, 0.5f});
    sim::Vec3f v{0.0f, -1.0f, 0.0f};
    auto e = step_thrown_projectile(p, v, w, motion(), {0, 0, 0}, {}, 0);
    EXPECT_EQ(e.kind, sim::ContactKind::None);
    EXPECT_EQ(v, (sim::Vec3f{0.0f, 0.0f, 0.0f}));  // the downward part is gone
    EXPECT_NEAR(p.difference(at({0, 5, 0}, {0.5f, 0.9999f, 0.5f}))[1], 0.1001, 1e-6);

    // Solid for more than 2.0001 cells all around: nowhere to go.
    auto buried = open_world();
    for (std::int64_t x = -3; x <= 3; ++x)
        for (std::int64_t y = 7; y <= 13; ++y)
            for (std::int64_t z = -3; z <= 3; ++z) ASSERT_TRUE(buried.set_voxel({x, y, z}, kSolid));
    p = at({0, 10, 0});
    v = {2.0f, 3.0f, 0.0f};
    e = step_thrown_projectile(p, v, buried, motion(), {0, 0, 0}, {}, 0);
    EXPECT_EQ(e.kind, sim::ContactKind::None);
    EXPECT_EQ(v, (sim::Vec3f{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(p, at({0, 10, 0}));
}

TEST(ThrownProjectile, DryAirIsOneStepOfGravityUpToTheTerminalSpeed) {
    const auto w = open_world();
    world::Position p = at({0, 20, 0});
    sim::Vec3f v{0.0f, 0.0f, 0.0f};
    EXPECT_EQ(step_thrown_projectile(p, v, w, motion(30.0f), {0, 0, 0}, {}, 0).kind, sim::ContactKind::None);
    EXPECT_FLOAT_EQ(v[1], -30.0f * 0.016666668f);
    v = {0.0f, -49.9f, 0.0f};
    p = at({0, 20, 0});
    step_thrown_projectile(p, v, w, motion(30.0f), {0, 0, 0}, {}, 0);
    EXPECT_FLOAT_EQ(v[1], -50.0f);
}

TEST(ThrownProjectile, TheFirstListedBodyWinsAndTheOwnerIsNeverHit) {
    const auto w = open_world();
    const auto volumes = two_players(7, 8);
    ASSERT_EQ(volumes.size(), 2u);
    // Flying along +z into the torsos at chest height.
    const world::Position start = at({0, 2, 2});
    const sim::Vec3f d{0.0f, 0.0f, 3.0f};
    const BodyHit both = projectile_body_hits(volumes, 0, start, d, 0.1f);
    ASSERT_TRUE(both.hit);
    const BodyHit second_only = projectile_body_hits(std::span(volumes).subspan(1), 0, start, d, 0.1f);
    EXPECT_FLOAT_EQ(both.t, second_only.t);
    EXPECT_FALSE(projectile_body_hits(std::span(volumes).first(1), 7, start, d, 0.1f).hit);

    // Stepped at 120 cells/s, the grenade meets the body within the tick.
    world::Position p = start;
    sim::Vec3f v{0.0f, 0.0f, 120.0f};
    const auto e = step_thrown_projectile(p, v, w, motion(), {0, 0, 0}, volumes, 0);
    EXPECT_EQ(e.kind, sim::ContactKind::Body);
    EXPECT_GT(e.time, 0.0f);
    EXPECT_LT(e.time, 1.0f);
    // Its own thrower is transparent to it.
    p = start;
    v = {0.0f, 0.0f, 120.0f};
    const auto own = two_players(7, 7);
    EXPECT_EQ(step_thrown_projectile(p, v, w, motion(), {0, 0, 0}, own, 7).kind, sim::ContactKind::None);
}

GrenadeTrack track(const world::Position& p, sim::Vec3f v, sim::Fuse fuse, defs::ProjectileMotion m) {
    GrenadeTrack t;
    t.current.record.position = p;
    t.current.record.velocity = v;
    t.current.record.fuse = fuse;
    t.timing.motion = m;
    t.previous = t.current;
    return t;
}

TEST(GrenadeStep, FuseAndMergeLimitTheStepsAndAContactWaits) {
    const auto w = open_world();
    const std::optional<sim::WeatherState> no_weather;
    const StepContext c{nullptr, no_weather, {}, w};

    auto timed = track(at({0, 20, 0}), {1, 0, 0}, sim::fuse::Timed{2}, motion());
    for (int i = 0; i < 4; ++i) step_grenade(timed, c, true, {});
    EXPECT_EQ(timed.timing.steps, 2);

    auto remote = track(at({0, 20, 0}), {1, 0, 0}, sim::fuse::Armed{10, 13}, motion());
    for (int i = 0; i < 8; ++i) step_grenade(remote, c, true, {});
    EXPECT_EQ(remote.timing.steps, 3);

    auto long_fuse = track(at({0, 20, 0}), {1, 0, 0}, sim::fuse::Timed{100}, motion());
    for (int i = 0; i < 8; ++i) step_grenade(long_fuse, c, true, {});
    EXPECT_EQ(long_fuse.timing.steps, kMaxStepsPastMerge);

    // A contact-fused grenade that hits a body stays put with fraction 0.
    auto volumes = two_players(7, 8);
    auto contact = track(at({0, 2, 2}), {0, 0, 120}, sim::fuse::Timed{100}, motion());
    contact.trigger = defs::LauncherTrigger::ContactOrFuse;
    step_grenade(contact, c, true, volumes);
    ASSERT_EQ(contact.contact, 1u);
    EXPECT_GT(contact.contact_fraction, 0.0f);
    const world::Position stopped = contact.current.record.position;
    step_grenade(contact, c, true, volumes);
    EXPECT_EQ(contact.current.record.position, stopped);
    EXPECT_EQ(contact.contact_fraction, 0.0f);
    EXPECT_EQ(contact.timing.steps, 1);

    // Catch-up steps are spent first, then the regular one.
    GrenadeTracks store;
    store.tracks[1] = track(at({0, 20, 0}), {1, 0, 0}, sim::fuse::Timed{100}, motion());
    store.tracks[1].timing.catch_up = 5;
    step_grenades(store, c);
    EXPECT_EQ(store.tracks[1].timing.steps, 6);
    step_grenades(store, c);
    EXPECT_EQ(store.tracks[1].timing.steps, 6);
}

TEST(GrenadeStep, ARollingGrenadeTurnsAboutTheAxisAcrossItsPath) {
    auto w = open_world();
    for (std::int64_t x = -16; x < 16; ++x) ASSERT_TRUE(w.set_voxel({x, 0, 0}, kSolid));
    const std::optional<sim::WeatherState> no_weather;
    const StepContext c{nullptr, no_weather, {}, w};
    // Resting on the floor at 3 cells/s along +x, radius 0.1: 30 rad/s is
    // capped at 12, so 0.2 rad per tick about -z.
    auto t = track(at({0, 1, 0}, {0.2f, 0.1001f, 0.5f}), {3, 0, 0}, sim::fuse::Timed{100}, motion());
    step_grenade(t, c, true, {});
    const Quaternion q = t.current.orientation;
    EXPECT_NEAR(q[0], 0.0f, 1e-6f);
    EXPECT_NEAR(q[1], 0.0f, 1e-6f);
    EXPECT_NEAR(q[2], -std::sin(0.1f), 1e-6f);
    EXPECT_NEAR(q[3], std::cos(0.1f), 1e-6f);
    EXPECT_TRUE(t.current.grounded);

    // Catch-up steps do not roll; a grenade at rest does not either.
    auto still = track(at({0, 1, 0}, {0.2f, 0.1001f, 0.5f}), {0, 0, 0}, sim::fuse::Timed{100}, motion());
    step_grenade(still, c, true, {});
    EXPECT_EQ(still.current.orientation, kIdentityRotation);
    auto catching_up = track(at({0, 1, 0}, {0.2f, 0.1001f, 0.5f}), {3, 0, 0}, sim::fuse::Timed{100}, motion());
    step_grenade(catching_up, c, false, {});
    EXPECT_EQ(catching_up.current.orientation, kIdentityRotation);
}

}  // namespace
}  // namespace tovek::net
