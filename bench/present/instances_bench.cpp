// The frame's model instance pass on a busy scene against its 0.5 ms share
// of a frame, and one observed player's interpolation against copying its
// newest sample.

#include <benchmark/benchmark.h>

#include "present/model_instances.hpp"
#include "present/observed_players.hpp"

namespace tovek::present {
namespace {

struct CountingSink : InstanceSink {
    std::size_t rows = 0;
    void push(InstanceList, const ModelInstanceRow&) override { ++rows; }
};

world::Position at(double x, double y, double z) { return *world::Position{}.translate({x, y, z}); }

net::PlayerSampleRing ring(std::uint64_t id, double x) {
    net::PlayerSampleRing slot;
    slot.used = true;
    slot.player = id;
    for (std::uint64_t k = 0; k < 8; ++k) {
        net::PlayerSample& s = slot.samples[k];
        s.present = true;
        s.count = 100 + k;
        s.record.id = id;
        s.record.position = at(x + 0.1 * static_cast<double>(k), 10, 20);
        s.record.yaw = 0.3f * static_cast<float>(k);
        s.record.alive = 1;
        s.record.task_remaining = static_cast<std::uint16_t>(40 - k);
        s.record.task_total = 60;
    }
    slot.count = 8;
    return slot;
}

struct BusyScene {
    PlayerPresentation p;
    std::vector<mesh::ChunkMesh> models;
    Frustum frustum;
    std::vector<net::PlayerSampleRing> players;
    net::GrenadeTracks grenades;
    net::EquipmentTracks supplies;
    net::DebrisTracks debris;
    SessionFrame frame;

    BusyScene() {
        defs::WeaponDef rifle;
        defs::ViewPart part;
        part.world = true;
        rifle.view.parts = {part, part};
        defs::WeaponDef grenade;
        grenade.mechanism = defs::WeaponMechanism::Projectile;
        grenade.projectile = defs::ProjectileMotion{};
        grenade.projectile->radius = 0.1f;
        defs::WeaponDef jetpack;
        jetpack.mechanism = defs::WeaponMechanism::Utility;
        jetpack.jetpack = defs::JetpackDef{};
        jetpack.jetpack->mount = {{0, 0, 0}, {0, 0, 0}, 1.0f};
        defs::WeaponDef crate;
        crate.mechanism = defs::WeaponMechanism::Utility;
        crate.supply = defs::MedicalSupplyDef{};
        crate.supply->motion.radius = 0.25f;
        p.teams = {{"red", "Red", {255, 0, 0}}, {"blue", "Blue", {0, 0, 255}}};
        p.weapons = {rifle, grenade, jetpack, crate};
        p.weapon_models = {1, 2, 3, 4};
        p.projectile_models = {0, 5, 0, 0};
        p.thrown_models.assign(4, std::nullopt);
        p.placed_models = {std::nullopt, std::nullopt, std::nullopt, 6};
        p.emplacement_gun_models.assign(4, std::nullopt);
        p.view_part_models = {{7, 8}, {}, {}, {}};
        p.sight_entries.assign(4, std::nullopt);
        p.muzzle_offsets.assign(4, {});
        p.body_models = {9, 10, 11, 12, 13, 14};
        p.player_black_key = true;
        models.resize(16);
        for (auto& m : models) m.vertices.push_back({{0, 0, 0}, {100, 100, 100, 0}});
        for (int v = 0; v < 500; ++v) {
            models[5].vertices.push_back(
                {{0.01f * static_cast<float>(v % 10), -0.002f * static_cast<float>(v), 0.0f}, {9, 9, 9, 0}});
        }
        frustum.bounds.assign(16, ModelLocalBounds{{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
        for (std::uint64_t i = 0; i < 64; ++i) {
            players.push_back(ring(i + 2, static_cast<double>(i)));
            for (auto& s : players.back().samples) {
                s.record.link = protocol::PlayerLink{2, true};
                s.record.team = static_cast<std::uint8_t>(i % 2);
            }
        }
        for (std::uint32_t i = 0; i < 200; ++i) {
            net::GrenadeTrack t;
            t.current.record.id = i;
            t.current.record.weapon = 1;
            t.current.record.position = at(i, 12, 5);
            t.current.grounded = i < 50;
            t.previous = t.current;
            t.previous.record.position = at(i, 12.5, 5);
            grenades.tracks[i] = t;
        }
        for (std::uint32_t i = 0; i < 500; ++i) {
            net::DebrisTrack t;
            t.current.position = at(i % 50, 15, i / 50);
            t.previous.position = t.current.position;
            t.current.voxel = 0x00808080u | (12u << 26);
            debris.tracks[i] = t;
        }
        for (std::uint32_t i = 0; i < 100; ++i) {
            net::EquipmentTrack t;
            t.current.weapon = 3;
            t.current.position = at(i, 10, 30);
            t.previous = t.current;
            supplies.tracks[i] = t;
        }
        frame.playing = true;
        frame.mode = ViewMode::Own;
        frame.own_id = 1;
        frame.own.alive = true;
        frame.entities = {&grenades, &supplies, nullptr, nullptr, nullptr, &debris};
    }
};

void BM_ModelInstances(benchmark::State& state) {
    BusyScene s;
    const PresentationView view = build_presentation_view(s.p, s.frame, at(0, 12, 0), {0, 0, 1}, {}, 0.5f);
    const PlayerWindow window{s.players, 103.5, true, false, view.viewed_player};
    std::size_t rows = 0;
    for (auto _ : state) {
        CountingSink sink;
        build_model_instances(sink, s.models, view, window, s.frustum);
        rows = sink.rows;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["budget_us"] = 500;
}

// Interpolates one ring at one render time, again and again.
void time_interpolation(benchmark::State& state, const net::PlayerSampleRing& slot, double t) {
    for (auto _ : state) {
        auto pose = interpolate_observed_entity(slot, t);
        benchmark::DoNotOptimize(pose);
    }
}

void BM_InterpolateObserved(benchmark::State& state) { time_interpolation(state, ring(2, 0), 103.25); }

// A player moving along all three axes (jumping across a slope): no axis
// takes the equal-ends shortcut of the position blend.
void BM_InterpolateObservedEveryAxisMoving(benchmark::State& state) {
    net::PlayerSampleRing slot = ring(2, 0);
    for (std::uint64_t k = 0; k < 8; ++k) {
        const double step = static_cast<double>(k);
        slot.samples[k].record.position = at(0.1 * step, 10 + 0.05 * step, 20 - 0.07 * step);
    }
    time_interpolation(state, slot, 103.25);
}

// The peer of the interpolation: the same checks of the ring, the same walk
// for a sample at or after the render time and the same pose built from
// the newest sample, without the blend. A render time past the newest tick
// is the interpolation's own path that finds no later sample, so it walks
// the whole ring (longer than the blended case's walk, which stops at the
// sample after the render time).
void BM_NewestSampleAsPose(benchmark::State& state) { time_interpolation(state, ring(2, 0), 108.0); }

// The bare copy of the newest record: no ring checks, no walk, no pose.
void BM_CopyNewestSample(benchmark::State& state) {
    const net::PlayerSampleRing slot = ring(2, 0);
    for (auto _ : state) {
        protocol::ReplicatedPlayer copy = slot.samples[slot.count - 1].record;
        benchmark::DoNotOptimize(copy);
    }
}

}  // namespace

BENCHMARK(BM_ModelInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterpolateObserved);
BENCHMARK(BM_InterpolateObservedEveryAxisMoving);
BENCHMARK(BM_NewestSampleAsPose);
BENCHMARK(BM_CopyNewestSample);

}  // namespace tovek::present
