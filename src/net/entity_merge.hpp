#pragma once
// Merging the object lists of a received replicated state into the local
// tracks: tracks the server no longer lists go, listed ones are created or
// reset to the server's record, and each learns how many steps it owes to
// stay as far ahead of the snapshot as it was.
//
// Records the session's definitions do not support remove their track;
// nothing is reported.

#include <cstdint>
#include <span>

#include "core/result.hpp"
#include "defs/definition.hpp"
#include "defs/weather_index.hpp"
#include "net/entity_tracks.hpp"
#include "net/indexed_definitions.hpp"
#include "protocol/player_records.hpp"

namespace tovek::net {

// Extra steps owed by a track that stood at track_tick when a snapshot of
// snapshot_tick arrived: how far it had run ahead, at most 5.
std::uint8_t catch_up_steps(std::uint32_t track_tick, std::uint32_t snapshot_tick) noexcept;

void merge_grenades(GrenadeTracks& store, std::uint32_t snapshot_tick, std::span<const sim::ThrownGrenade> received,
                    const IndexedDefinitions& definitions);
void merge_supplies(EquipmentTracks& store, std::uint32_t snapshot_tick,
                    std::span<const sim::PlacedEquipment> received, const IndexedDefinitions& definitions);
void merge_recon_stations(EquipmentTracks& store, std::uint32_t snapshot_tick,
                          std::span<const sim::PlacedEquipment> received,
                          const IndexedDefinitions& definitions);
void merge_mines(EquipmentTracks& store, std::uint32_t snapshot_tick, std::span<const sim::PlacedEquipment> received,
                 const IndexedDefinitions& definitions);
// A list whose tick is not newer than the last accepted one is ignored.
void merge_emplacements(EmplacementTracks& store, std::uint32_t snapshot_tick, std::uint64_t local_tick,
                        std::span<const sim::EmplacementState> received,
                        const IndexedDefinitions& definitions);

// Only while the session has a weather configuration. A piece whose
// profile index names no tornado profile with debris is skipped and its
// track, if any, kept as it was.
void merge_debris(DebrisTracks& store, std::uint32_t snapshot_tick, std::span<const sim::DebrisPiece> received,
                  const defs::IndexedWeather& weather);

// Some grenade is set off by contact as well as by its fuse.
bool has_contact_fused_grenade(const GrenadeTracks& store) noexcept;
// Room for the volumes of n listed players, their index and the steps'
// lookups, charged to the ledger first: a refusal carries the ledger's
// message and changes nothing.
core::Status<> reserve_contact_volumes(GrenadeTracks& store, std::size_t n);
// Rebuilds the store's contact volumes from the received players while a
// contact-fused grenade flies; empties them otherwise. A list the ledger
// has no room for is refused with its message, leaving no volumes.
core::Status<> refresh_contact_volumes(GrenadeTracks& store, const defs::HumanoidDef& humanoid,
                                       std::span<const protocol::ReplicatedPlayer> players,
                                       const IndexedDefinitions& definitions);

}  // namespace tovek::net
