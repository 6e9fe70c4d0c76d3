/*
 * Times merging one snapshot's worth of players and objects into tracks that persist between
 * iterations. definitions builds the list that the objects refer to by position, and
 * BM_MergeSnapshot fills its inputs before timing, then merges the same ones again under a rising
 * tick. The tracks start empty, so the first iteration has to add what later ones find.
 */
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/entity_merge.hpp"
#include "net/interpolation_players.hpp"

namespace {

using namespace tovek;

defs::ProjectileMotion motion() {
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 10.0f;
    m.terminal_speed = 50.0f;
    m.restitution = 0.3f;
    m.friction = 0.5f;
    m.air_shelter = 1.0f;
    return m;
}

// Order matters: the weapon numbers set in BM_MergeSnapshot are positions in this list, with 1 the
// supply, 2 the mine and 3 the emplacement.
std::vector<defs::Definition> definitions() {
    std::vector<defs::Definition> out;
    defs::WeaponDef grenade;
    grenade.projectile = motion();
    out.emplace_back(defs::Box<defs::WeaponDef>(grenade));
    defs::WeaponDef supply;
    supply.supply.emplace();
    supply.supply->motion = motion();
    out.emplace_back(defs::Box<defs::WeaponDef>(supply));
    defs::WeaponDef mine = grenade;
    mine.mine.emplace();
    out.emplace_back(defs::Box<defs::WeaponDef>(mine));
    defs::WeaponDef emplacement = grenade;
    emplacement.emplacement.emplace();
    out.emplace_back(defs::Box<defs::WeaponDef>(emplacement));
    return out;
}

// One snapshot's worth of merging: 64 players, 120 grenades, 30 supplies,
// 30 mines and 20 emplacements, every object already tracked.
void BM_MergeSnapshot(benchmark::State& state) {
    const net::IndexedDefinitions defs(definitions());
    std::vector<protocol::ReplicatedPlayer> players(64);
    for (std::size_t i = 0; i < players.size(); ++i) players[i].id = 1000 + i;
    std::vector<sim::ThrownGrenade> grenades(120);
    // Ids go up in sevens to 119 * 7 = 833, which stays below 997, so no two grenades share an id.
    for (std::size_t i = 0; i < grenades.size(); ++i) grenades[i].id = static_cast<std::uint32_t>(i * 7 % 997);
    std::vector<sim::PlacedEquipment> supplies(30), mines(30);
    for (std::uint32_t i = 0; i < 30; ++i) {
        supplies[i].id = i;
        supplies[i].weapon = 1;
        // Mines use the same ids 0 to 29 as supplies; the two kinds are merged into separate
        // tracks.
        mines[i].id = i;
        mines[i].weapon = 2;
    }
    std::vector<sim::EmplacementState> emplacements(20);
    for (std::uint32_t i = 0; i < 20; ++i) {
        emplacements[i].id = i;
        emplacements[i].weapon = 3;
    }
    net::PlayerSamples samples;
    net::GrenadeTracks grenade_tracks;
    net::EquipmentTracks supply_tracks, mine_tracks;
    net::EmplacementTracks emplacement_tracks;
    std::uint32_t tick = 1;
    for (auto _ : state) {
        (void)net::record_player_samples(samples, tick, tick, players);
        net::merge_grenades(grenade_tracks, tick, grenades, defs);
        net::merge_supplies(supply_tracks, tick, supplies, defs);
        net::merge_mines(mine_tracks, tick, mines, defs);
        net::merge_emplacements(emplacement_tracks, tick, tick, emplacements, defs);
        // A new tick per iteration makes each merge a newer snapshot rather than a repeat of the
        // last.
        ++tick;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MergeSnapshot);

}  // namespace
