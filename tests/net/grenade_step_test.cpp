// Contact-fused grenades against terrain and player bodies, and the local
// grenade step between snapshots.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "net/entity_step.hpp"
#include "net/thrown_projectile.hpp"
#include "sim/clock.hpp"
#include "sim/projectile_sweep.hpp"
#include "support/test_humanoid.hpp"
#include "../sim/sim_test_support.hpp"

namespace tovek::net::grenade_step_test {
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
    IndexedDefinitions defs;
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

// A grenade against the world's edge at x = 16 that its substep meets at
// once (touching it, or within the tiny move that counts as touching) waits
// where it was: neither this tick's gravity nor the snap to the edge's plane
// stays.
TEST(ThrownProjectile, BlockedAtOnceByAnEdgeTheGrenadeIsPutBack) {
    const auto w = open_world();
    for (const float offset : {0.9f, 0.89995f}) {
        const world::Position start = at({15, 20, 0}, {offset, 0.5f, 0.5f});
        world::Position p = start;
        sim::Vec3f v{3.0f, 0.0f, 0.0f};
        const auto e = step_thrown_projectile(p, v, w, motion(30.0f), {0, 0, 0}, {}, 0);
        EXPECT_EQ(e.kind, sim::ContactKind::Boundary) << offset;
        EXPECT_EQ(e.contact.detail, sim::kOutsideBounds) << offset;
        EXPECT_EQ(e.time, 0.0f) << offset;
        EXPECT_EQ(p, start) << offset;
        EXPECT_EQ(v, (sim::Vec3f{3.0f, 0.0f, 0.0f})) << offset;
    }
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

// A record's weapon is the weapon of that index among the weapon
// definitions, other kinds between them not counted: a body holding the
// shield bearer (index 1) carries a shield, one holding the rifle (0) none,
// and one naming no weapon (2) or a dead one has no volume.
TEST(ThrownProjectile, ABodysVolumeTakesTheWeaponOfItsIndexAmongTheWeapons) {
    IndexedDefinitions defs;
    defs.emplace_back(defs::TeamDef{"team.red", "Red", {200, 40, 40}});
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    defs.emplace_back(defs::Box<defs::WeaponDef>(rifle));
    defs.emplace_back(defs::TeamDef{"team.blue", "Blue", {40, 40, 200}});
    defs::WeaponDef bearer;
    bearer.id = "shield";
    bearer.shield = defs::ShieldDef{{{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.1f}}};
    bearer.held = {{0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f}, 2.0f};
    defs.emplace_back(defs::Box<defs::WeaponDef>(bearer));
    std::vector<protocol::ReplicatedPlayer> players(5);
    const std::uint8_t held[] = {1, 0, 2, 1, 255};
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i].id = 10 + i;
        players[i].position = at({0, 1, 4}, {0.5f, 0.0f, 0.5f});
        players[i].weapon = held[i];
    }
    players[3].alive = 0;
    std::vector<ContactVolume> volumes;
    build_contact_volumes(volumes, players, tovek::test::test_humanoid(), defs);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].player, 10u);
    EXPECT_TRUE(volumes[0].shield.has_value());
    EXPECT_EQ(volumes[1].player, 11u);
    EXPECT_FALSE(volumes[1].shield.has_value());
}

// Living players with rifles at the given feet positions, ids from 1.
std::vector<ContactVolume> players_at(std::span<const world::Position> feet) {
    IndexedDefinitions defs;
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    defs.emplace_back(defs::Box<defs::WeaponDef>(rifle));
    std::vector<protocol::ReplicatedPlayer> players(feet.size());
    for (std::size_t i = 0; i < feet.size(); ++i) {
        players[i].id = i + 1;
        players[i].alive = true;
        players[i].position = feet[i];
    }
    std::vector<ContactVolume> volumes;
    build_contact_volumes(volumes, players, tovek::test::test_humanoid(), defs);
    return volumes;
}

// The volumes sorted into cubes once: a tick's box looks only into the cubes
// it reaches, and still finds every body its move can hit (bodies across
// many cubes on both sides of 0, one whose reach spans several cubes), in
// list order; the earliest hit is the whole list's.
TEST(ThrownProjectile, TheCubesATicksBoxReachesHoldEveryBodyItsMoveCanHit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<world::Position> feet;
    for (std::int64_t x = -40; x <= 40; x += 3)
        for (std::int64_t z = -40; z <= 40; z += 3) feet.push_back(at({x, 1, z}, {unit(rng), 0.0f, unit(rng)}));
    auto volumes = players_at(feet);
    ContactVolume wide = volumes[100];
    wide.player = 9999;
    wide.radius = 40.0f;
    wide.reach_cells = 40;
    volumes.insert(volumes.begin() + 50, wide);
    ContactVolumeIndex index;
    index.build(volumes);
    std::vector<std::uint32_t> near;
    std::size_t hits = 0, tested = 0, wide_kept = 0;
    for (int i = 0; i < 600; ++i) {
        const float radius = 0.05f + 0.3f * unit(rng);
        const world::Position start = at({static_cast<std::int64_t>(rng() % 90) - 45, 1 + static_cast<std::int64_t>(rng() % 3),
                                          static_cast<std::int64_t>(rng() % 90) - 45},
                                         {unit(rng), unit(rng), unit(rng)});
        const sim::Vec3f d{24.0f * unit(rng) - 12.0f, 4.0f * unit(rng) - 2.0f, 24.0f * unit(rng) - 12.0f};
        const auto box = sim::projectile_sweep_bounds(start, d, {radius, radius, radius}, {}, {});
        ASSERT_TRUE(box.has_value());
        index.near_box(volumes, box->first, box->second, radius, near);
        ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
        ASSERT_TRUE(std::adjacent_find(near.begin(), near.end()) == near.end());
        // Every body that passes the body test's own broad phase is kept.
        for (std::size_t k = 0; k < volumes.size(); ++k) {
            const world::Vec3d c = volumes[k].centre.difference(start);
            const double dd = double{d[0]} * d[0] + double{d[1]} * d[1] + double{d[2]} * d[2];
            const double t = std::clamp((c[0] * d[0] + c[1] * d[1] + c[2] * d[2]) / dd, 0.0, 1.0);
            const double gap = std::hypot(c[0] - t * d[0], c[1] - t * d[1], c[2] - t * d[2]);
            if (gap > volumes[k].radius + std::sqrt(3.0) * radius) continue;
            EXPECT_TRUE(std::binary_search(near.begin(), near.end(), static_cast<std::uint32_t>(k))) << i << " " << k;
        }
        wide_kept += std::binary_search(near.begin(), near.end(), 50u) ? 1 : 0;
        const BodyHit whole = projectile_body_hits(volumes, 0, start, d, radius);
        const BodyHit indexed = projectile_body_hits(volumes, near, 0, start, d, radius);
        ASSERT_EQ(whole.hit, indexed.hit) << i;
        if (whole.hit) {
            EXPECT_EQ(whole.t, indexed.t) << i;
            ++hits;
        }
        tested += near.size();
    }
    EXPECT_GT(hits, 40u);
    EXPECT_GT(wide_kept, 100u);
    EXPECT_LT(tested, 600u * volumes.size() / 10u);
}

// Every body's own contact, with no broad phase at all: the earliest over
// the list, the first listed kept on a tie.
BodyHit every_contact(std::span<const ContactVolume> volumes, std::uint64_t owner, const world::Position& start,
                      const sim::Vec3f& d, float radius) {
    BodyHit best;
    for (const ContactVolume& v : volumes) {
        if (v.player == owner) continue;
        const sim::PartHit part = sim::sweep_cube_hit_model(start, d, radius, v.parts);
        std::optional<float> t;
        if (part.part != sim::BodyPart::None) t = part.at;
        if (v.shield) {
            const sim::CubeHit s =
                sim::sweep_cube_box(start, d, radius, v.shield->cell, v.shield->origin, v.shield->axes, v.shield->bounds);
            if (s.hit && (!t || s.fraction < *t)) t = s.fraction;
        }
        if (t && (!best.hit || *t < best.t)) best = {true, *t};
    }
    return best;
}

// The body test's own broad phase: whether the body's sphere reaches the
// cube's path.
bool sphere_reaches(const ContactVolume& v, const world::Position& start, const sim::Vec3f& d, float radius) {
    const auto end = start.translate({d[0], d[1], d[2]});
    const auto nearest = end ? sim::closest_point_on_segment(start, *end, v.centre) : std::nullopt;
    if (!nearest) return false;
    const world::Vec3d g = v.centre.difference(*nearest);
    const double reach = static_cast<double>(v.radius) + static_cast<double>(1.7320508f * radius);
    return !(g[0] * g[0] + g[1] * g[1] + g[2] * g[2] > reach * reach);
}

// The index against the plain walk over many seeded layouts: crowds of
// several bodies a cell (twins on one spot, the owner among them), bodies
// spread over 2^40 cells so that a grid cell holds many, shield bearers,
// wide and unmeasurable volumes between them; cubes of many sizes moving
// through, boxes both of a tick and of one move. What the index keeps holds
// every body whose sphere reaches the path, in list order, and the earliest
// hit is bit for bit that of every body tested in full.
TEST(ThrownProjectile, TheIndexFindsWhatEveryBodyTestedInFullFinds) {
    IndexedDefinitions defs;
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    defs.emplace_back(defs::Box<defs::WeaponDef>(rifle));
    defs::WeaponDef bearer;
    bearer.id = "shield";
    bearer.shield = defs::ShieldDef{{{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.1f}}};
    bearer.held = {{0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f}, 2.0f};
    defs.emplace_back(defs::Box<defs::WeaponDef>(bearer));
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::size_t hits = 0, at_start = 0, kept = 0, reached = 0, grids_spread = 0;
    std::vector<std::uint32_t> near;
    for (int layout = 0; layout < 48; ++layout) {
        // Crowded: a few cells a side; thinner: a grid cell or two a body;
        // spread: one body in 2^k cells.
        const bool spread = layout % 4 == 3;
        const std::int64_t side =
            spread ? std::int64_t{1} << (20 + layout % 21) : (layout % 4 == 2 ? 10 + 3 * (layout % 5) : 2 + layout % 5);
        const std::int64_t base = layout % 2 == 0 ? -side / 2 : std::int64_t{1} << 40;
        std::vector<protocol::ReplicatedPlayer> players(40 + rng() % 120);
        for (std::size_t i = 0; i < players.size(); ++i) {
            auto& p = players[i];
            p.id = 1 + i;
            p.alive = true;
            p.weapon = static_cast<std::uint8_t>(rng() % 2);
            p.yaw = 6.2831853f * unit(rng);
            p.pitch = unit(rng) - 0.5f;
            p.crouched = rng() % 3 == 0;
            const auto cell = [&] { return base + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(side)); };
            p.position = at({cell(), cell() % 3, cell()}, {unit(rng), 0.0f, unit(rng)});
            // Twins: one spot, one pose, two ids.
            if (i % 9 == 8) {
                const auto id = p.id;
                p = players[i - 1];
                p.id = id;
            }
        }
        std::vector<ContactVolume> volumes;
        build_contact_volumes(volumes, players, tovek::test::test_humanoid(), defs);
        // Wide volumes, one whose reach is no number, among the others.
        ContactVolume wide = volumes[3];
        wide.player = 9'001;
        wide.radius = 20.0f + 30.0f * unit(rng);
        wide.reach_cells = static_cast<std::int64_t>(std::ceil(wide.radius));
        volumes.insert(volumes.begin() + 5, wide);
        // A radius below zero (never built, but a list may hold one) reaches
        // as far as its square does in the sphere test.
        if (layout % 3 == 1) {
            ContactVolume inverted = volumes[9];
            inverted.player = 9'003;
            inverted.radius = -5.0f;
            inverted.reach_cells = -5;
            inverted.centre = *inverted.centre.translate({4.5, 0.0, 0.0});
            volumes.push_back(inverted);
        }
        if (layout % 3 == 0) {
            ContactVolume unmeasured = volumes[7];
            unmeasured.player = 9'002;
            unmeasured.radius = std::nanf("");
            unmeasured.reach_cells = std::int64_t{1} << 62;
            volumes.push_back(unmeasured);
        }
        ContactVolumeIndex index;
        index.build(volumes);
        for (int move = 0; move < 150; ++move) {
            const float radius = move % 10 == 0 ? 0.9f + 1.5f * unit(rng) : 0.05f + 0.3f * unit(rng);
            // Now and then beside the body that lends its boxes to others.
            const ContactVolume& aim = move % 8 == 7 ? volumes[9] : volumes[rng() % volumes.size()];
            // Starts about a body, often inside one; or a few cells off,
            // thrown at it.
            const world::Vec3d off{3.0 * unit(rng) - 1.5, 3.0 * unit(rng) - 1.5, 3.0 * unit(rng) - 1.5};
            const bool thrown = move % 3 == 2;
            const auto start = thrown ? aim.centre.translate({off[0] / 3.0 - 2.5, off[1] / 3.0, off[2] / 3.0})
                                      : aim.centre.translate(off);
            ASSERT_TRUE(start.has_value());
            const float speed = move % 3 == 0 ? 0.0f : 0.5f;
            sim::Vec3f d{speed * (2.0f * unit(rng) - 1.0f), speed * (2.0f * unit(rng) - 1.0f),
                         speed * (2.0f * unit(rng) - 1.0f)};
            if (thrown) d = {5.0f, 0.4f * unit(rng) - 0.2f, 0.4f * unit(rng) - 0.2f};
            const auto end = start->translate({d[0], d[1], d[2]});
            ASSERT_TRUE(end.has_value());
            world::Position low, high;
            if (move % 2 == 0) {
                const auto box = sim::projectile_sweep_bounds(*start, d, {radius, radius, radius}, {}, {});
                ASSERT_TRUE(box.has_value());
                low = box->first;
                high = box->second;
            } else {
                for (int a = 0; a < 3; ++a) {
                    low.cell[a] = std::min(start->cell[a], end->cell[a]);
                    high.cell[a] = std::max(start->cell[a], end->cell[a]);
                }
            }
            index.near_box(volumes, low, high, radius, near);
            ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
            ASSERT_TRUE(std::adjacent_find(near.begin(), near.end()) == near.end());
            for (std::size_t k = 0; k < volumes.size(); ++k) {
                if (!sphere_reaches(volumes[k], *start, d, radius)) continue;
                ++reached;
                EXPECT_TRUE(std::binary_search(near.begin(), near.end(), static_cast<std::uint32_t>(k)))
                    << layout << " " << move << " " << k;
            }
            kept += near.size();
            const std::uint64_t owner = move % 4 == 0 ? aim.player : 0;
            const BodyHit full = every_contact(volumes, owner, *start, d, radius);
            const BodyHit indexed = projectile_body_hits(volumes, near, owner, *start, d, radius);
            const BodyHit whole = projectile_body_hits(volumes, owner, *start, d, radius);
            ASSERT_EQ(full.hit, indexed.hit) << layout << " " << move;
            ASSERT_EQ(full.hit, whole.hit) << layout << " " << move;
            if (full.hit) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(full.t), std::bit_cast<std::uint32_t>(indexed.t))
                    << layout << " " << move;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(full.t), std::bit_cast<std::uint32_t>(whole.t))
                    << layout << " " << move;
                ++hits;
                at_start += full.t == 0.0f ? 1 : 0;
            }
        }
        grids_spread += spread ? 1 : 0;
    }
    // The layouts reach what they are for: hits at the start and later,
    // bodies kept for most moves, and far fewer than the whole list.
    EXPECT_GT(hits, 4'000u);
    EXPECT_GT(at_start, 2'000u);
    EXPECT_GT(hits - at_start, 1'000u);
    EXPECT_GT(reached, 100'000u);
    EXPECT_GE(grids_spread, 10u);
    EXPECT_LT(kept, reached * 3);
}

// A fast grenade meets a body six cells on among bodies far to the sides:
// the step reports the time the body test gives for the whole tick's move.
TEST(ThrownProjectile, AFastGrenadeMeetsTheBodyItsTickReachesAmongFarOnes) {
    const auto w = open_world();
    std::vector<world::Position> feet;
    for (std::int64_t z = -12; z <= 12; z += 4) feet.push_back(at({-12, 1, z}, {0.5f, 0.0f, 0.5f}));
    feet.push_back(at({0, 1, 8}, {0.5f, 0.0f, 0.5f}));
    for (std::int64_t z = -12; z <= 12; z += 4) feet.push_back(at({12, 1, z}, {0.5f, 0.0f, 0.5f}));
    const auto volumes = players_at(feet);
    const world::Position start = at({0, 2, 2});
    world::Position p = start;
    sim::Vec3f v{0.0f, 0.0f, 400.0f};
    const auto e = step_thrown_projectile(p, v, w, motion(), {0, 0, 0}, volumes, 0);
    const BodyHit direct = projectile_body_hits(volumes, 0, start, {0.0f, 0.0f, 400.0f * sim::kTickSeconds}, 0.1f);
    ASSERT_TRUE(direct.hit);
    EXPECT_EQ(e.kind, sim::ContactKind::Body);
    EXPECT_FLOAT_EQ(e.time, direct.t);
}

// Water flowing at 100 cells per second carries a grenade thrown at
// rest into the player standing a cell downstream; its tick's box, formed
// from the grenade's own velocity, reaches no further than the grenade.
TEST(ThrownProjectile, FlowingWaterCarriesAGrenadeIntoABodyDownstream) {
    auto w = open_world();
    for (std::int64_t x = -16; x < 16; ++x)
        for (std::int64_t z = -16; z < 16; ++z) sim::test::put_water(w, x, z, 0, 12 * 256, 100 * 256, 0);
    const std::array feet{at({2, 1, 0}, {0.2f, 0.0f, 0.5f})};
    const auto volumes = players_at(feet);
    defs::ProjectileMotion m = motion();
    m.water_drag = 8.0f;
    world::Position p = at({0, 2, 0}, {0.2f, 0.5f, 0.5f});
    sim::Vec3f v{0.0f, 0.0f, 0.0f};
    ProjectileStepEvent e;
    for (int tick = 0; tick < 3 && e.kind == sim::ContactKind::None; ++tick)
        e = step_thrown_projectile(p, v, w, m, {0, 0, 0}, volumes, 0);
    EXPECT_EQ(e.kind, sim::ContactKind::Body);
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
}  // namespace tovek::net::grenade_step_test
