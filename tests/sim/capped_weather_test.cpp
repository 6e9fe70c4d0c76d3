// A weather at its caps: 65,535 weather and 65,535 tornado profiles, each
// with values of its own, named so that key order is numeric order. Every
// look-up by index must land on the profile at that position in key order.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "defs/weather_index.hpp"
#include "sim/object_records.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_sample.hpp"
#include "sim/wind_at.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using weather_test::at;

constexpr std::size_t kProfiles = 65535;

std::string numbered(char prefix, std::size_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%05zu", prefix, i);
    return name;
}

defs::Values values_of(std::size_t i) {
    defs::Values v = weather_test::profile_values(200, 1.0f + static_cast<float>(i) / 65536.0f, 2.0f, 0.1f, 0.0f, 0.0f);
    return v;
}

defs::TornadoProfile tornado_of(std::size_t i) {
    defs::TornadoProfile p = weather_test::tornado_profile();
    p.strength = {0.5f, 1.0f + static_cast<float>(i) / 65536.0f};
    // Only even profiles carry debris.
    if (i % 2 == 0) p.debris = defs::Debris{0.1f, 10.0f, 50.0f, 0.3f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f};
    return p;
}

const defs::IndexedWeather& capped() {
    static const defs::IndexedWeather weather = [] {
        defs::Weather w;
        w.seed = 77;
        for (std::size_t i = 0; i < kProfiles; ++i) {
            w.profiles[numbered('p', i)].values = values_of(i);
            w.tornadoes[numbered('t', i)] = tornado_of(i);
        }
        return w;
    }();
    return weather;
}

TornadoRecord record(std::uint16_t profile) {
    TornadoRecord r;
    r.start = at({0, 4, 0}, {0.5f, 0.0f, 0.5f});
    r.target = at({10, 4, 0}, {0.5f, 0.0f, 0.5f});
    r.travel_ticks = 120;
    r.seed = 5;
    r.profile = profile;
    return r;
}

// The weather sample, the tornado sample and the debris check at an index
// agree with a weather that holds only the profile found there by walking
// the map, for the first, a middle and the last index; one past the end
// finds nothing.
TEST(CappedWeather, EachIndexFindsTheProfileAtThatPositionInKeyOrder) {
    const world::World world = weather_test::open_world(32, 64, 4);
    const defs::IndexedWeather& w = capped();
    for (std::uint16_t index : {std::uint16_t{0}, std::uint16_t{40000}, std::uint16_t{65533}, std::uint16_t{65534}}) {
        const auto& [name, profile] = *std::next(w->profiles.begin(), index);
        defs::Weather alone;
        alone.seed = w->seed;
        alone.profiles[name] = profile;
        WeatherState state;
        state.from = index;
        state.to = index;
        WeatherState first;
        const auto sample = sample_weather_state(w, state, 100, 0.0f, world.bounds);
        ASSERT_TRUE(sample) << index;
        EXPECT_EQ(*sample, *sample_weather_state(alone, first, 100, 0.0f, world.bounds)) << index;

        const auto& [tornado_name, tornado] = *std::next(w->tornadoes.begin(), index);
        const auto found = sample_tornado_by_profile(w, world, 100, 0.0f, record(index));
        ASSERT_TRUE(found) << index;
        EXPECT_EQ(*found, *sample_tornado(tornado, record(index), world, 100, 0.0f)) << tornado_name;

        DebrisPiece piece;
        piece.kind = index;
        piece.voxel = 1;
        piece.position = at({0, 10, 0});
        EXPECT_EQ(debris_admissible(piece, world, w), tornado.debris.has_value()) << index;
    }
    // The values differ from profile to profile, so a look-up one off shows.
    WeatherState last, before_last;
    last.from = last.to = 65534;
    before_last.from = before_last.to = 65533;
    EXPECT_NE(sample_weather_state(w, last, 100, 0.0f, world.bounds)->wind,
              sample_weather_state(w, before_last, 100, 0.0f, world.bounds)->wind);

    WeatherState past;
    past.from = past.to = 65535;
    EXPECT_FALSE(sample_weather_state(w, past, 100, 0.0f, world.bounds));
    EXPECT_FALSE(sample_tornado_by_profile(w, world, 100, 0.0f, record(65535)));
    DebrisPiece stray;
    stray.kind = 65535;
    stray.voxel = 1;
    stray.position = at({0, 10, 0});
    EXPECT_FALSE(debris_admissible(stray, world, w));
}

// A copy numbers its own maps: what it finds is its own, not the
// original's, once the original is gone.
TEST(CappedWeather, ACopyOfTheIndexFindsItsOwnProfiles) {
    defs::Weather two = weather_test::two_profiles();
    two.tornadoes["funnel"] = weather_test::tornado_profile();
    auto original = std::make_unique<defs::IndexedWeather>(two);
    const defs::IndexedWeather copy = *original;
    defs::IndexedWeather assigned;
    assigned = *original;
    original.reset();
    for (const defs::IndexedWeather* w : std::initializer_list<const defs::IndexedWeather*>{&copy, &assigned}) {
        EXPECT_EQ(w->profile(1), &w->weather().profiles.at("storm"));
        EXPECT_EQ(w->tornado(0), &w->weather().tornadoes.at("funnel"));
        EXPECT_EQ(w->profile(2), nullptr);
    }
}

// The wind of a round of steps at ticks in any order, more ticks than are
// kept among them, is the wind sampled at each step on its own, bit for bit.
TEST(CappedWeather, TickWindsAnswerAsWindAtInAnyOrder) {
    const world::World world = weather_test::open_world(32, 64, 4);
    const defs::IndexedWeather& w = capped();
    std::optional<WeatherState> state{WeatherState{}};
    state->from = 65534;
    state->to = 65534;
    std::vector<TornadoRecord> tornadoes{record(65534), record(2)};
    tornadoes[1].start = at({-10, 4, 3}, {0.5f, 0.0f, 0.5f});
    tornadoes[1].target = at({0, 4, 3}, {0.5f, 0.0f, 0.5f});
    TickWinds winds(&w, state, tornadoes, world);
    std::vector<std::uint32_t> ticks;
    for (int track = 0; track < 3; ++track)
        for (std::uint32_t t = 101; t <= 106; ++t) ticks.push_back(t);
    for (std::uint32_t t = 10; t < 30; ++t) ticks.push_back(t * 7);
    ticks.push_back(101);
    bool windy = false;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const auto p = at({static_cast<std::int64_t>(i % 9) - 4, 6, 1}, {0.3f, 0.1f, 0.8f});
        const auto direct = wind_at(&w, state, tornadoes, world, ticks[i], p);
        const auto prepared = winds.at(ticks[i], p);
        windy = windy || direct[1] != 0.0f;
        EXPECT_EQ(std::memcmp(direct.data(), prepared.data(), sizeof direct), 0) << ticks[i];
    }
    EXPECT_TRUE(windy);
}

}  // namespace
}  // namespace tovek::sim
