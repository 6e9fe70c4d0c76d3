/*
 * Tests the limits of the weapon, body and hazard records, mostly through tables whose rows change
 * a valid fixture and state whether the result should still pass. Rows tend to come in pairs, the
 * last accepted value and one just beyond it, so a limit that moves or turns from inclusive to
 * exclusive is caught. The drag flight behind the bullet limits is tested apart, by comparing its
 * steps with integrals worked out here and by checking that a refused step leaves the state
 * untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "definition_fixtures.hpp"
#include "defs/body.hpp"
#include "defs/weapon.hpp"

namespace tovek::defs::mechanism_bounds_test {
namespace {

using namespace fixtures;

// Gives the smallest float above v, the tightest probe for an inclusive upper limit. For 0.5 that
// is 0.5 + 2^-24, about 0.50000006, a difference that a decimal literal easily misses.
float next_up(float v) { return std::nextafter(v, std::numeric_limits<float>::infinity()); }

// One change to a valid record and whether the record should still pass; what names the row in a
// failure.
template <class R>
struct Row {
    const char* what;
    std::function<void(R&)> change;
    bool valid;
};

// Each row works on its own copy of base, so rows are independent and may stand in any order. The
// check is passed in because the records are validated differently: some by a plain is_valid, some
// with a range or the owning weapon, and some by a free function.
template <class R, class Check>
void run_rows(const R& base, std::initializer_list<Row<R>> rows, Check check) {
    for (const Row<R>& row : rows) {
        R r = base;
        row.change(r);
        EXPECT_EQ(check(r), row.valid) << row.what;
    }
}

TEST(MechanismBounds, ProjectileMotion) {
    // Both tested limits are inclusive, 0.001 at the bottom for air_shelter and 0.5 at the top for
    // radius. NaN needs its own row because it compares false with everything, so a test for below
    // the minimum or above the maximum alone would let it through.
    run_rows<ProjectileMotion>(thrown_motion(),
                               {
                                   {"as given", [](auto&) {}, true},
                                   {"air shelter 0.001", [](auto& m) { m.air_shelter = 0.001f; }, true},
                                   {"air shelter 0.0009", [](auto& m) { m.air_shelter = 0.0009f; }, false},
                                   {"radius 0.5", [](auto& m) { m.radius = 0.5f; }, true},
                                   {"radius above 0.5", [](auto& m) { m.radius = next_up(0.5f); }, false},
                                   {"restitution NaN", [](auto& m) { m.restitution = NAN; }, false},
                                   {"gravity infinite", [](auto& m) { m.gravity = INFINITY; }, false},
                               },
                               [](const ProjectileMotion& m) { return m.is_valid(); });
    EXPECT_FALSE(thrown_motion().is_placed());
    ProjectileMotion m = placed_motion();
    // Minus zero compares equal to zero, so its sign bit must not stop a motion from counting as
    // placed.
    m.upward_speed = -0.0f;
    EXPECT_TRUE(m.is_placed());
}

TEST(MechanismBounds, Jetpack) {
    // The action rows take the form mod.a.b/1.fly apart: the mod. prefix, a slash with a version
    // of at least 1, then a dot and a content id, which may hold further dots. The rise limit is
    // probed to the very next float, so a limit rounded differently when stored or compared would
    // fail here.
    run_rows<JetpackDef>(*jetpack().jetpack,
                         {
                             {"as given", [](auto&) {}, true},
                             {"no slash", [](auto& j) { j.action = "mod.a.b.fly"; }, false},
                             {"no dot after slash", [](auto& j) { j.action = "mod.a.b/1"; }, false},
                             {"version 0", [](auto& j) { j.action = "mod.a.b/0.fly"; }, false},
                             {"name not a content id", [](auto& j) { j.action = "mod.a.b/1.Fly"; }, false},
                             {"dotted name", [](auto& j) { j.action = "mod.a.b/1.fly.high"; }, true},
                             {"no prefix", [](auto& j) { j.action = "a.b/1.fly"; }, false},
                             {"rise 341.01935", [](auto& j) { j.max_rise_speed = 341.01935f; }, true},
                             {"rise next float", [](auto& j) { j.max_rise_speed = next_up(341.01935f); }, false},
                             {"acceleration 20461.16", [](auto& j) { j.acceleration = 20461.16f; }, true},
                             {"acceleration 20461.2", [](auto& j) { j.acceleration = 20461.2f; }, false},
                             {"acceleration 0", [](auto& j) { j.acceleration = 0; }, false},
                             {"fuel 0", [](auto& j) { j.fuel_ticks = 0; }, false},
                             {"mount scale 4.5", [](auto& j) { j.mount.scale = 4.5f; }, false},
                         },
                         [](const JetpackDef& j) { return j.is_valid(); });
}

TEST(MechanismBounds, ChargeFrames) {
    // Builds frames from their positions alone, with the other values left neutral, so that a
    // refused row can be put down to the positions.
    const auto frames = [](std::initializer_list<float> ats) {
        std::vector<ToolFrame> out;
        for (float at : ats) out.push_back(ToolFrame{at, {}, {}, true});
        return out;
    };
    // The rows fix the rules for frames: at least two and at most eight, the first exactly at 0,
    // and each position greater than the one before. The accepted lists here all end at 1. Ticks
    // run from 1 to 3600, and an angle of 3.15 is just past pi, about 3.1416.
    run_rows<ChargeDef>(charge(),
                        {
                            {"0, 0.5, 1", [](auto&) {}, true},
                            {"0, 1", [&](auto& c) { c.frames = frames({0, 1}); }, true},
                            {"single", [&](auto& c) { c.frames = frames({0}); }, false},
                            {"eight", [&](auto& c) { c.frames = frames({0, .1f, .2f, .3f, .4f, .5f, .6f, 1}); }, true},
                            {"nine", [&](auto& c) { c.frames = frames({0, .1f, .2f, .3f, .4f, .5f, .6f, .7f, 1}); },
                             false},
                            {"first 0.001", [&](auto& c) { c.frames = frames({0.001f, 1}); }, false},
                            {"repeated at", [&](auto& c) { c.frames = frames({0, 0.5f, 0.5f, 1}); }, false},
                            {"ticks 0", [](auto& c) { c.ticks = 0; }, false},
                            {"ticks 3600", [](auto& c) { c.ticks = 3600; }, true},
                            {"ticks 3601", [](auto& c) { c.ticks = 3601; }, false},
                            {"angles past pi", [](auto& c) { c.frames[1].angles[2] = 3.15f; }, false},
                        },
                        [](const ChargeDef& c) { return c.is_valid(); });
}

TEST(MechanismBounds, Stencil) {
    using Cells = std::vector<CellOffset>;
    struct Case {
        Cells cells;
        std::uint16_t range;
        bool valid;
    };
    Cells too_many;
    // The cells form an unbroken line along x, from 0 to 255, so the count is the rule in question
    // and not a gap.
    for (int i = 0; i < 256; ++i) too_many.push_back({i, 0, 0});
    Cells most = too_many;
    // Dropping the last cell leaves 255, the largest accepted count, with the farthest cell at
    // 254.
    most.pop_back();
    // The first cell must be the origin, no cell may repeat, and cells must join by a face: (1, 1,
    // 0) next to the origin touches it along an edge and is refused, but passes once (1, 0, 0)
    // lies between. With range 1 a line may reach 2 cells out and not 3. INT32_MIN has no positive
    // counterpart in 32 bits, so a distance taken from it there would overflow.
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1, true},
        {{{0, 0, 0}, {1, 1, 0}}, 5, false},
        {{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 5, false},
        {{{1, 0, 0}, {0, 0, 0}}, 5, false},
        {{}, 5, false},
        {most, 128, true},
        {too_many, 128, false},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 1, false},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1, true},
        {{{0, 0, 0}, {INT32_MIN, 0, 0}}, 65535, false},
        {{{0, 0, 0}, {0, 0, -1}, {0, 0, -2}}, 1, true},
    };
    for (const Case& c : cases) {
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((BuildStencilDef{c.cells, StencilRotation::Fixed}.is_valid(c.range, WeaponMechanism::Build)),
                  c.valid)
            << c.cells.size() << " cells, range " << c.range;
    }
    // The stencil is judged together with the weapon's mechanism, and one on a melee weapon is
    // refused.
    EXPECT_FALSE((BuildStencilDef{{{0, 0, 0}}, {}}.is_valid(5, WeaponMechanism::Melee)));
}

TEST(MechanismBounds, ReconAndSupply) {
    // The report lifetime may go up to 2147483647, the largest signed 32-bit value, although the
    // row after it is still a valid unsigned number. A scan radius of 1e19 is finite and yet
    // refused, so finiteness alone is not the rule. The thrown motion passes its own check but is
    // not placed, which a station requires.
    run_rows<ReconStationDef>(*recon_station().recon,
                              {
                                  {"as given", [](auto&) {}, true},
                                  {"report 2147483647", [](auto& r) { r.report_lifetime_ticks = 2147483647u; }, true},
                                  {"report 2147483648", [](auto& r) { r.report_lifetime_ticks = 2147483648u; }, false},
                                  {"reach 512", [](auto& r) { r.reach = 512; }, true},
                                  {"reach above 512", [](auto& r) { r.reach = next_up(512); }, false},
                                  {"reach 0.0005", [](auto& r) { r.reach = 0.0005f; }, true},
                                  {"reach 0.0004", [](auto& r) { r.reach = 0.0004f; }, false},
                                  {"scan radius huge", [](auto& r) { r.scan_radius = 1e19f; }, false},
                                  {"thrown motion", [](auto& r) { r.motion = thrown_motion(); }, false},
                              },
                              [](const ReconStationDef& r) { return r.is_valid(); });
    // An absent lifetime is accepted while a lifetime of 0 is not, so code that reads this field
    // must keep the two apart.
    run_rows<MedicalSupplyDef>(*supply_crate().supply,
                               {
                                   {"as given", [](auto&) {}, true},
                                   {"lifetime 0", [](auto& s) { s.lifetime_ticks = 0; }, false},
                                   {"lifetime absent", [](auto& s) { s.lifetime_ticks.reset(); }, true},
                                   {"use radius 0", [](auto& s) { s.use_radius = 0; }, false},
                               },
                               [](const MedicalSupplyDef& s) { return s.is_valid(); });
}

TEST(MechanismBounds, BulletFlightTicks) {
    // With penetration the flight time is range / stop speed: over one cell,
    // 60 / 0.00091556 s gives 65534 ticks and 60 / 0.00091555 gives 65535.
    BulletFlight f = flight();
    // Ticks round up. 60 / 0.00091556 is about 65533.7 and becomes 65534, which is accepted; the
    // smaller speed below gives about 65534.4 and so 65535, which is refused.
    f.penetration->stop_speed = 0.00091556f;
    EXPECT_TRUE(f.is_valid(1));
    f.penetration->stop_speed = 0.00091555f;
    EXPECT_FALSE(f.is_valid(1));

    // These rows are checked over a range of 128, unlike the single cell above. The penetration
    // part is optional, and its depth and stop speed count when it is present.
    run_rows<BulletFlight>(flight(),
                           {
                               {"as given", [](auto&) {}, true},
                               {"no penetration", [](auto& f) { f.penetration.reset(); }, true},
                               {"speed 31", [](auto& f) { f.speed = 31; }, false},
                               {"negative zero drag", [](auto& f) { f.air_drag = -0.0f; }, true},
                               {"negative drag", [](auto& f) { f.air_drag = -0.001f; }, false},
                               {"zero range 513", [](auto& f) { f.zero_range = 513; }, false},
                               {"stop above speed", [](auto& f) { f.penetration->stop_speed = 801; }, false},
                               {"depth 0", [](auto& f) { f.penetration->depth = 0; }, false},
                               {"near pass 8.5", [](auto& f) { f.near_pass = 8.5f; }, false},
                               // Drag so strong the bullet never arrives in time.
                               {"drag 32 no penetration",
                                [](auto& f) {
                                    // Without penetration no stop speed bounds the flight time, so
                                    // the drag model itself must refuse. Drag 32 over 128 makes
                                    // the slowness grow by e^4096, far beyond what a double can
                                    // hold.
                                    f.penetration.reset();
                                    f.air_drag = 32;
                                },
                                false},
                           },
                           [](const BulletFlight& f) { return f.is_valid(128); });
    // A range of 0 is refused even for a flight that is otherwise valid.
    EXPECT_FALSE(flight().is_valid(0));
}

TEST(MechanismBounds, FlightModel) {
    // The four values are slowness, elapsed time, the integral of the squared slowness and the
    // drop integral. Slowness is time per distance, so a speed of 800 is 1/800 and a distance of
    // 100 takes 100/800 = 0.125.
    DragFlight s{1.0 / 800, 0, 0, 0};
    ASSERT_TRUE(s.advance(100, 0));
    EXPECT_DOUBLE_EQ(s.elapsed_time, 0.125);
    EXPECT_DOUBLE_EQ(s.slowness, 1.0 / 800);
    // Without drag the drop per unit of gravity is t^2 / 2.
    EXPECT_DOUBLE_EQ(s.drop_integral, 0.125 * 0.125 / 2);
    // With drag the series and the exact form meet near a = 0.0001.
    DragFlight below{1.0 / 800, 0, 0, 0};
    DragFlight above = below;
    // With a distance of 1 the drag itself is the product a, so the two calls fall just either
    // side of 0.0001.
    ASSERT_TRUE(below.advance(1, 0.0000999f));
    ASSERT_TRUE(above.advance(1, 0.0001001f));
    // The true times differ by about 1.25e-10, which is 1/800 times half the gap of 2e-7 between
    // the products. The tolerance leaves room for that but not for a visible jump where the forms
    // switch.
    EXPECT_NEAR(below.elapsed_time, above.elapsed_time, 1e-9);
    // Without drag from slowness 0.00125 over 100: the time, the squared
    // integral and its double integral exactly; y = 1 grows the slowness by e.
    DragFlight plain{0.00125, 0, 0, 0};
    ASSERT_TRUE(plain.advance(100, 0));
    // The values follow by hand: 0.00125 * 100 = 0.125, then 0.00125^2 * 100 = 0.00015625, then
    // 0.00125^2 * 100^2 / 2 = 0.0078125. The comparison is exact, so a reordered calculation that
    // rounds differently fails.
    EXPECT_EQ(plain, (DragFlight{0.00125, 0.125, 0.00015625, 0.0078125}));
    DragFlight halves{0.00125, 0, 0, 0};
    // Two steps of 50 must equal one of 100. The first leaves a drop integral of 0.001953125; the
    // second adds the same again plus 50 times the squared integral so far, 0.000078125 * 50 =
    // 0.00390625, which makes 0.0078125. Leaving out that carried term would lose half the drop.
    ASSERT_TRUE(halves.advance(50, 0));
    ASSERT_TRUE(halves.advance(50, 0));
    EXPECT_EQ(halves, plain);
    // 2^-10 over 1,024 makes y exactly 1.
    DragFlight e{0.001, 0, 0, 0};
    // With y = 1 the slowness becomes 0.001 * e, and the time is 0.001 * (e - 1) / k, where
    // dividing by k = 2^-10 multiplies by 1024.
    ASSERT_TRUE(e.advance(1024, 0.0009765625f));
    EXPECT_DOUBLE_EQ(e.slowness, 0.002718281828459045);
    EXPECT_DOUBLE_EQ(e.elapsed_time, 1.718281828459045 * 1.024);
    // s already holds the step of 100, so the comparison below shows that a refused step keeps
    // earlier progress. The second refusal comes from 1e308 * 30, which overflows to infinity.
    const DragFlight before = s;
    EXPECT_FALSE(s.advance(-1, 0));
    EXPECT_FALSE(s.advance(1e308, 30));
    EXPECT_EQ(s, before);
}

// The four values of a flight after one step, from the integrals over the
// step worked out in long double: the slowness grows as e^(k x), so the time
// is the integral of s e^(k x), the squared integral that of s^2 e^(2 k x), and
// the drop integral adds u a and the double integral of s^2 e^(2 k x).
DragFlight exact_step(const DragFlight& f, double a, double k) {
    using L = long double;
    const L s = f.slowness;
    const L y = L(k) * L(a);
    const L s2 = s * s;
    // The general formulas divide by k, so zero drag needs its own branch, in which the slowness
    // is constant and the integrals are plain powers of a.
    if (k == 0) {
        return {f.slowness, double(L(f.elapsed_time) + s * a), double(L(f.slowness_squared) + s2 * a),
                double(L(f.drop_integral) + L(f.slowness_squared) * a + s2 * a * a / 2)};
    }
    // expm1 gives e^y - 1 directly. For y near 8e-5, taking 1 away from exp(y) would cancel about
    // four digits.
    const L e1 = std::expm1(y);
    const L e2 = std::expm1(2 * y);
    // The double integral of s^2 e^(2 k x) is s^2 (e^(2y) - 1 - 2y) / (4 k^2). For small y the
    // bracket is close to 2y^2, which gives s^2 a^2 / 2, the value of the branch without drag. Its
    // subtraction cancels digits at small y, and a long double wider than double has them to
    // spare.
    return {double(s * std::exp(y)), double(L(f.elapsed_time) + s * e1 / k),
            double(L(f.slowness_squared) + s2 * e2 / (2 * L(k))),
            double(L(f.drop_integral) + L(f.slowness_squared) * a + s2 * (e2 - 2 * y) / (4 * L(k) * L(k)))};
}

TEST(MechanismBounds, DragFlightFollowsTheExactIntegrals) {
    // Rows on both sides of the switch to the closed forms (y = k a = 0.0001),
    // from a fresh flight and from one already under way (the drop integral
    // takes the squared integral from before the step).
    const struct {
        DragFlight from;
        double distance;
        double drag;
    } rows[] = {
        {{0.001, 0, 0, 0}, 900, 1e-7},             // y = 9e-5: series
        {{0.002, 0.5, 3e-4, 0.01}, 500, 1.6e-7},   // y = 8e-5: series
        {{0.001, 0, 0, 0}, 1000, 1e-7},            // y = 1e-4: closed forms
        {{0.001, 0.25, 2e-4, 0.003}, 250, 0.002},  // y = 0.5
        {{0.0005, 0, 0, 0}, 1500, 0.002},          // y = 3
        {{0.003, 1, 0.01, 0.5}, 40, 0},            // no drag
    };
    for (const auto& r : rows) {
        DragFlight f = r.from;
        ASSERT_TRUE(f.advance(r.distance, r.drag)) << r.distance << " " << r.drag;
        // The reference starts from r.from, not from f, which the step has already changed.
        const DragFlight want = exact_step(r.from, r.distance, r.drag);
        const double fields[][2] = {{f.slowness, want.slowness},
                                    {f.elapsed_time, want.elapsed_time},
                                    {f.slowness_squared, want.slowness_squared},
                                    {f.drop_integral, want.drop_integral}};
        for (const auto& [got, expected] : fields) {
            // The tolerance is relative, 1e-14 of the expected value, because the fields differ in
            // size by orders of magnitude. An expected time of 0.9 may be off by 9e-15, some
            // dozens of rounding steps of a double.
            EXPECT_NEAR(got, expected, std::abs(expected) * 1e-14) << r.distance << " " << r.drag;
        }
    }
}

TEST(MechanismBounds, DragFlightRefusesOutsideItsDomain) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A flight in a valid state, so that the rows using it are refused for their distance or drag;
    // the other rows start from a bad state with a harmless step.
    const DragFlight fresh{0.001, 0, 0, 0};
    const struct {
        DragFlight from;
        double distance;
        double drag;
    } rows[] = {
        {fresh, -1, 0},      {fresh, inf, 0},     {fresh, nan, 0},     {fresh, 1, -1},
        {fresh, 1, inf},     {fresh, 1, nan},     {{0, 0, 0, 0}, 1, 0}, {{-0.001, 0, 0, 0}, 1, 0},
        {{inf, 0, 0, 0}, 1, 0}, {{0.001, -1, 0, 0}, 1, 0}, {{0.001, 0, -1, 0}, 1, 0}, {{0.001, 0, 0, -1}, 1, 0},
        {{0.001, nan, 0, 0}, 1, 0}, {{0.001, 0, inf, 0}, 1, 0}, {{0.001, 0, 0, nan}, 1, 0},
        {fresh, 1e6, 1},     // e^(10^6) overflows the slowness
        {{1e300, 0, 0, 0}, 1e10, 0},  // the time overflows without drag
    };
    for (const auto& r : rows) {
        DragFlight f = r.from;
        EXPECT_FALSE(f.advance(r.distance, r.drag)) << r.from.slowness << " " << r.distance << " " << r.drag;
        // Compares bytes, because a NaN in a row's starting state is not equal to itself and ==
        // would report a change that never happened. This relies on DragFlight holding its four
        // doubles without padding.
        EXPECT_EQ(std::memcmp(&f, &r.from, sizeof f), 0) << "changed";
    }
    // Negative zero counts as zero.
    DragFlight z{0.001, -0.0, -0.0, -0.0};
    // A step of zero length is allowed too: each check must compare values and not look at the
    // sign bit.
    EXPECT_TRUE(z.advance(-0.0, -0.0));
}

TEST(MechanismBounds, MovementAirSeconds) {
    // Floats of this size are 8 apart, so the value after 71582784 is 71582792, and no float lies
    // between the accepted and the refused row. Minus zero passes as zero.
    run_rows<Movement>(first_of<MovementDef>().motion,
                       {
                           {"as given", [](auto&) {}, true},
                           {"zero", [](auto& m) { m.air_seconds = 0; }, true},
                           {"negative zero", [](auto& m) { m.air_seconds = -0.0f; }, true},
                           {"negative", [](auto& m) { m.air_seconds = -1; }, false},
                           {"largest", [](auto& m) { m.air_seconds = 71582784.0f; }, true},
                           {"next above", [](auto& m) { m.air_seconds = next_up(71582784.0f); }, false},
                           {"infinite", [](auto& m) { m.air_seconds = INFINITY; }, false},
                       },
                       [](const Movement& m) { return m.is_valid(); });
}

TEST(MechanismBounds, Humanoid) {
    // The foot has to stay strictly below the leg height of 0.6: equal is refused and the next
    // float towards zero is accepted. A box whose max equals its min on one axis has no volume and
    // is refused.
    run_rows<HumanoidDef>(first_of<HumanoidDef>(),
                          {
                              {"as given", [](auto&) {}, true},
                              {"foot equal to leg height", [](auto& h) { h.foot_height[1] = 0.6f; }, false},
                              {"foot slightly less", [](auto& h) { h.foot_height[1] = std::nextafter(0.6f, 0.0f); }, true},
                              {"foot 0.04", [](auto& h) { h.foot_height[0] = 0.04f; }, false},
                              {"empty box", [](auto& h) { h.arms[1].max[2] = h.arms[1].min[2]; }, false},
                          },
                          [](const HumanoidDef& h) { return h.is_valid(); });
}

TEST(MechanismBounds, ShieldAndReticle) {
    // Each bound is finite by itself, but the width is 6e38 and a float ends near 3.4e38, so the
    // difference becomes infinite. The bounds set below are 3e38 apart and fit.
    ShieldDef s{HitBox{{-3e38f, 0, 0}, {3e38f, 1, 1}}};
    EXPECT_FALSE(s.is_valid());  // the width overflows a float
    s.bounds.max[0] = 2e38f;
    s.bounds.min[0] = -1e38f;
    EXPECT_TRUE(s.is_valid());
    // The same numbers are refused for a dot and accepted for a cross, so the shape decides which
    // of them are allowed. A change of shape therefore needs a new check of the whole record.
    ReticleDef dot{ReticleShape::Dot, 4, 1, 0, {}, 0, true};
    EXPECT_FALSE(dot.is_valid());
    dot.shape = ReticleShape::Cross;
    EXPECT_TRUE(dot.is_valid());
}

TEST(MechanismBounds, Emplacement) {
    // Kept as a whole weapon because the check at the end of the table takes the emplacement
    // together with the weapon that owns it; the lambda refers to this variable.
    const WeaponDef turret = emplacement();
    // 1e-45f becomes the smallest positive float. It is greater than zero, but half of it rounds
    // to 0, so a plain test for a positive value is not enough. 1.5707964f is the float nearest to
    // half pi. The gun offset of 2^63 is one more than a signed 64-bit integer can hold.
    run_rows<EmplacementDef>(*turret.emplacement,
                             {
                                 {"as given", [](auto&) {}, true},
                                 {"sight 360", [](auto& e) { e.sight_angle = 360; }, true},
                                 {"sight past 360", [](auto& e) { e.sight_angle = next_up(360); }, false},
                                 {"sight too small to halve", [](auto& e) { e.sight_angle = 1e-45f; }, false},
                                 {"turn rate too small to step", [](auto& e) { e.turn_rate = 1e-45f; }, false},
                                 {"pitch limit half pi", [](auto& e) { e.pitch_limit = 1.5707964f; }, true},
                                 {"pitch limit past half pi", [](auto& e) { e.pitch_limit = next_up(1.5707964f); },
                                  false},
                                 {"muzzle behind", [](auto& e) { e.muzzle[2] = 0; }, false},
                                 {"gun offset 2^63", [](auto& e) { e.gun_offset[0] = 9223372036854775808.0f; }, false},
                                 {"shot range 513", [](auto& e) { e.shot.range = 513; }, false},
                                 {"shot pellets 17", [](auto& e) { e.shot.pellets = 17; }, false},
                                 {"rounds 0", [](auto& e) { e.rounds = 0; }, false},
                             },
                             [&](const EmplacementDef& e) { return e.is_valid(turret); });
}

TEST(MechanismBounds, HazardProfiles) {
    // Most rows depend on values in tornado() that are not repeated here, such as the radii and
    // timers, so editing that fixture can move a row across its limit. Strength is a range and may
    // not run backwards.
    run_rows<TornadoProfile>(tornado(),
                             {
                                 {"as given", [](auto&) {}, true},
                                 {"size 65791", [](auto& t) { t.audio_range = 65791; }, true},
                                 {"size past 65791", [](auto& t) { t.audio_range = 65792; }, false},
                                 {"sway to the edge", [](auto& t) { t.sway = 10; }, true},
                                 {"sway past the edge", [](auto& t) { t.sway = 10.01f; }, false},
                                 {"strength reversed", [](auto& t) { t.strength = {0.9f, 0.8f}; }, false},
                                 {"terrain damage 63", [](auto& t) { t.terrain_damage = 63; }, true},
                                 {"terrain damage 64", [](auto& t) { t.terrain_damage = 64; }, false},
                                 {"timers at the limit",
                                  [](auto& t) {
                                      // The two timers add up to 1073741822, which is accepted.
                                      // The next case makes it 1073741823, the same number at
                                      // which the interval's max is refused.
                                      t.grow_seconds = 1;
                                      t.decay_seconds = 1073741821;
                                  },
                                  true},
                                 {"timers past the limit",
                                  [](auto& t) {
                                      t.grow_seconds = 1;
                                      t.decay_seconds = 1073741822;
                                  },
                                  false},
                                 {"interval max past the limit", [](auto& t) { t.interval_seconds.max = 1073741823; },
                                  false},
                                 {"peak above cap", [](auto& t) { t.tangential = 0; t.inflow = 0; t.updraft = 182; },
                                  false},
                                 {"tilt beyond radius", [](auto& t) { t.tilt = 21; }, false},
                                 {"debris drag 0", [](auto& t) { t.debris->air_drag = 0; }, false},
                                 {"debris restitution 0.9", [](auto& t) { t.debris->restitution = 0.9f; }, true},
                                 {"debris restitution 0.91", [](auto& t) { t.debris->restitution = 0.91f; }, false},
                                 {"core as wide as the funnel",
                                  [](auto& t) {
                                      // Sway is cleared so that it cannot be the reason for the
                                      // refusal: a core equal in width to the funnel already
                                      // fails, as the core must be narrower.
                                      t.core_radius = 20;
                                      t.sway = 0;
                                  },
                                  false},
                                 {"sway to the core's edge",
                                  [](auto& t) {
                                      // With the top radius cut to 3 a sway of 16 passes, though
                                      // 10.01 was refused above. The room for sway follows from
                                      // the radii and is not a fixed number.
                                      t.top_radius = 3;
                                      t.sway = 16;
                                  },
                                  true},
                                 {"no sway", [](auto& t) { t.sway = 0; }, true},
                                 {"tilt -0", [](auto& t) { t.tilt = -0.0f; }, true},
                                 {"tilt -0.000001", [](auto& t) { t.tilt = -0.000001f; }, false},
                                 // Without updraft the peak is the length of (tangential, inflow).
                                 {"peak about 192.1",
                                  [](auto& t) {
                                      // The length is sqrt(150^2 + 120^2) = sqrt(36900), about
                                      // 192.1. The cap applies to this combined speed and not to
                                      // each part: both parts are well under the 182 refused as
                                      // pure updraft.
                                      t.tangential = 150;
                                      t.inflow = 120;
                                      t.updraft = 0;
                                  },
                                  false},
                                 {"peak about 141.4",
                                  [](auto& t) {
                                      // Here sqrt(100^2 + 100^2) is about 141.4, which puts the
                                      // cap somewhere from there to below 182.
                                      t.tangential = 100;
                                      t.inflow = 100;
                                      t.updraft = 0;
                                  },
                                  true},
                             },
                             [](const TornadoProfile& t) { return check_tornado_profile(t); });
    // The last accepted time is 2147483646, one less than the largest signed 32-bit value, for the
    // cancel time as well as for the interval. The tsunami rows replace the surge of the fixture,
    // as a profile holds one kind of wave at a time.
    run_rows<CoastalProfile>(surge(),
                             {
                                 {"as given", [](auto&) {}, true},
                                 {"longest cancel", [](auto& c) { c.cancel_seconds = 2147483646; }, true},
                                 {"cancel past", [](auto& c) { c.cancel_seconds = 2147483647; }, false},
                                 {"interval max 2147483646", [](auto& c) { c.interval_seconds.max = 2147483646; }, true},
                                 {"interval max 2147483647", [](auto& c) { c.interval_seconds.max = 2147483647; }, false},
                                 {"surge too long",
                                  [](auto& c) { std::get<SurgeWave>(c.wave).hold_seconds = 2147483646 - 1200 + 1; },
                                  false},
                                 {"coast not an id", [](auto& c) { c.coast = "West"; }, false},
                                 {"tsunami without pulses", [](auto& c) { c.wave = TsunamiWave{}; }, false},
                                 {"tsunami zero offset", [](auto& c) { c.wave = TsunamiWave{{Pulse{0, 1, 0, 1, 0}}}; },
                                  false},
                             },
                             [](const CoastalProfile& c) { return check_coastal_profile(c); });
    run_rows<CoastalProfile>(tsunami(),
                             {
                                 {"second pulse at the first one's end", [](auto&) {}, true},
                                 {"second pulse a tick early",
                                  [](auto& c) { std::get<TsunamiWave>(c.wave).pulses[1].onset_seconds = 239; },
                                  false},
                             },
                             [](const CoastalProfile& c) { return check_coastal_profile(c); });
}

TEST(MechanismBounds, NavigationBoundsAndLabels) {
    // Fills in the fields that the check reads and lets the row overwrite them, so each row names
    // just what it is about. The other fields keep their defaults.
    const auto valid = [](auto&& change) {
        Navigation n;
        n.range = 64;
        n.sight_angle = 90;
        n.anchor_label = "base";
        n.marker_label = "mark";
        change(n);
        return n.is_valid();
    };
    // Inside this test the local type hides the Row template above; the rows change a Navigation
    // built by valid and do not go through run_rows.
    struct Row {
        const char* what;
        std::function<void(Navigation&)> change;
        bool expected;
    };
    const std::string three_byte = "\xE2\x82\xAC";  // U+20AC, three bytes
    std::string eight_three_byte;
    // Eight characters of three bytes make 24 bytes, the same length as the longest accepted plain
    // label. The bytes include 0x82, which is a control code if read alone, so the check has to
    // decode characters before it looks for controls.
    for (int i = 0; i < 8; ++i) eight_three_byte += three_byte;
    // Limits are inclusive at both ends: 1 to 256 for the range and 10 to 360 for the sight angle.
    // U+0085 is a control character although it lies outside ASCII, so it is refused like the tab.
    const Row rows[] = {
        {"range 1", [](Navigation& n) { n.range = 1; }, true},
        {"range 256", [](Navigation& n) { n.range = 256; }, true},
        {"range 0.99", [](Navigation& n) { n.range = 0.99f; }, false},
        {"range 256.01", [](Navigation& n) { n.range = 256.01f; }, false},
        {"range NaN", [](Navigation& n) { n.range = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"sight 10", [](Navigation& n) { n.sight_angle = 10; }, true},
        {"sight 360", [](Navigation& n) { n.sight_angle = 360; }, true},
        {"sight 9.9", [](Navigation& n) { n.sight_angle = 9.9f; }, false},
        {"sight infinite", [](Navigation& n) { n.sight_angle = std::numeric_limits<float>::infinity(); }, false},
        {"hold 3600", [](Navigation& n) { n.hold_ticks = 3600; }, true},
        {"hold 3601", [](Navigation& n) { n.hold_ticks = 3601; }, false},
        {"fade 3600", [](Navigation& n) { n.fade_ticks = 3600; }, true},
        {"fade 3601", [](Navigation& n) { n.fade_ticks = 3601; }, false},
        {"anchor 24 bytes", [](Navigation& n) { n.anchor_label = std::string(24, 'a'); }, true},
        {"anchor 25 bytes", [](Navigation& n) { n.anchor_label = std::string(25, 'a'); }, false},
        {"anchor empty", [](Navigation& n) { n.anchor_label.clear(); }, false},
        {"marker eight three-byte characters",
         [&](Navigation& n) { n.marker_label = eight_three_byte; }, true},
        {"marker with a tab", [](Navigation& n) { n.marker_label = "a\tb"; }, false},
        {"marker with U+0085", [](Navigation& n) { n.marker_label = "a\xC2\x85"; }, false},
        {"id, label and visibility are not looked at",
         [](Navigation& n) {
             // An id of 300 tabs and an empty label still pass, so a true result here says nothing
             // about those fields; they have to be checked elsewhere.
             n.id = std::string(300, '\t');
             n.label.clear();
             n.enemy_players = EnemyVisibility::Always;
         },
         true},
    };
    for (const auto& row : rows) EXPECT_EQ(valid(row.change), row.expected) << row.what;
}

}  // namespace
}  // namespace tovek::defs::mechanism_bounds_test
