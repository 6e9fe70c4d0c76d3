// Ambience selection, weather beds, the water-surface search, entity loops
// and tornado voices.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "audio/ambience.hpp"
#include "audio/weather_beds.hpp"
#include "audio/moving_sources.hpp"
#include "audio/spatial.hpp"
#include "audio_fixtures.hpp"

namespace tovek::audio {
namespace {

using testing::at;

world::World empty_world(std::int64_t size = 64) {
    return *world::World::create(world::WorldBounds{{-size, -16, -size}, {size, 16, size}});
}

struct AmbientMixer {
    os::ManualClock clock;
    Mixer mixer{clock};
    explicit AmbientMixer(std::size_t sounds = 4) {
        mixer.sound_gains.assign(sounds, 1.0f);
        mixer.sound_count = sounds;
    }
    ~AmbientMixer() { mixer.sound_count = 0; }
    // Three calls: the selection runs on every third.
    void select(const world::Position& listener, const world::World* world) {
        for (int i = 0; i < 3; ++i) update_ambience(mixer, listener, {1, 0, 0}, {}, world);
    }
    std::vector<VoiceRequest> selected() const {
        std::vector<VoiceRequest> out;
        for (const auto& s : mixer.frame.ambient)
            if (s) out.push_back(*s);
        return out;
    }
};

defs::Ambience global(float gain) { return defs::Ambience{gain, std::nullopt, std::nullopt}; }

defs::Ambience boxed(float gain, float fade) {
    return defs::Ambience{gain, defs::SoundRegion{at(0, 0, 0), at(4, 4, 4), fade}, std::nullopt};
}

TEST(Ambience, RegionLevelsFadeWithDistanceFromTheBox) {
    const auto world = empty_world();
    struct Row {
        world::Position listener;
        float level;
    };
    const Row rows[] = {
        {at(2, 2, 2), 0.8f},         // inside: full gain, at the listener
        {at(9, 2, 2), 0.8f * 0.5f},  // half the fade (10) away: smoothstep(0.5)
        {at(20, 2, 2), 0.0f},        // beyond the fade: not selected
    };
    for (const auto& r : rows) {
        AmbientMixer a;
        const AmbienceEntry entries[] = {{boxed(0.8f, 10.0f), 0}};
        a.mixer.reset_ambience(entries);
        a.select(r.listener, &world);
        const auto chosen = a.selected();
        if (r.level == 0.0f) {
            EXPECT_TRUE(chosen.empty());
            continue;
        }
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_NEAR(chosen[0].volume, r.level, 1e-6f);
        EXPECT_TRUE(chosen[0].looping);
    }
    AmbientMixer inside;
    const AmbienceEntry entries[] = {{boxed(0.8f, 10.0f), 0}};
    inside.mixer.reset_ambience(entries);
    inside.select(at(2, 2, 2), &world);
    EXPECT_EQ(spatial_params(*inside.selected()[0].position, inside.mixer.frame, 80).pan, 0.0f);
}

TEST(Ambience, SeventyBedsLeaveTheSixtyFourLoudest) {
    const auto world = empty_world();
    AmbientMixer a;
    std::vector<AmbienceEntry> entries;
    for (int i = 0; i < 70; ++i) entries.push_back({global(0.01f * float(1 + (i * 37) % 70)), 1});
    a.mixer.reset_ambience(entries);
    a.select(at(0, 0, 0), &world);
    const auto chosen = a.selected();
    ASSERT_EQ(chosen.size(), 64u);
    for (const auto& r : chosen) EXPECT_GT(r.gain, 0.065f);  // the six quietest (0.01 .. 0.06) lose
    // Without a world, ambience is silent.
    a.select(at(0, 0, 0), nullptr);
    EXPECT_TRUE(a.selected().empty());
}

TEST(Ambience, InstallationSkipsBadEntriesAndSharesWaterBodies) {
    AmbientMixer a(2);
    const AmbienceEntry entries[] = {
        {global(0.5f), 2},   // sound out of range
        {global(1.5f), 0},   // invalid gain
        {defs::Ambience{0.5f, std::nullopt, defs::WaterSound{7, 6.0f}}, 0},
        {defs::Ambience{0.3f, std::nullopt, defs::WaterSound{7, 9.0f}}, 1},
    };
    a.mixer.reset_ambience(entries);
    EXPECT_EQ(a.mixer.ambient_sources.size(), 2u);
    ASSERT_EQ(a.mixer.water_ambience.size(), 1u);
    EXPECT_EQ(a.mixer.water_ambience[0].fade, 9.0f);
    EXPECT_NE(a.mixer.ambient_sources[0].request_template.id, a.mixer.ambient_sources[1].request_template.id);
}

TEST(Ambience, WeatherBedsKeepTheirPlacesEvenWithoutASound) {
    const auto world = empty_world();
    AmbientMixer a(3);
    const AmbienceEntry entries[] = {{global(0.5f), 0}};
    a.mixer.reset_ambience(entries);
    const auto first_id = a.mixer.ambient_sources[0].request_template.id;
    a.mixer.add_weather_sources(std::nullopt);
    EXPECT_FALSE(a.mixer.weather_sources_start);
    a.mixer.add_weather_sources(std::vector<std::uint64_t>{1, 99, 2});  // wind, rain, one surface
    ASSERT_EQ(a.mixer.weather_sources_start, 1u);
    ASSERT_EQ(a.mixer.ambient_sources.size(), 4u);
    EXPECT_NE(a.mixer.ambient_sources[0].request_template.id, first_id);  // reinstalled
    EXPECT_TRUE(a.mixer.ambient_sources[2].placeholder);
    // The application writes each bed's level by position.
    for (std::size_t i = 1; i < 4; ++i) a.mixer.ambient_sources[i].ambience.gain = 1.0f;
    a.select(at(0, 0, 0), &world);
    std::vector<std::uint64_t> sounds;
    for (const auto& r : a.selected()) sounds.push_back(r.sound);
    std::sort(sounds.begin(), sounds.end());
    EXPECT_EQ(sounds, (std::vector<std::uint64_t>{0, 1, 2}));
    a.mixer.add_weather_sources(std::vector<std::uint64_t>{});
    EXPECT_EQ(a.mixer.weather_sources_start, 4u);
}

TEST(Ambience, WeatherBedLevelsFollowTheWeatherAndTheShelter) {
    AmbientMixer a(4);
    const AmbienceEntry entries[] = {{global(0.5f), 0}};
    a.mixer.reset_ambience(entries);
    // Untouched before any bed exists.
    apply_weather_bed_levels(a.mixer, {1.0f, 1.0f}, {}, {1.0f, 1.0f});
    EXPECT_EQ(a.mixer.ambient_sources[0].ambience.gain, 0.5f);

    a.mixer.add_weather_sources(std::vector<std::uint64_t>{1, 2, 3, 99});  // wind, rain, two surfaces
    ASSERT_EQ(a.mixer.ambient_sources.size(), 5u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float surfaces[] = {0.25f};  // the second surface has no level yet
    apply_weather_bed_levels(a.mixer, {0.5f, 1.7f}, surfaces, {0.4f, nan});
    struct Row {
        float gain;
        float occlusion;
    };
    // gain = clamp(level, 0, 1); occlusion = 0.55 × clamp(shelter, 0, 1),
    // the wind bed by the wind's shelter, the others by the rain's.
    const Row expected[] = {{0.5f, 0.22f}, {1.0f, 0.0f}, {0.25f, 0.0f}, {0.0f, 0.0f}};
    for (std::size_t i = 0; i < 4; ++i) {
        const AmbientSource& bed = a.mixer.ambient_sources[1 + i];
        EXPECT_FLOAT_EQ(bed.ambience.gain, expected[i].gain) << i;
        EXPECT_FLOAT_EQ(bed.request_template.occlusion, expected[i].occlusion) << i;
    }
    EXPECT_EQ(a.mixer.ambient_sources[0].ambience.gain, 0.5f);  // the map's bed keeps its own

    apply_weather_bed_levels(a.mixer, {-1.0f, 0.3f}, surfaces, {0.0f, 2.0f});
    EXPECT_FLOAT_EQ(a.mixer.ambient_sources[1].ambience.gain, 0.0f);
    EXPECT_FLOAT_EQ(a.mixer.ambient_sources[2].request_template.occlusion, 0.55f);
    EXPECT_FLOAT_EQ(a.mixer.ambient_sources[4].request_template.occlusion, 0.55f);
}

TEST(Ambience, OcclusionRefreshFollowsEntitiesAndReportsOwnPositions) {
    const auto world = empty_world();
    AmbientMixer a;
    a.mixer.reports[0] = VoiceReport{12u, 100, at(5, 0, 0), 0};
    a.mixer.reports[3] = VoiceReport{77u, 101, at(6, 0, 0), 0};  // its group matches no entity
    const ObservedEntity others[] = {{12, at(1, 0, 0), true}, {13, at(2, 0, 0), false}};
    for (int i = 0; i < 3; ++i)
        update_ambience(a.mixer, at(0, 0, 0), {1, 0, 0}, ObservedEntities{std::nullopt, others, 13}, &world);
    EXPECT_EQ(a.mixer.frame.followers[0].group, 12u);
    EXPECT_EQ(a.mixer.frame.followers[0].position, at(1, 1.35, 0));
    EXPECT_EQ(a.mixer.frame.followers[1].group, 0u);
    EXPECT_EQ(a.mixer.frame.occlusions[0].voice_id, 100u);
    EXPECT_EQ(a.mixer.frame.occlusions[1].voice_id, 101u);
    EXPECT_EQ(a.mixer.cover_queries, 2u);
}

// A world whose column (x, z) holds water of a body up to a surface level.
void pour(world::World& w, std::int64_t x, std::int64_t z, std::uint32_t body, std::uint64_t top_cells) {
    world::WaterRegion r;
    r.x0 = static_cast<std::uint64_t>(x - w.bounds.min[0]);
    r.z0 = static_cast<std::uint64_t>(z - w.bounds.min[2]);
    r.x1 = r.x0 + 1;
    r.z1 = r.z0 + 1;
    r.bottom = 0;
    r.top = core::u128(top_cells) * world::kWaterLevelSteps + 128;
    r.style.body = body;
    ASSERT_TRUE(w.replace_water_column(r.x0, r.z0, std::span(&r, 1)));
}

// Entries name bodies out of order and again: one record per body in the
// order of its first entry, with its entries' largest fade, and each source
// plays from its own body's point at its own gain and fade.
TEST(Ambience, EachWaterSourcePlaysFromItsOwnBodysRecord) {
    auto world = empty_world(32);
    pour(world, 6, 0, 7, 10);
    pour(world, -3, 0, 3, 10);
    AmbientMixer a(2);
    const auto water = [](float gain, std::uint32_t body, float fade) {
        return defs::Ambience{gain, std::nullopt, defs::WaterSound{body, fade}};
    };
    const AmbienceEntry entries[] = {
        {water(0.5f, 7, 20.0f), 0}, {water(0.5f, 5, 8.0f), 9},  // a sound the bank lacks: no record
        {water(0.4f, 3, 10.0f), 1}, {water(0.2f, 7, 30.0f), 1}, {water(0.3f, 3, 4.0f), 0},
    };
    a.mixer.reset_ambience(entries);
    ASSERT_EQ(a.mixer.water_ambience.size(), 2u);
    EXPECT_EQ(a.mixer.water_ambience[0].body, 7u);
    EXPECT_EQ(a.mixer.water_ambience[0].fade, 30.0f);
    EXPECT_EQ(a.mixer.water_ambience[1].body, 3u);
    EXPECT_EQ(a.mixer.water_ambience[1].fade, 10.0f);

    const world::Position listener = at(0, -5.5, 0.5);
    a.select(listener, &world);
    a.mixer.update_water_audio(world, &world, std::chrono::seconds(10));
    a.select(listener, &world);
    std::vector<float> expected;
    for (const AmbienceEntry& e : entries) {
        if (e.sound == 9) continue;
        const std::uint32_t body = e.ambience.water->body;
        const WaterAmbience& record = a.mixer.water_ambience[body == 7 ? 0 : 1];
        const auto point = water_ambience_point(record, world);
        ASSERT_TRUE(point);
        const auto d = listener.difference(*point);
        const float distance = static_cast<float>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        const float w = std::clamp(1.0f - distance / e.ambience.water->fade, 0.0f, 1.0f);
        if (w > 0.0f) expected.push_back((3.0f - 2.0f * w) * (e.ambience.gain * (w * w)));
    }
    std::vector<float> volumes;
    for (const VoiceRequest& r : a.selected()) volumes.push_back(r.volume);
    std::sort(expected.begin(), expected.end());
    std::sort(volumes.begin(), volumes.end());
    EXPECT_EQ(volumes, expected);
    EXPECT_EQ(volumes.size(), 4u);
}

// Followers are the listed entities, in list order, that own a reported
// voice, whatever slots the reports sit in.
TEST(Ambience, FollowersAreTheListedEntitiesWithAReportedVoice) {
    const auto world = empty_world();
    AmbientMixer a;
    a.mixer.reports[40] = VoiceReport{90u, 1, at(0, 0, 0), 0};
    a.mixer.reports[2] = VoiceReport{12u, 2, at(0, 0, 0), 0};
    a.mixer.reports[7] = VoiceReport{std::nullopt, 3, at(0, 0, 0), 0};
    a.mixer.reports[63] = VoiceReport{55u, 4, at(0, 0, 0), 0};
    const ObservedEntity others[] = {{55, at(1, 0, 0), false}, {13, at(2, 0, 0), false}, {0, at(3, 0, 0), false},
                                     {90, at(4, 0, 0), false}, {12, at(5, 0, 0), false}};
    update_ambience(a.mixer, at(0, 0, 0), {1, 0, 0}, ObservedEntities{LocalEntity{77, at(9, 0, 0)}, others, 13},
                    &world);
    // A report without a group follows nobody, not the entity of id 0.
    std::vector<std::uint64_t> groups;
    for (std::size_t i = 0; i < 4; ++i) groups.push_back(a.mixer.frame.followers[i].group);
    EXPECT_EQ(groups, (std::vector<std::uint64_t>{55, 90, 12, 0}));
    EXPECT_EQ(a.mixer.frame.followers[0].position, at(1, 2.25, 0));
}


TEST(WaterAudio, TheSearchFindsTheNearestSurfaceAndStopsAtTheShellLimit) {
    auto world = empty_world(32);
    pour(world, 6, 0, 7, 10);  // surface at y = -16 + 10.5 = -5.5
    WaterAmbience record;
    record.body = 7;
    record.fade = 40.0f;
    restart_water_search(record, world, at(0, -5.5, 0.5), &world);
    int steps = 0;
    while (!record.idle && steps < 1000) {
        water_search_step(record, world);
        ++steps;
    }
    ASSERT_TRUE(record.published);
    EXPECT_EQ(record.published->cell, (world::Cell3{6, -6, 0}));
    EXPECT_FLOAT_EQ(record.published->offset[0], 0.001f);  // the column's point nearest the origin
    EXPECT_FLOAT_EQ(record.published->offset[2], 0.5f);
    EXPECT_LT(steps, 20);  // shells past 7 cells could not be nearer
    EXPECT_EQ(water_ambience_point(record, world), record.published);

    WaterAmbience other = record;  // another body: nothing within the fade
    other.body = 8;
    other.idle = true;
    other.origin.reset();
    restart_water_search(other, world, at(0, -5.5, 0.5), &world);
    while (!other.idle) water_search_step(other, world);
    EXPECT_FALSE(other.published);
    EXPECT_FALSE(water_ambience_point(other, world));
}

TEST(WaterAudio, SmallMovesKeepTheSearchAndDrainedWaterFallsSilent) {
    auto world = empty_world(8);
    pour(world, 1, 0, 7, 10);
    WaterAmbience record;
    record.body = 7;
    record.fade = 10.0f;
    restart_water_search(record, world, at(0, -5.5, 0.5), &world);
    while (!record.idle) water_search_step(record, world);
    const auto origin = record.origin;
    restart_water_search(record, world, at(0.4, -5.5, 0.5), &world);
    EXPECT_TRUE(record.idle);
    EXPECT_EQ(record.origin, origin);
    restart_water_search(record, world, at(0.6, -5.5, 0.5), &world);
    EXPECT_FALSE(record.idle);
    EXPECT_TRUE(water_ambience_point(record, world));  // the old point plays on meanwhile
    ASSERT_TRUE(world.replace_water_column(1 + 8, 0 + 8, {}));
    EXPECT_FALSE(water_ambience_point(record, world));
}

TEST(WaterAudio, StepsAlternateAndAZeroAllowanceRunsOneStep) {
    auto world = empty_world(32);
    Mixer mixer;  // the system clock: every step takes some time
    mixer.water_ambience.resize(2);
    for (auto& r : mixer.water_ambience) r.fade = 30.0f;
    mixer.water_ambience[0].body = 1;
    mixer.water_ambience[1].body = 2;
    mixer.update_water_audio(world, &world, std::chrono::nanoseconds(0));
    EXPECT_EQ(mixer.water_cursor, 1u);
    mixer.update_water_audio(world, &world, std::chrono::nanoseconds(0));
    EXPECT_EQ(mixer.water_cursor, 0u);
    EXPECT_TRUE(mixer.water_cost.has_estimate);
    EXPECT_FALSE(mixer.water_ambience[0].idle);
    mixer.update_water_audio(world, &world, std::chrono::seconds(10));
    EXPECT_TRUE(mixer.water_ambience[0].idle);
    EXPECT_TRUE(mixer.water_ambience[1].idle);
}

TEST(EntityLoops, LoopsKeepTheirVoiceWhileTheyPlay) {
    AmbientMixer a;
    const std::optional<std::uint64_t> loop_sounds[] = {std::nullopt, 2};
    LoopEntity entities[] = {
        {5, LoopPose{at(3, 0, 0), false, ActiveLoop{1, 4}}},
        {6, LoopPose{at(4, 0, 0), false, ActiveLoop{0, 4}}},  // the kind's entry is empty
        {7, LoopPose{at(5, 0, 0), false, ActiveLoop{9, 4}}},  // beyond the table
    };
    VoiceRequest other;
    other.id = 999;
    a.mixer.frame.ambient[10] = other;
    auto run = [&](std::span<const LoopEntity> list) {
        EntityLoopSource source;
        source.entities = list;
        update_entity_loops(a.mixer, loop_sounds, source);
    };
    run(entities);
    ASSERT_EQ(a.mixer.entity_loops.size(), 1u);
    const auto& loop = a.mixer.entity_loops.begin()->second;
    const auto id = loop.id;
    EXPECT_EQ(loop.position, at(3, 2.25, 0));
    EXPECT_EQ(loop.occlusion, 1.0f);
    std::vector<std::uint64_t> ids;
    for (const auto& s : a.mixer.frame.ambient)
        if (s) ids.push_back(s->id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{999, id}));  // the other producers' voice survives
    run(entities);
    EXPECT_EQ(a.mixer.entity_loops.begin()->second.id, id);
    run({});  // the loop stops for a frame
    EXPECT_TRUE(a.mixer.entity_loops.empty());
    const auto before = a.mixer.frame.ambient;
    run({});  // nothing to do: slots untouched
    for (std::size_t i = 0; i < kVoiceSlots; ++i) EXPECT_EQ(before[i].has_value(), a.mixer.frame.ambient[i].has_value());
    run(entities);
    EXPECT_NE(a.mixer.entity_loops.begin()->second.id, id);  // back with a new voice
}

// The ambient voices the loops leave in place, over many draws of slots and
// loops whose voice ids meet, repeat and miss: the ones a set of the loops'
// ids would keep, allocated in slot order. No entity plays, so every loop
// stops and the kept voices are all that is left.
TEST(EntityLoops, TheOtherProducersVoicesAreThoseNoLoopOwns) {
    std::uint32_t seed = 31;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const std::optional<std::uint64_t> loop_sounds[] = {std::nullopt, 2};
    for (int round = 0; round < 200; ++round) {
        AmbientMixer a;
        std::set<std::uint64_t> loop_ids;
        const std::size_t loops = next() % 100;
        for (std::size_t i = 0; i < loops; ++i) {
            VoiceRequest r;
            r.id = 1 + next() % 40;
            loop_ids.insert(r.id);
            a.mixer.entity_loops[EntityLoopKey{1 + i, 1, 1}] = r;
        }
        for (auto& slot : a.mixer.frame.ambient) {
            if (next() % 3 == 0) continue;
            VoiceRequest r;
            r.id = 1 + next() % 60;
            r.sound = 1;
            r.gain = 0.5f;
            r.position = at(static_cast<double>(next() % 20), 0, 0);
            slot = r;
        }
        RequestSlots expected{};
        InstantSlots started{};
        for (const auto& slot : a.mixer.frame.ambient)
            if (slot && !loop_ids.contains(slot->id)) (void)allocate_voice(expected, started, *slot, a.mixer.now());
        EntityLoopSource source;
        update_entity_loops(a.mixer, loop_sounds, source);
        EXPECT_TRUE(a.mixer.entity_loops.empty());
        for (std::size_t i = 0; i < kVoiceSlots; ++i) {
            ASSERT_EQ(a.mixer.frame.ambient[i].has_value(), expected[i].has_value()) << round << " " << i;
            if (expected[i]) {
                EXPECT_EQ(a.mixer.frame.ambient[i]->id, expected[i]->id) << round << " " << i;
            }
        }
    }
}

sim::TornadoSample tornado_at(const world::Position& base) {
    sim::TornadoSample t;
    t.base = base;
    t.id = 3;
    t.strength = 1.0f;
    t.core_radius = 2.0f;
    t.top_radius = 10.0f;
    t.taper = 1.0f;
    t.height = 40.0f;
    t.sway = 0.0f;
    t.tangential = 10.0f;
    t.inflow = 2.0f;
    t.updraft = 5.0f;
    return t;
}

TornadoAudio tornado_audio(float audio_gain = 0.5f) {
    defs::TornadoProfile p;
    p.tangential = 10.0f;
    p.inflow = 2.0f;
    p.updraft = 5.0f;
    p.audio_gain = audio_gain;
    p.audio_range = 300.0f;
    return TornadoAudio{{p}, {1}};
}

TEST(TornadoVoices, TheRoarComesFromTheFunnelWallFacingTheListener) {
    const auto base = at(0, 0, 0);
    struct Row {
        world::Position listener;
        world::Position heard;
    };
    const Row rows[] = {
        {at(50, -5, 0), at(2, 0, 0)},    // below the foot: the bottom circle
        {at(50, 60, 0), at(10, 40, 0)},  // above the top: the top circle
        {at(1, 0, 0), at(1, 0, 0)},      // inside the funnel: the listener's own column
    };
    for (const auto& r : rows) {
        const auto v = tornado_voice(tornado_audio(), r.listener, tornado_at(base));
        ASSERT_TRUE(v);
        const auto d = v->position.difference(r.heard);
        EXPECT_NEAR(d[0], 0.0, 1e-4);
        EXPECT_NEAR(d[1], 0.0, 1e-4);
        EXPECT_NEAR(d[2], 0.0, 1e-4);
        EXPECT_EQ(v->range, 300.0f);
        EXPECT_EQ(v->key, 3u);
    }
}

TEST(TornadoVoices, AStillProfileAndASilentProfileGiveFiniteGains) {
    auto still = tornado_audio();
    still.profiles[0].tangential = still.profiles[0].inflow = still.profiles[0].updraft = 0.0f;
    const auto v = tornado_voice(still, at(3, 0, 0), tornado_at(at(0, 0, 0)));
    ASSERT_TRUE(v);
    EXPECT_FLOAT_EQ(v->gain, 0.3f * 0.5f);  // reference speed 0: the floor, never NaN

    AmbientMixer a;
    const sim::TornadoSample tornadoes[] = {tornado_at(at(0, 0, 0))};
    update_tornado_voices(a.mixer, tornadoes, at(3, 0, 0), tornado_audio(0.0f));
    ASSERT_EQ(a.mixer.weather_voices.size(), 1u);
    EXPECT_EQ(a.mixer.weather_voices.begin()->second.volume, 0.0f);
    const auto world = empty_world();
    a.select(at(3, 0, 0), &world);
    EXPECT_TRUE(a.selected().empty());  // kept, never picked
    update_tornado_voices(a.mixer, {}, at(3, 0, 0), tornado_audio());
    EXPECT_TRUE(a.mixer.weather_voices.empty());
}

namespace tornado_reference {

// The voices as a map from key to request kept them, looked up and erased a
// tornado at a time: what the mixer played before its voices were a sorted
// list. The merge must give the same voices, ids and order.
struct MapVoices {
    std::map<std::uint32_t, VoiceRequest> voices;
    std::uint64_t next_id = 1;

    void update(std::span<const sim::TornadoSample> tornadoes, const world::Position& listener,
                const TornadoAudio& audio, std::uint64_t sound_count) {
        std::set<std::uint32_t> seen;
        for (const auto& tornado : tornadoes) {
            const auto v = tornado_voice(audio, listener, tornado);
            if (!v || v->sound >= sound_count) continue;
            seen.insert(v->key);
            auto [it, inserted] = voices.try_emplace(v->key);
            if (inserted) {
                it->second.id = next_id++;
                it->second.sound = v->sound;
                it->second.looping = 1;
            }
            it->second.position = v->position;
            it->second.volume = v->gain;
            it->second.range = v->range;
        }
        std::erase_if(voices, [&](const auto& e) { return !seen.contains(e.first); });
    }
};

}  // namespace tornado_reference

// Tick after tick the server's list changes: ids that are multiples of one
// bucket count, shuffled; an id listed twice; a profile whose sound the
// mixer lacks; tornadoes that go and come back; one that moves.
TEST(TornadoVoices, TheSortedVoicesAreTheVoicesTheMapKept) {
    TornadoAudio audio = tornado_audio();
    audio.profiles.push_back(audio.profiles[0]);
    audio.profiles.back().audio_gain = 0.25f;
    audio.profiles.push_back(audio.profiles[0]);
    audio.sounds = {1, 2, 9};  // the third profile's sound is past the mixer's four
    AmbientMixer a;
    tornado_reference::MapVoices reference;
    const auto listener = at(3, 0, 0);

    std::mt19937 random(11);
    for (int tick = 0; tick < 12; ++tick) {
        std::vector<sim::TornadoSample> list;
        for (std::uint32_t i = 0; i < 40; ++i) {
            if ((i + static_cast<std::uint32_t>(tick)) % 5 == 0) continue;  // gone this tick
            sim::TornadoSample t = tornado_at(at(static_cast<std::int64_t>(i % 7) * 4 + tick, 0, static_cast<std::int64_t>(i / 7)));
            t.id = (i + 1) * 85'229u;
            t.profile = static_cast<std::uint16_t>(i % 3);
            t.strength = 0.5f + 0.01f * static_cast<float>(i);
            list.push_back(t);
        }
        // A key listed twice, the second elsewhere and of the other sound.
        const auto of_first = std::find_if(list.begin(), list.end(), [](const auto& t) { return t.profile == 0; });
        ASSERT_NE(of_first, list.end());
        sim::TornadoSample twice = *of_first;
        twice.base = at(-20, 0, 5);
        twice.profile = 1;
        list.push_back(twice);
        std::shuffle(list.begin(), list.end(), random);

        update_tornado_voices(a.mixer, list, listener, audio);
        reference.update(list, listener, audio, a.mixer.sound_count);

        ASSERT_EQ(a.mixer.weather_voices.size(), reference.voices.size()) << "tick " << tick;
        auto expected = reference.voices.begin();
        for (const auto& [key, got] : a.mixer.weather_voices) {
            const VoiceRequest& want = expected->second;
            EXPECT_EQ(key, expected->first) << "tick " << tick;
            EXPECT_EQ(got.id, want.id) << "tick " << tick << " key " << key;
            EXPECT_EQ(got.sound, want.sound) << "tick " << tick << " key " << key;
            EXPECT_EQ(got.looping, want.looping);
            EXPECT_EQ(got.volume, want.volume) << "tick " << tick << " key " << key;
            EXPECT_EQ(got.range, want.range);
            ASSERT_TRUE(got.position && want.position);
            EXPECT_EQ(*got.position, *want.position) << "tick " << tick << " key " << key;
            ++expected;
        }
        EXPECT_EQ(a.mixer.next_voice_id, reference.next_id) << "tick " << tick;
    }
    // The ambience picks among them as it did among the map's.
    const auto world = empty_world();
    a.select(listener, &world);
    std::vector<std::uint64_t> picked;
    for (const auto& v : a.selected()) picked.push_back(v.id);
    std::vector<std::uint64_t> heard;
    for (const auto& [key, v] : reference.voices) heard.push_back(v.id);
    std::sort(picked.begin(), picked.end());
    std::sort(heard.begin(), heard.end());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(picked, heard);  // fewer voices than slots: every one plays
}

}  // namespace
}  // namespace tovek::audio
