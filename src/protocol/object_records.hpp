#pragma once
// Objects that players throw or place: grenades, placed equipment (supply
// packs, recon stations, mines) and gun emplacements, with their fuse and
// resting attachment.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "protocol/byte_writer.hpp"
#include "protocol/read_cursor.hpp"
#include "sim/object_records.hpp"
#include "sim/record_checks.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

// The records are the ones the simulation steps; only their wire forms live
// here.
namespace fuse = sim::fuse;
// Alternatives in wire order: the index is the tag.
using Fuse = sim::Fuse;
static_assert(std::is_same_v<std::variant_alternative_t<0, Fuse>, fuse::Timed> &&
              std::is_same_v<std::variant_alternative_t<1, Fuse>, fuse::Armed>);

bool fuse_valid(const Fuse& f) noexcept;
DecodeResult<Fuse> read_fuse(ReadCursor& in);
EncodeStatus write_fuse(ByteWriter& out, const Fuse& f);

// A resting attachment: a cell and the outward normal of the face.
using Anchor = sim::Anchor;

DecodeResult<std::optional<Anchor>> read_anchor(ReadCursor& in);
// Refuses a normal that is not one of the six axis unit vectors.
EncodeStatus write_anchor(ByteWriter& out, const std::optional<Anchor>& anchor);

// The position lies between about 0.02 and 0.5 cells outside the resting
// face and within the face's square.
using sim::rest_position_valid;

// A grenade's id need not be unique; placed equipment and emplacements have
// ids unique in their lists, and rest (anchored) only on a top face.
using ThrownGrenade = sim::ThrownGrenade;
using PlacedEquipment = sim::PlacedEquipment;
using EmplacementState = sim::EmplacementState;

bool grenade_valid(const ThrownGrenade& g) noexcept;
using sim::placed_equipment_valid;
using sim::emplacement_state_valid;
// Each record's check plus team and weapon rules and unique ids.
bool equipment_list_valid(std::span<const PlacedEquipment> list);
bool emplacement_list_valid(std::span<const EmplacementState> list);

DecodeResult<ThrownGrenade> read_thrown_grenade(ReadCursor& in);
EncodeStatus write_thrown_grenade(ByteWriter& out, const ThrownGrenade& g);
DecodeResult<PlacedEquipment> read_placed_equipment(ReadCursor& in);
EncodeStatus write_placed_equipment(ByteWriter& out, const PlacedEquipment& o);
DecodeResult<EmplacementState> read_emplacement(ReadCursor& in);
EncodeStatus write_emplacement(ByteWriter& out, const EmplacementState& o);

}  // namespace tovek::protocol
