#include "defs/weather_consistency.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "defs/weather_index.hpp"
#include "definition_fixtures.hpp"

namespace tovek::defs {
namespace {

using namespace fixtures;

WeatherTransition blended() {
    WeatherTransition t;
    t.values.fog_start = 10;
    t.values.fog_end = 200;
    t.values.wind = {60, 60};
    t.values.cloud_wind = {1, 1};
    t.values.light = 1;
    t.front.progress = 0.5f;
    return t;
}

// Two profiles ("clear" at 0, "storm" at 1), a 600-second day.
Weather day_weather() {
    Weather w = rich_weather();
    w.daylight->cycle_seconds = 600;
    return w;
}

TEST(WeatherConsistency, States) {
    struct Case {
        const char* what;
        std::function<void(WeatherState&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"idle", [](WeatherState&) {}, true},
        {"blend into storm", [](WeatherState& s) { s.to = 1; s.duration = 60; }, true},
        {"blend shorter than allowed", [](WeatherState& s) { s.to = 1; s.duration = 59; }, false},
        {"blend longer than allowed", [](WeatherState& s) { s.to = 1; s.duration = 121; }, false},
        {"no blend, different profiles", [](WeatherState& s) { s.to = 1; }, false},
        {"index at profile count", [](WeatherState& s) { s.from = 2; s.to = 2; }, false},
        {"current index at profile count", [](WeatherState& s) { s.from = 2; s.to = 0; s.duration = 60; }, false},
        {"next index at profile count", [](WeatherState& s) { s.from = 0; s.to = 2; s.duration = 60; }, false},
        {"blended values without blend", [](WeatherState& s) { s.transition = blended(); }, false},
        {"blended values in a blend",
         [](WeatherState& s) {
             s.to = 1;
             s.duration = 60;
             s.transition = blended();
         },
         true},
        {"blended fog beyond every profile",
         [](WeatherState& s) {
             s.to = 1;
             s.duration = 60;
             s.transition = blended();
             s.transition->values.fog_end = 257;
         },
         false},
        {"blended wind too strong",
         [](WeatherState& s) {
             s.to = 1;
             s.duration = 60;
             s.transition = blended();
             s.transition->values.wind = {64, 64.01f};
         },
         false},
        {"blended front NaN",
         [](WeatherState& s) {
             s.to = 1;
             s.duration = 60;
             s.transition = blended();
             s.transition->front.rising = NAN;
         },
         false},
        {"time 35999", [](WeatherState& s) { s.daylight_ticks = 35999; }, true},
        {"time 36000", [](WeatherState& s) { s.daylight_ticks = 36000; }, false},
        {"fog phase 2pi", [](WeatherState& s) { s.fog_phases[1] = 6.2831855f; }, false},
        {"fog phase below 2pi", [](WeatherState& s) { s.fog_phases[1] = std::nextafter(6.2831855f, 0.0f); }, true},
        {"drift at limit",
         [](WeatherState& s) { s.cloud_offset[0] = -((core::i128(1) << 96) + (core::i128(1023) << 32)); }, true},
        {"drift past limit",
         [](WeatherState& s) { s.cloud_offset[1] = (core::i128(1) << 96) + (core::i128(1023) << 32) + 1; }, false},
        {"blend too long", [](WeatherState& s) { s.to = 1; s.duration = 2147483647; }, false},
    };
    const Weather w = day_weather();
    // The installed weather answers each state as the weather itself does.
    const IndexedWeather indexed(w);
    for (const Case& c : cases) {
        WeatherState s;
        c.change(s);
        EXPECT_EQ(w.accepts_state(s), c.accepted) << c.what;
        EXPECT_EQ(indexed.accepts_state(s), c.accepted) << c.what;
    }
    // A blend is held to the range of the profile it blends into.
    Weather distinct = day_weather();
    distinct.profiles.at("clear").blend_seconds = {10, 20};
    const IndexedWeather distinct_indexed(distinct);
    struct Blend {
        std::uint16_t from, to;
        std::uint32_t duration;
        bool accepted;
    };
    for (const Blend& b : {Blend{0, 1, 60, true}, Blend{0, 1, 15, false}, Blend{1, 0, 15, true}, Blend{1, 0, 60, false}}) {
        WeatherState s;
        s.from = b.from;
        s.to = b.to;
        s.duration = b.duration;
        EXPECT_EQ(distinct.accepts_state(s), b.accepted) << b.from << " to " << b.to << " in " << b.duration;
        EXPECT_EQ(distinct_indexed.accepts_state(s), b.accepted) << b.from << " to " << b.to << " in " << b.duration;
    }
    Weather no_day = day_weather();
    no_day.daylight.reset();
    WeatherState late;
    late.daylight_ticks = 1;
    EXPECT_FALSE(no_day.accepts_state(late));
}

constexpr world::WorldBounds kBounds{{0, 0, 0}, {1000, 64, 1000}};

// A tornado travelling 100 cells along x at 5 cells per second: 1200 ticks,
// growing and decaying for 600 ticks each, so it expires at birth + 2400.
TornadoRecord track(std::uint32_t id, std::uint32_t birth) {
    TornadoRecord r;
    r.id = id;
    r.birth_tick = birth;
    r.travel_ticks = 1200;
    r.start = world::Position{{10, 0, 10}, {0.5f, 0, 0.5f}};
    r.target = world::Position{{110, 0, 10}, {0.5f, 0, 0.5f}};
    return r;
}

TEST(WeatherConsistency, TornadoTracks) {
    const TornadoProfile p = tornado();
    struct Case {
        const char* what;
        std::function<void(TornadoRecord&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"as given", [](TornadoRecord&) {}, true},
        {"travel time off by one", [](TornadoRecord& r) { r.travel_ticks = 1201; }, false},
        {"raised", [](TornadoRecord& r) { r.start.cell[1] = 1; r.target.cell[1] = 1; }, false},
        {"vertical offset", [](TornadoRecord& r) { r.target.offset[1] = 0.5f; }, false},
        {"outside", [](TornadoRecord& r) { r.target.cell[0] = 1000; }, false},
        {"born in the future", [](TornadoRecord& r) { r.birth_tick = 3000; }, false},
        {"ended before birth", [](TornadoRecord& r) { r.birth_tick = 100; r.end_tick = 99; }, false},
        {"standing still",
         [](TornadoRecord& r) {
             r.target = r.start;
             r.travel_ticks = 1;
         },
         false},
    };
    for (const Case& c : cases) {
        TornadoRecord r = track(1, 0);
        c.change(r);
        EXPECT_EQ(check_tornado_track(r, p, kBounds, 2000), c.accepted) << c.what;
    }
}

TEST(WeatherConsistency, TornadoSets) {
    Weather w = weather();  // envelope 5 * 1.2 = 6
    TornadoProfile strong = tornado();
    strong.tangential = 0;
    strong.inflow = 0;
    strong.updraft = 100;
    w.tornadoes["strong"] = strong;
    const IndexedWeather indexed(w);
    const auto accepts = [&](std::vector<TornadoRecord> list, std::int32_t now) {
        const bool answer = w.accepts_tornadoes(list, kBounds, now);
        // The installed weather answers alike from its table of profiles
        // and the envelope it took once.
        EXPECT_EQ(indexed.accepts_tornadoes(list, kBounds, now), answer);
        return answer;
    };
    EXPECT_TRUE(accepts({track(1, 0)}, 2520));   // expiry 120 ticks ago
    EXPECT_FALSE(accepts({track(1, 0)}, 2521));  // 121 ticks ago
    EXPECT_FALSE(accepts({track(1, 0), track(1, 2400)}, 2400));  // repeated id
    // 6 + 100 + 100 passes the cap only while both blow at once.
    EXPECT_TRUE(accepts({track(1, 0), track(2, 2400)}, 2400));   // one ends where the other begins
    EXPECT_FALSE(accepts({track(1, 0), track(2, 2399)}, 2400));  // one tick of overlap
    TornadoRecord wrong_profile = track(3, 0);
    wrong_profile.profile = 1;
    EXPECT_FALSE(accepts({wrong_profile}, 100));
    TornadoRecord ended = track(4, 0);
    ended.end_tick = 150;
    EXPECT_FALSE(accepts({ended}, 100));  // ended after now
    EXPECT_TRUE(accepts({ended}, 150));
}

// The weather's own wind (5 * 1.2 = 6) counts toward the cap of 181.02
// under a lone tornado, for the weather as written and as installed.
TEST(WeatherConsistency, TheWeathersOwnWindCountsTowardTheCap) {
    for (const auto& [updraft, accepted] : {std::pair{175.0f, true}, std::pair{176.0f, false}}) {
        Weather w = weather();
        TornadoProfile lift = tornado();
        lift.tangential = 0;
        lift.inflow = 0;
        lift.updraft = updraft;
        w.tornadoes["lift"] = lift;
        const std::vector<TornadoRecord> list{track(1, 0)};
        EXPECT_EQ(w.accepts_tornadoes(list, kBounds, 2400), accepted) << updraft;
        EXPECT_EQ(IndexedWeather(w).accepts_tornadoes(list, kBounds, 2400), accepted) << updraft;
    }
}

// 46,091 tornadoes whose ids are multiples of 85,229 (ids a hash set of
// that size puts into one bucket), each expired 120 ticks ago: all distinct
// they are accepted; the first id again at the end, or one id twice far
// apart, is refused.
TEST(WeatherConsistency, ManyTornadoIdsAreAcceptedOnlyWhenDistinct) {
    Weather w = weather();
    w.tornadoes["funnel"] = tornado();
    std::vector<TornadoRecord> list;
    for (std::uint32_t i = 0; i < 46091; ++i) list.push_back(track(i * 85229u, 0));
    EXPECT_TRUE(w.accepts_tornadoes(list, kBounds, 2520));
    list.push_back(track(0, 0));
    EXPECT_FALSE(w.accepts_tornadoes(list, kBounds, 2520));
    list.pop_back();
    list[40000].id = list[7].id;
    EXPECT_FALSE(w.accepts_tornadoes(list, kBounds, 2520));
}

// The tick is a serial number: a match past 2^31 ticks, or across the
// 32-bit wrap, judges its tornadoes by how long ago they were born, as at
// the start. The tick travels in the signed 32-bit parameter unchanged.
TEST(WeatherConsistency, TornadoTicksCountAcrossTheWrap) {
    Weather w = weather();
    const TornadoProfile p = tornado();
    w.tornadoes["plain"] = p;
    const auto now_at = [](std::uint32_t tick) { return static_cast<std::int32_t>(tick); };
    struct Row {
        const char* what;
        std::uint32_t birth;
        std::optional<std::uint32_t> end;
        std::uint32_t now;
        bool accepted;
    };
    const Row rows[] = {
        {"2,000 ticks old past 2^31", 0x8000'0000u, std::nullopt, 0x8000'07D0u, true},
        {"born 256 ticks before the wrap", 0xFFFF'FF00u, std::nullopt, 0x0000'0100u, true},
        {"ended across the wrap", 0xFFFF'FF00u, 0x0000'0010u, 0x0000'0100u, true},
        {"ending after now across the wrap", 0xFFFF'FF00u, 0x0000'0200u, 0x0000'0100u, false},
        {"121 ticks past its expiry across the wrap", 0xFFFF'FF00u, std::nullopt, 0xFFFF'FF00u + 2521u, false},
        {"120 ticks past its expiry across the wrap", 0xFFFF'FF00u, std::nullopt, 0xFFFF'FF00u + 2520u, true},
        {"born after now across the wrap", 0x0000'0010u, std::nullopt, 0xFFFF'FFF0u, false},
    };
    for (const Row& row : rows) {
        TornadoRecord r = track(1, row.birth);
        r.end_tick = row.end;
        EXPECT_EQ(w.accepts_tornadoes(std::vector<TornadoRecord>{r}, kBounds, now_at(row.now)), row.accepted)
            << row.what;
    }
    TornadoRecord r = track(1, 0xFFFF'FF00u);
    r.end_tick = 0x0000'0010u;  // 272 ticks after its birth
    EXPECT_TRUE(check_tornado_track(r, p, kBounds, now_at(0x0000'0100u)));
    r.end_tick = 0xFFFF'FE00u;  // before its birth
    EXPECT_FALSE(check_tornado_track(r, p, kBounds, now_at(0x0000'0100u)));
}

}  // namespace
}  // namespace tovek::defs
