/*
 * Converts the tornado, debris and water flow lists between wire bytes and records, and holds the
 * rules a record must meet. A list is a 32-bit count followed by its records, and each writer puts
 * the fields in the order its reader takes them, so a change to one side needs the same change to
 * the other. Readers check a record right after its fields and refuse the whole list at the first
 * bad one; writers check the entire list before putting the first byte. Ids must be unique among
 * tornadoes and among debris pieces, while water flows carry none.
 */
#include "protocol/world_event_records.hpp"

#include <cmath>
#include <set>

#include "protocol/player_body_wire.hpp"
#include "protocol/wire_position.hpp"

namespace tovek::protocol {
namespace {

constexpr std::uint32_t TRAVEL_MAX = 1'073'741'822;
// Bytes per record, with 36 for a position: debris is 4+2+4+2+36+12 = 60 and a water flow
// 36+36+4+4+4+1+3+1 = 89. A tornado takes 91 without its optional end tick and 95 with it. Adding
// a wire field means changing these too.
constexpr std::size_t TORNADO_MIN = 91, DEBRIS_SIZE = 60, WATER_FLOW_SIZE = 89;

bool positive(float v) noexcept { return std::isfinite(v) && v > 0.0f; }

// The voxel forms a debris piece may carry on the wire.
bool debris_voxel_form_valid(std::uint32_t voxel, std::uint16_t material) noexcept {
    if (voxel == 0) return material == 0;
    const std::uint32_t top = voxel >> 24;
    // The top byte must be 3, or at most 251 with its low two bits 01: 1, 5, 9 and so on up to 249
    // pass, 253 does not.
    return top == 3 || (top <= 251 && (top & 3) == 1);
}

template <class Record, class Valid>
bool ids_unique_and_valid(std::span<const Record> list, Valid valid) {
    std::set<std::uint32_t> ids;
    for (const auto& r : list) {
        if (!valid(r) || !ids.insert(r.id).second) return false;
    }
    return true;
}

DecodeResult<std::uint32_t> read_count(ReadCursor& in, std::size_t record_min) {
    TOVEK_TRY(const std::uint32_t n, in.read_u32());
    // Bounds the count by the bytes left, because the readers size their vector from it before
    // reading a record. Dividing avoids the overflow that multiplying the count could cause. With
    // 200 bytes left and 60-byte debris, 3 passes and 4 is refused.
    if (n > in.remaining() / record_min) return core::fail(DecodeError::Invalid);
    return n;
}

}  // namespace

bool tornado_valid(const TornadoRecord& t) noexcept {
    // One unsigned comparison covers both ends of the range: 0 wraps to 4294967295 and fails like
    // a value that is too large.
    if (t.travel_ticks - 1u > TRAVEL_MAX - 1u) return false;
    if (t.start.cell[1] != t.target.cell[1] || t.start.offset[1] != 0.0f || t.target.offset[1] != 0.0f) return false;
    // The y cells are already known to match here, so x and z decide. Two different offsets within
    // one cell are still a valid path.
    if (t.start.cell[0] == t.target.cell[0] && t.start.cell[2] == t.target.cell[2] && t.start.offset == t.target.offset) {
        return false;
    }
    // The unsigned difference keeps working when the tick counter wraps: birth 4294967290 and end
    // 5 are 11 ticks apart. An end just before the birth wraps to a huge difference and is
    // refused; an end equal to the birth passes.
    return !t.end_tick || *t.end_tick - t.birth_tick <= TRAVEL_MAX;
}

bool water_flow_geometry_valid(const WaterFlow& f) noexcept {
    if (!positive(f.flow) || !positive(f.gravity) || f.opacity == 0 || f.direction > 3) return false;
    const auto& s = f.source;
    const auto& l = f.landing;
    // Strictly lower: a lower cell, or the same cell with a smaller offset. Equal heights fail.
    if (!(l.cell[1] < s.cell[1] || (l.cell[1] == s.cell[1] && l.offset[1] < s.offset[1]))) return false;
    // Axis 0 is x and 2 is z: directions 0 and 1 run along x, 2 and 3 along z, and across is the
    // other horizontal axis.
    const int along = f.direction < 2 ? 0 : 2;
    const int across = 2 - along;
    if (s.offset[along] != 0.0f || l.offset[along] != 0.5f) return false;
    if (s.cell[across] != l.cell[across] || s.offset[across] != 0.5f || l.offset[across] != 0.5f) return false;
    // Offset 0 puts the source on the low face of its cell. Flowing in the positive direction, the
    // water lands in that same cell; in the negative direction it lands one cell lower, so
    // direction 1 from x cell 10 lands in x cell 9. The INT64_MIN test comes first because
    // subtracting 1 from it would overflow.
    if (f.direction % 2 == 0) return s.cell[along] == l.cell[along];
    return s.cell[along] != INT64_MIN && s.cell[along] - 1 == l.cell[along];
}

bool water_flow_valid(const WaterFlow& f, const world::WorldBounds& b, std::uint32_t tick) noexcept {
    const auto inside = [&](const world::Cell3& c) {
        for (int a = 0; a < 3; ++a) {
            if (c[a] < b.min[a] || c[a] >= b.max[a]) return false;
        }
        return true;
    };
    const auto& s = f.source;
    // The upper bound is exclusive, so a source on the top face of the highest cell has y cell
    // equal to max and fails the inside test. This admits it, with offset 0 only.
    const bool on_top = s.cell[1] == b.max[1] && s.offset[1] == 0.0f && s.cell[0] >= b.min[0] &&
                        s.cell[0] < b.max[0] && s.cell[2] >= b.min[2] && s.cell[2] < b.max[2];
    if (!inside(s.cell) && !on_top) return false;
    if (!water_flow_geometry_valid(f) || !inside(f.landing.cell)) return false;
    // The signed difference accepts a start at or before the current tick across a counter wrap:
    // start 4294967290 at tick 5 gives -11.
    return static_cast<std::int32_t>(f.start_tick - tick) <= 0;
}

DecodeResult<std::vector<TornadoRecord>> read_tornadoes(ReadCursor& in) {
    TOVEK_TRY(const std::uint32_t n, read_count(in, TORNADO_MIN));
    std::vector<TornadoRecord> list(n);
    std::set<std::uint32_t> ids;
    for (auto& t : list) {
        TOVEK_TRY(t.id, in.read_u32());
        TOVEK_TRY(t.profile, in.read_u16());
        TOVEK_TRY(t.birth_tick, in.read_u32());
        TOVEK_TRY(t.travel_ticks, in.read_u32());
        TOVEK_TRY(t.seed, in.read_u32());
        TOVEK_TRY(t.start, read_position(in));
        TOVEK_TRY(t.target, read_position(in));
        TOVEK_TRY(const bool has_end, in.read_bool());
        if (has_end) {
            TOVEK_TRY(t.end_tick, in.read_u32());
        }
        if (!tornado_valid(t) || !ids.insert(t.id).second) return core::fail(DecodeError::Invalid);
    }
    return list;
}

EncodeStatus write_tornadoes(ByteWriter& out, std::span<const TornadoRecord> list) {
    if (list.size() > TORNADOES_MAX || !ids_unique_and_valid(list, tornado_valid)) return core::fail(EncodeError::Invalid);
    out.put_u32(static_cast<std::uint32_t>(list.size()));
    for (const auto& t : list) {
        out.put_u32(t.id);
        out.put_u16(t.profile);
        out.put_u32(t.birth_tick);
        out.put_u32(t.travel_ticks);
        out.put_u32(t.seed);
        // A position that fails to write ends the call after the count has gone out, so on failure
        // the output does not hold a whole list.
        TOVEK_TRY_STATUS(write_position(out, t.start));
        TOVEK_TRY_STATUS(write_position(out, t.target));
        out.put_bool(t.end_tick.has_value());
        if (t.end_tick) out.put_u32(*t.end_tick);
    }
    return core::ok_unit;
}

DecodeResult<std::vector<DebrisPiece>> read_debris(ReadCursor& in) {
    TOVEK_TRY(const std::uint32_t n, read_count(in, DEBRIS_SIZE));
    std::vector<DebrisPiece> list(n);
    std::set<std::uint32_t> ids;
    for (auto& d : list) {
        TOVEK_TRY(d.id, in.read_u32());
        TOVEK_TRY(d.kind, in.read_u16());
        TOVEK_TRY(d.voxel, in.read_u32());
        TOVEK_TRY(d.material, in.read_u16());
        TOVEK_TRY(d.position, read_position(in));
        for (auto& v : d.velocity) {
            TOVEK_TRY(v, read_finite_f32(in));
        }
        if (!debris_voxel_form_valid(d.voxel, d.material) || !debris_piece_valid(d) || !ids.insert(d.id).second) {
            return core::fail(DecodeError::Invalid);
        }
    }
    return list;
}

EncodeStatus write_debris(ByteWriter& out, std::span<const DebrisPiece> list) {
    // The reader's voxel form rule is applied too, so that nothing is written
    // that a reader must refuse.
    const auto valid = [](const DebrisPiece& d) {
        return debris_voxel_form_valid(d.voxel, d.material) && debris_piece_valid(d);
    };
    if (list.size() > DEBRIS_MAX || !ids_unique_and_valid(list, valid)) return core::fail(EncodeError::Invalid);
    out.put_u32(static_cast<std::uint32_t>(list.size()));
    for (const auto& d : list) {
        out.put_u32(d.id);
        out.put_u16(d.kind);
        out.put_u32(d.voxel);
        out.put_u16(d.material);
        TOVEK_TRY_STATUS(write_position(out, d.position));
        for (float v : d.velocity) out.put_f32(v);
    }
    return core::ok_unit;
}

DecodeResult<std::vector<WaterFlow>> read_water_flows(ReadCursor& in) {
    TOVEK_TRY(const std::uint32_t n, read_count(in, WATER_FLOW_SIZE));
    std::vector<WaterFlow> list(n);
    for (auto& f : list) {
        TOVEK_TRY(f.source, read_position(in));
        TOVEK_TRY(f.landing, read_position(in));
        TOVEK_TRY(f.start_tick, in.read_u32());
        TOVEK_TRY(f.flow, read_finite_f32(in));
        TOVEK_TRY(f.gravity, read_finite_f32(in));
        TOVEK_TRY(f.direction, in.read_u8());
        for (auto& c : f.color) {
            TOVEK_TRY(c, in.read_u8());
        }
        TOVEK_TRY(f.opacity, in.read_u8());
        // Only the shape is checked here. World bounds and start tick need water_flow_valid, which
        // takes the bounds and tick this reader does not have.
        if (!water_flow_geometry_valid(f)) return core::fail(DecodeError::Invalid);
    }
    return list;
}

EncodeStatus write_water_flows(ByteWriter& out, std::span<const WaterFlow> list) {
    if (list.size() > WATER_FLOWS_MAX) return core::fail(EncodeError::Invalid);
    for (const auto& f : list) {
        if (!water_flow_geometry_valid(f)) return core::fail(EncodeError::Invalid);
    }
    out.put_u32(static_cast<std::uint32_t>(list.size()));
    for (const auto& f : list) {
        TOVEK_TRY_STATUS(write_position(out, f.source));
        TOVEK_TRY_STATUS(write_position(out, f.landing));
        out.put_u32(f.start_tick);
        out.put_f32(f.flow);
        out.put_f32(f.gravity);
        out.put_u8(f.direction);
        out.put_bytes(f.color);
        out.put_u8(f.opacity);
    }
    return core::ok_unit;
}

}  // namespace tovek::protocol
