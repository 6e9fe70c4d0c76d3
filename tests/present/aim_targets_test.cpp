/*
 * Tests what a player is aiming at, in small worlds built on the spot: the block a tool would act
 * on, and the teammate a ray picks out. The block cases keep one wall and vary the eye, the tool
 * and its range. The player cases build sample rings by hand and vary who or what stands along a
 * ray toward +z, then close the gates of aimed_player one at a time. The last test sweeps rays
 * past posed bodies and holds the pick to the answer of sim::ray_hit_model.
 */
#include "present/aim_targets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include "sim/hit_volumes.hpp"
#include "support/test_humanoid.hpp"

namespace tovek::present::aim_targets_test {
namespace {

// One page: a wall across z = 8 and, optionally, a water column.
world::World page_world() {
    auto w = world::World::create({{0, 0, 0}, {16, 32, 16}});
    // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(w);
    return std::move(*w);
}

// Fills the full width and height of the page at z = 8, so no ray along z gets around it. The
// return type must stay void for ASSERT_TRUE to compile.
void wall(world::World& w) {
    for (std::int64_t x = 0; x < 16; ++x)
        for (std::int64_t y = 0; y < 32; ++y) ASSERT_TRUE(w.set_voxel({x, y, 8}, 0x808080 | world::kSolidBit));
}

// Fills a single column, one cell wide in x and z. The tests count on it reaching above their
// rays, which run at heights 10.5 and 12.
void water(world::World& w, std::uint64_t x, std::uint64_t z, std::uint8_t opacity) {
    world::WaterRegion r;
    r.x0 = x, r.z0 = z, r.x1 = x + 1, r.z1 = z + 1;
    r.bottom = 0;
    r.top = 20 * 256;
    r.style.opacity = opacity;
    ASSERT_TRUE(w.replace_water_column(x, z, std::span(&r, 1)));
}

// World coordinates, measured from the default position. The result is dereferenced unchecked, so
// callers must pass coordinates that translate accepts.
world::Position at(double x, double y, double z) {
    return *world::Position{}.translate({x, y, z});
}

// The place in the list is the number used as selected_weapon: 0 melee, 1 build, 2 hitscan. All
// three share one range, so differing results come from the mechanism alone.
std::vector<defs::WeaponDef> tools(std::uint16_t range) {
    defs::WeaponDef spade;
    spade.mechanism = defs::WeaponMechanism::Melee;
    spade.range = range;
    defs::WeaponDef block = spade;
    block.mechanism = defs::WeaponMechanism::Build;
    defs::WeaponDef rifle = spade;
    rifle.mechanism = defs::WeaponMechanism::Hitscan;
    return {spade, block, rifle};
}

TEST(AimedBlock, BuildNeedsAKnownFaceWithDryAirInFrontMeleeTakesTheHitCell) {
    world::World w = page_world();
    wall(w);
    // Stands in the cell directly before the wall, in column x = 3 only; rays at x = 5.5 stay dry.
    water(w, 3, 7, 255);
    const auto weapons = tools(10);
    // The wall's near face is at z = 8. An eye at z = 1.5 is 6.5 away and fails although the
    // tool's range is 10, while one at 2.5 is 5.5 away and succeeds. An eye inside the wall has a
    // hit cell but no face it came through, which is enough for melee and not for building.
    struct Case {
        const char* what;
        std::uint8_t weapon;
        world::Position eye;
        std::optional<world::Cell3> target;
    } cases[] = {
        {"build onto dry air", 1, at(5.5, 10.5, 4.5), world::Cell3{5, 10, 8}},
        {"build onto water", 1, at(3.5, 10.5, 4.5), std::nullopt},
        {"melee at the water", 0, at(3.5, 10.5, 4.5), world::Cell3{3, 10, 8}},
        {"build from inside the wall", 1, at(5.5, 10.5, 8.5), std::nullopt},
        {"melee from inside the wall", 0, at(5.5, 10.5, 8.5), world::Cell3{5, 10, 8}},
        {"range 10 stops at 6", 1, at(5.5, 10.5, 1.5), std::nullopt},
        {"within 6", 1, at(5.5, 10.5, 2.5), world::Cell3{5, 10, 8}},
        {"a ranged weapon", 2, at(5.5, 10.5, 4.5), std::nullopt},
    };
    for (const Case& c : cases) {
        // The view direction keeps its default, which the expected hits show to run toward +z.
        const BlockAim aim{.playing_own = true, .alive = true, .selected_weapon = c.weapon, .eye = c.eye};
        EXPECT_EQ(aimed_block_target(&w, weapons, aim), c.target) << c.what;
    }
    const BlockAim near{.playing_own = true, .alive = true, .selected_weapon = 1, .eye = at(5.5, 10.5, 4.5)};
    // The wall is 3.5 away, so a range of 3 falls short: the tool's own range counts when it is
    // below 6.
    EXPECT_FALSE(aimed_block_target(&w, tools(3), near)) << "range 3";
    BlockAim dead = near;
    dead.alive = false;
    EXPECT_FALSE(aimed_block_target(&w, weapons, dead));
    // A missing world gives no target, even with an aim that otherwise succeeds.
    EXPECT_FALSE(aimed_block_target(nullptr, weapons, near));
}

// A ring with a single sample, so its pose does not depend on blending between two. The id is set
// on the slot and in the record, and the position is that of the feet, at height 10.
net::PlayerSampleRing standing(std::uint64_t id, std::uint8_t team, double z, bool alive = true) {
    net::PlayerSampleRing slot;
    slot.used = true;
    slot.player = id;
    slot.count = 1;
    net::PlayerSample& s = slot.samples[0];
    s.present = true;
    s.record.id = id;
    s.record.team = team;
    s.record.alive = alive ? 1 : 0;
    s.record.position = at(8.5, 10.0, z);
    return slot;
}

TEST(AimedPlayer, TheNearestTeammateUnlessAnEnemyTerrainOrDenseMediaIsInFront) {
    world::World open = page_world();
    const defs::HumanoidDef h = tovek::test::test_humanoid();
    // Starts two units above the players' feet and runs along the line they stand on. The last two
    // values are the viewer's id and team, matching self and the teammates below.
    const PickRay ray{at(8.5, 12.0, 1.5), {0, 0, 1}, 100.0f, 1, 0};
    const VisibilityContext clear{&open, std::nullopt, {}, {}};
    const net::PlayerSampleRing mate = standing(2, 0, 12.5), nearer_mate = standing(3, 0, 10.5),
                          enemy = standing(4, 1, 6.5), dead_enemy = standing(5, 1, 6.5, false),
                          self = standing(1, 0, 4.5);
    // The two orders of the same teammates show that distance decides, not the place in the list.
    // A living enemy in front hides the teammate behind it, while a dead one and the viewer's own
    // body are passed over.
    struct Case {
        const char* what;
        std::vector<net::PlayerSampleRing> players;
        std::optional<std::uint64_t> picked;
    } cases[] = {
        {"one teammate", {mate}, 2},
        {"the nearer of two teammates", {mate, nearer_mate}, 3},
        {"the nearer listed last", {nearer_mate, mate}, 3},
        {"an enemy in front", {mate, enemy}, std::nullopt},
        {"a dead enemy in front", {mate, dead_enemy}, 2},
        {"the viewer itself", {self, mate}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pick_entity_along_ray(h, ray, c.players, 0.0, clear), c.picked) << c.what;
    }
    PickRay short_ray = ray;
    // From z = 1.5 this reaches only z = 6.5, well short of the teammate at 12.5.
    short_ray.max_distance = 5.0f;
    EXPECT_FALSE(pick_entity_along_ray(h, short_ray, std::vector{mate}, 0.0, clear));

    world::World walled = page_world();
    wall(walled);
    // The wall at z = 8 stands between the eye at 1.5 and the teammate at 12.5.
    EXPECT_FALSE(pick_entity_along_ray(h, ray, std::vector{mate}, 0.0, {&walled, std::nullopt, {}, {}}));

    // One cell of water on the way: opacity 253 passes ln 100, 250 does not.
    for (const auto& [opacity, seen] : {std::pair{std::uint8_t{250}, true}, std::pair{std::uint8_t{253}, false}}) {
        world::World wet = page_world();
        water(wet, 8, 4, opacity);
        EXPECT_EQ(pick_entity_along_ray(h, ray, std::vector{mate}, 0.0, {&wet, std::nullopt, {}, {}}).has_value(),
                  seen)
            << int(opacity);
    }
}

TEST(AimedPlayer, GatesAndRange) {
    world::World open = page_world();
    const defs::HumanoidDef h = tovek::test::test_humanoid();
    const std::vector<net::PlayerSampleRing> players{standing(2, 0, 12.5)};
    const VisibilityContext clear{&open, std::nullopt, {}, {}};
    // The first four flags must be true and the last two false for a pick to be possible.
    const AimedPlayerGate open_gate{true, true, true, true, false, false};
    auto ask = [&](const AimedPlayerGate& g, float max, std::optional<float> weather) {
        return aimed_player(g, &h, 1, 0, at(8.5, 12.0, 1.5), {0, 0, 1}, max, weather, 100.0f, players, 0.0, clear);
    };
    EXPECT_EQ(ask(open_gate, 50.0f, std::nullopt), 2u);
    EXPECT_EQ(ask(open_gate, std::nanf(""), std::nullopt), 2u);  // a NaN maximum leaves the visibility
    // The player stands about 11 units away, so a maximum of 5 ends the ray too early.
    EXPECT_FALSE(ask(open_gate, 5.0f, std::nullopt));
    EXPECT_FALSE(ask(open_gate, 50.0f, 5.0f));  // fog closer than the player
    // Each pass flips one flag in a fresh copy, so every gate is shown to block by itself. Passes
    // 0 to 3 take away a needed condition; 4 and 5 switch on something that covers the view.
    for (int k = 0; k < 6; ++k) {
        AimedPlayerGate g = open_gate;
        bool* flags[] = {&g.playing, &g.game_screen, &g.cursor_captured_or_replay, &g.viewed_body_alive,
                         &g.scoreboard_held, &g.full_map_visible};
        *flags[k] = !*flags[k];
        EXPECT_FALSE(ask(g, 50.0f, std::nullopt)) << k;
    }
}

// Rays grazing the point of a teammate's posed hit model farthest from its
// feet, square to the line from the feet, from just inside to just outside:
// the pick finds it exactly when the body's own hit model, posed and tested
// on its own, is met. A pick that bounded the body too tightly would skip
// the rays that meet it there.
TEST(AimedPlayer, ARayGrazingTheBodysFarthestPointFindsWhatItsOwnHitModelMeets) {
    world::World open = page_world();
    const defs::HumanoidDef h = tovek::test::test_humanoid();
    const VisibilityContext clear{&open, std::nullopt, {}, {}};
    // Three yaws, three pitches and two stances make 18 poses; with 41 rays each that is 738 rays,
    // split between these two counters.
    int met = 0, missed = 0;
    for (const float yaw : {0.0f, 0.8f, 2.4f}) {
        for (const float pitch : {0.0f, 1.2f, -1.5f}) {
            for (const bool crouched : {false, true}) {
                net::PlayerSampleRing mate = standing(2, 0, 12.5);
                // A reference into the ring, so the pose set here is the one the pick will see.
                // The same values go into body below; if the two differed, the comparison would
                // mean nothing.
                auto& record = mate.samples[0].record;
                record.yaw = yaw;
                record.pitch = pitch;
                record.crouched = crouched;
                sim::BodyPose body;
                body.body.position = record.position;
                body.body.crouched = crouched;
                body.yaw = yaw;
                body.pitch = pitch;
                const sim::HitModel model = sim::pose_hit_model(body, h);
                // The corners, pulled a hundredth toward their box's middle.
                std::array<double, 3> far{};
                double far2 = -1.0;
                // Offsets inside a cell, as are the box origins added below. The cell itself is
                // added only when the eye is placed.
                const auto& feet = record.position.offset;
                for (const sim::PartBox& b : model.boxes) {
                    for (int i = 0; i < 8; ++i) {
                        std::array<double, 3> p{};
                        for (int a = 0; a < 3; ++a) {
                            const double lo = b.min[a], hi = b.max[a];
                            // Bit a of i chooses the low or high end on axis a: i = 5 takes high
                            // x, low y, high z. For a box from 0 to 2 the high end becomes 1.99.
                            const double c = ((i >> a) & 1 ? hi : lo) * 0.99 + (lo + hi) / 2 * 0.01;
                            const sim::Vec3f& axis = a == 0 ? b.x_axis : a == 1 ? b.y_axis : b.z_axis;
                            // Turns the corner from the box's own axes into the model's; the box
                            // origin is added afterwards.
                            for (int k = 0; k < 3; ++k) p[k] += axis[k] * c;
                        }
                        double d2 = 0.0;
                        for (int k = 0; k < 3; ++k) {
                            p[k] += b.origin[k];
                            d2 += (p[k] - feet[k]) * (p[k] - feet[k]);
                        }
                        // far2 starts at -1, so the first corner is accepted whatever its
                        // distance.
                        if (d2 > far2) far2 = d2, far = p;
                    }
                }
                const double r = std::sqrt(far2);
                const std::array<double, 3> out{(far[0] - feet[0]) / r, (far[1] - feet[1]) / r, (far[2] - feet[2]) / r};
                // Square to the line out from the feet.
                std::array<double, 3> d{out[2], 0.0, -out[0]};
                double dl = std::hypot(d[0], d[2]);
                // If the farthest point is almost straight above or below the feet, the direction
                // shrinks to nearly nothing. The x axis is then close enough to square, and dl = 1
                // avoids dividing by a tiny length.
                if (dl < 1e-3) d = {1.0, 0.0, 0.0}, dl = 1.0;
                for (double& x : d) x /= dl;
                for (int step = 0; step <= 40; ++step) {
                    // Runs from -0.1 to 0.3 along the line from the feet; step 10 passes through
                    // the point itself, up to rounding.
                    const double shift = -0.1 + 0.01 * step;
                    std::array<double, 3> eye{};
                    for (int k = 0; k < 3; ++k) {
                        // The eye sits 5 units before the grazing point, so the ray length of 20
                        // carries it well past the body.
                        eye[k] = static_cast<double>(model.cell[k]) + far[k] + out[k] * shift - 5.0 * d[k];
                    }
                    const PickRay ray{at(eye[0], eye[1], eye[2]),
                                      {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])},
                                      20.0f, 1, 0};
                    // The reference answer, computed from the same eye, direction and length as
                    // the pick, without going through the sample ring.
                    const bool hit =
                        sim::ray_hit_model(ray.eye, ray.direction, model, ray.max_distance).part != sim::BodyPart::None;
                    (hit ? met : missed) += 1;
                    EXPECT_EQ(pick_entity_along_ray(h, ray, std::vector{mate}, 0.0, clear).has_value(), hit)
                        << "yaw " << yaw << " pitch " << pitch << " crouched " << crouched << " shift " << shift;
                }
            }
        }
    }
    // The rays run from inside the body to outside it: both outcomes occur.
    EXPECT_GT(met, 50);
    // Without enough misses, a pick that always found the teammate could pass the whole sweep.
    EXPECT_GT(missed, 50);
}

}  // namespace
}  // namespace tovek::present::aim_targets_test
