/*
 * Encodes, decodes and validates grenades, placed equipment and emplacements. The three records
 * share a launched head and end with an optional anchor; between them come the fields of their own
 * type. Readers validate the finished record, since its rules relate several fields, and writers
 * validate before the first byte. Distinct ids are a matter of whole lists, which the
 * single-record functions cannot check.
 */
#include "protocol/object_records.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "protocol/distinct_ids.hpp"
#include "protocol/player_body_wire.hpp"
#include "protocol/view_angles.hpp"
#include "protocol/wire_position.hpp"

namespace tovek::protocol {
namespace {

constexpr float OBJECT_SPEED_MAX = 425.01935f;
constexpr std::uint8_t PHASE_LIMIT = 5;
// The index in this table is the face byte on the wire, so reordering it changes the format: {0,
// 1, 0} travels as 3.
constexpr std::array<std::array<std::int32_t, 3>, 6> FACE_NORMALS{{
    {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};

std::optional<std::uint8_t> face_of(const std::array<std::int32_t, 3>& normal) noexcept {
    for (std::uint8_t f = 0; f < FACE_NORMALS.size(); ++f) {
        if (FACE_NORMALS[f] == normal) return f;
    }
    return std::nullopt;
}

// The limit applies to each axis, not to the length: (400, 400, 400) passes although its length is
// about 693. The negated comparison also refuses NaN.
bool velocity_within(const std::array<float, 3>& v) noexcept {
    for (float c : v) {
        if (!(std::fabs(c) <= OBJECT_SPEED_MAX)) return false;
    }
    return true;
}

// Exact comparison is intended: negative zero counts as rest, while the smallest drift or a NaN
// does not.
bool at_rest(const std::array<float, 3>& v) noexcept { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

bool owner_fields_valid(std::uint8_t team, std::uint8_t weapon) noexcept {
    return team <= TEAM_INDEX_MAX && weapon != 255;
}

DecodeResult<std::array<float, 3>> read_velocity(ReadCursor& in) {
    std::array<float, 3> v;
    for (auto& c : v) {
        TOVEK_TRY(c, read_finite_f32(in));
    }
    return v;
}

// Grenades, placed equipment and emplacements open with the same fields:
// who launched the object, with which weapon, where it is and how it moves.
template <class Launched>
DecodeStatus read_launched_head(ReadCursor& in, Launched& o) {
    TOVEK_TRY(o.id, in.read_u32());
    TOVEK_TRY(o.owner, in.read_u64());
    TOVEK_TRY(o.team, read_team_index(in));
    TOVEK_TRY(o.weapon, in.read_u8());
    // Checked here because the equipment and emplacement readers do not call owner_fields_valid
    // afterwards; their writers do.
    if (o.weapon == 255) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(o.position, read_position(in));
    TOVEK_TRY(o.velocity, read_velocity(in));
    return core::ok_unit;
}

// Does no validation of the owner fields or velocity, so callers check the record first. If
// write_position fails, the id, owner, team and weapon are already in the output.
template <class Launched>
EncodeStatus write_launched_head(ByteWriter& out, const Launched& o) {
    out.put_u32(o.id);
    out.put_u64(o.owner);
    out.put_u8(o.team);
    out.put_u8(o.weapon);
    TOVEK_TRY_STATUS(write_position(out, o.position));
    for (float c : o.velocity) out.put_f32(c);
    return core::ok_unit;
}

// Applies the record's own rule and the shared owner rule, then requires distinct ids. Two records
// with the same id make the whole list invalid even if each is fine alone.
template <class Record, class Valid>
bool list_valid(std::span<const Record> list, Valid valid) {
    std::vector<std::uint32_t> ids;
    ids.reserve(list.size());
    for (const auto& o : list) {
        if (!valid(o) || !owner_fields_valid(o.team, o.weapon)) return false;
        ids.push_back(o.id);
    }
    return ids_distinct(std::move(ids));
}

}  // namespace

// A timed fuse must have time left, and an armed one must not have reached its total: elapsed 29
// of 30 is valid, 30 of 30 is not.
bool fuse_valid(const Fuse& f) noexcept {
    if (const auto* t = std::get_if<fuse::Timed>(&f)) return t->remaining != 0;
    const auto& a = std::get<fuse::Armed>(f);
    return a.total != 0 && a.elapsed < a.total;
}

DecodeResult<Fuse> read_fuse(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t tag, in.read_u8());
    Fuse f;
    if (tag == 0) {
        fuse::Timed t;
        TOVEK_TRY(t.remaining, in.read_u16());
        f = t;
    } else if (tag == 1) {
        fuse::Armed a;
        // Elapsed takes 16 bits and the total 32, so the two reads are not interchangeable. With
        // the tag, an armed fuse is 7 bytes and a timed one 3.
        TOVEK_TRY(a.elapsed, in.read_u16());
        TOVEK_TRY(a.total, in.read_u32());
        f = a;
    } else {
        return core::fail(DecodeError::Invalid);
    }
    if (!fuse_valid(f)) return core::fail(DecodeError::Invalid);
    return f;
}

EncodeStatus write_fuse(ByteWriter& out, const Fuse& f) {
    if (!fuse_valid(f)) return core::fail(EncodeError::Invalid);
    // The variant index serves as the tag, which matches read_fuse only while Timed is the first
    // alternative and Armed the second.
    out.put_u8(static_cast<std::uint8_t>(f.index()));
    if (const auto* t = std::get_if<fuse::Timed>(&f)) {
        out.put_u16(t->remaining);
    } else {
        const auto& a = std::get<fuse::Armed>(f);
        out.put_u16(a.elapsed);
        out.put_u32(a.total);
    }
    return core::ok_unit;
}

DecodeResult<std::optional<Anchor>> read_anchor(ReadCursor& in) {
    TOVEK_TRY(const bool present, in.read_bool());
    std::optional<Anchor> anchor;
    if (present) {
        Anchor a;
        for (auto& c : a.cell) {
            TOVEK_TRY(c, in.read_i64());
        }
        TOVEK_TRY(const std::uint8_t face, in.read_u8());
        // The byte must be below 6 before it indexes the table of normals.
        if (face >= FACE_NORMALS.size()) return core::fail(DecodeError::Invalid);
        a.normal = FACE_NORMALS[face];
        anchor = a;
    }
    return anchor;
}

// An absent anchor is a single 0 byte. A present one is 26 bytes: the flag, three 64-bit cell
// coordinates and the face.
EncodeStatus write_anchor(ByteWriter& out, const std::optional<Anchor>& anchor) {
    if (!anchor) {
        out.put_u8(0);
        return core::ok_unit;
    }
    // The face is looked up before the presence byte is put, so a normal that is not one of the
    // six axis directions adds nothing to the output.
    const auto face = face_of(anchor->normal);
    if (!face) return core::fail(EncodeError::Invalid);
    out.put_u8(1);
    for (auto c : anchor->cell) out.put_i64(c);
    out.put_u8(*face);
    return core::ok_unit;
}

// Phases 0 to 4 are accepted. A free grenade may move within the speed limit, but an anchored one
// must have zero velocity and a position that suits its anchor.
bool grenade_valid(const ThrownGrenade& g) noexcept {
    if (!body_box_representable(g.position) || !velocity_within(g.velocity)) return false;
    if (!fuse_valid(g.fuse) || g.phase >= PHASE_LIMIT || !owner_fields_valid(g.team, g.weapon)) return false;
    // A grenade may rest on any face.
    return !g.anchor || (at_rest(g.velocity) && rest_position_valid(*g.anchor, g.position));
}

// Run this on a list as a whole; write_placed_equipment sees one record and cannot notice a
// repeated id.
bool equipment_list_valid(std::span<const PlacedEquipment> list) {
    return list_valid(list, [](const PlacedEquipment& o) { return placed_equipment_valid(o); });
}

bool emplacement_list_valid(std::span<const EmplacementState> list) {
    return list_valid(list, [](const EmplacementState& o) { return emplacement_state_valid(o); });
}

DecodeResult<ThrownGrenade> read_thrown_grenade(ReadCursor& in) {
    ThrownGrenade g;
    TOVEK_TRY_STATUS(read_launched_head(in, g));
    TOVEK_TRY(g.fuse, read_fuse(in));
    TOVEK_TRY(g.phase, in.read_u8());
    TOVEK_TRY(g.anchor, read_anchor(in));
    // This has to wait until the anchor is read, because the rest rule compares it with the
    // position and velocity from the head.
    if (!grenade_valid(g)) return core::fail(DecodeError::Invalid);
    return g;
}

EncodeStatus write_thrown_grenade(ByteWriter& out, const ThrownGrenade& g) {
    if (!grenade_valid(g)) return core::fail(EncodeError::Invalid);
    TOVEK_TRY_STATUS(write_launched_head(out, g));
    TOVEK_TRY_STATUS(write_fuse(out, g.fuse));
    out.put_u8(g.phase);
    return write_anchor(out, g.anchor);
}

DecodeResult<PlacedEquipment> read_placed_equipment(ReadCursor& in) {
    PlacedEquipment o;
    TOVEK_TRY_STATUS(read_launched_head(in, o));
    TOVEK_TRY(o.yaw, read_finite_f32(in));
    TOVEK_TRY(o.anchor, read_anchor(in));
    if (!placed_equipment_valid(o)) return core::fail(DecodeError::Invalid);
    return o;
}

EncodeStatus write_placed_equipment(ByteWriter& out, const PlacedEquipment& o) {
    // A record built in memory has not been through read_launched_head, so its team and weapon are
    // checked here as well.
    if (!placed_equipment_valid(o) || !owner_fields_valid(o.team, o.weapon)) return core::fail(EncodeError::Invalid);
    TOVEK_TRY_STATUS(write_launched_head(out, o));
    out.put_f32(o.yaw);
    return write_anchor(out, o.anchor);
}

DecodeResult<EmplacementState> read_emplacement(ReadCursor& in) {
    EmplacementState o;
    TOVEK_TRY_STATUS(read_launched_head(in, o));
    TOVEK_TRY(o.yaw, read_finite_f32(in));
    // The two aim angles sit between the yaw and the anchor, the only difference from the
    // equipment layout, so the formats cannot be read for one another.
    TOVEK_TRY(o.aim_yaw, read_finite_f32(in));
    TOVEK_TRY(o.aim_pitch, read_finite_f32(in));
    TOVEK_TRY(o.anchor, read_anchor(in));
    if (!emplacement_state_valid(o)) return core::fail(DecodeError::Invalid);
    return o;
}

EncodeStatus write_emplacement(ByteWriter& out, const EmplacementState& o) {
    if (!emplacement_state_valid(o) || !owner_fields_valid(o.team, o.weapon)) return core::fail(EncodeError::Invalid);
    TOVEK_TRY_STATUS(write_launched_head(out, o));
    out.put_f32(o.yaw);
    out.put_f32(o.aim_yaw);
    out.put_f32(o.aim_pitch);
    // The anchor goes last, so an unusable normal that passed validation would fail after the
    // earlier fields were written.
    return write_anchor(out, o.anchor);
}

}  // namespace tovek::protocol
