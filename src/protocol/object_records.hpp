#pragma once
// Objects that players throw or place: grenades, placed equipment (supply
// packs, recon stations, mines) and gun emplacements, with their fuse and
// resting attachment.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "protocol/byte_writer.hpp"
#include "protocol/read_cursor.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

namespace fuse {
struct Timed {
    std::uint16_t remaining = 1;  // nonzero
    friend bool operator==(const Timed&, const Timed&) = default;
};
struct Armed {
    std::uint16_t elapsed = 0;
    std::uint32_t total = 1;  // nonzero, above elapsed
    friend bool operator==(const Armed&, const Armed&) = default;
};
}  // namespace fuse
// Alternatives in wire order: the index is the tag.
using Fuse = std::variant<fuse::Timed, fuse::Armed>;

bool fuse_valid(const Fuse& f) noexcept;
DecodeResult<Fuse> read_fuse(ReadCursor& in);
EncodeStatus write_fuse(ByteWriter& out, const Fuse& f);

// A resting attachment: a cell and the outward normal of the face.
struct Anchor {
    world::Cell3 cell{};
    std::array<std::int32_t, 3> normal{};
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

DecodeResult<std::optional<Anchor>> read_anchor(ReadCursor& in);
// Refuses a normal that is not one of the six axis unit vectors.
EncodeStatus write_anchor(ByteWriter& out, const std::optional<Anchor>& anchor);

// The position lies between about 0.02 and 0.5 cells outside the resting
// face and within the face's square.
bool rest_position_valid(const Anchor& anchor, const world::Position& p) noexcept;

struct ThrownGrenade {
    std::uint32_t id = 0;  // not unique
    std::uint64_t owner = 0;
    std::uint8_t team = 0;
    std::uint8_t weapon = 0;
    world::Position position;
    std::array<float, 3> velocity{};
    Fuse fuse;
    std::uint8_t phase = 0;  // below 5
    std::optional<Anchor> anchor;
    friend bool operator==(const ThrownGrenade&, const ThrownGrenade&) = default;
};

struct PlacedEquipment {
    std::uint32_t id = 0;  // unique in its list
    std::uint64_t owner = 0;
    std::uint8_t team = 0;
    std::uint8_t weapon = 0;
    world::Position position;
    std::array<float, 3> velocity{};
    float yaw = 0.0f;
    std::optional<Anchor> anchor;  // only on a top face, at rest
    friend bool operator==(const PlacedEquipment&, const PlacedEquipment&) = default;
};

struct EmplacementState {
    std::uint32_t id = 0;  // unique in its list
    std::uint64_t owner = 0;
    std::uint8_t team = 0;
    std::uint8_t weapon = 0;
    world::Position position;
    std::array<float, 3> velocity{};
    float yaw = 0.0f;
    float aim_yaw = 0.0f;
    float aim_pitch = 0.0f;
    std::optional<Anchor> anchor;
    friend bool operator==(const EmplacementState&, const EmplacementState&) = default;
};

bool grenade_valid(const ThrownGrenade& g) noexcept;
bool placed_equipment_valid(const PlacedEquipment& o) noexcept;
bool emplacement_state_valid(const EmplacementState& o) noexcept;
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
