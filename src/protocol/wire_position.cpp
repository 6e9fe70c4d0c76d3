/*
 * Encodes positions and team bytes with the checks their readers and writers share. Positions
 * outside the accepted form are refused in both directions, never clamped.
 */
#include "protocol/wire_position.hpp"

#include <cmath>

namespace tovek::protocol {

bool position_form_valid(const world::Position& p) noexcept {
    for (float o : p.offset) {
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(o >= 0.0f && o < 1.0f)) return false;
    }
    return true;
}

DecodeResult<world::Position> read_position(ReadCursor& in) {
    world::Cell3 cell;
    world::Offset3 offset;
    for (auto& c : cell) {
        TOVEK_TRY(c, in.read_i64());
    }
    for (auto& o : offset) {
        TOVEK_TRY(o, in.read_f32());
        if (!std::isfinite(o)) return core::fail(DecodeError::Invalid);
    }
    const auto p = world::Position::create(cell, offset);
    if (!p) return core::fail(DecodeError::Invalid);
    return *p;
}

EncodeStatus write_position(ByteWriter& out, const world::Position& p) {
    // Tested before any output, so a refusal writes nothing.
    if (!position_form_valid(p)) return core::fail(EncodeError::Invalid);
    for (auto c : p.cell) out.put_i64(c);
    for (auto o : p.offset) out.put_f32(o);
    return core::ok_unit;
}

bool position_is_zero(const world::Position& p) noexcept {
    for (int a = 0; a < 3; ++a) {
        if (p.cell[a] != 0 || p.offset[a] != 0.0f) return false;
    }
    return true;
}

DecodeResult<std::uint8_t> read_team_index(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t team, in.read_u8());
    if (team > TEAM_INDEX_MAX) return core::fail(DecodeError::Invalid);
    return team;
}

DecodeResult<std::optional<std::uint8_t>> read_optional_team(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t team, in.read_u8());
    // 254 lies between the last team and the absent mark and has no meaning, so it is an error and
    // not an absent team.
    if (team == TEAM_INDEX_MAX + 1) return core::fail(DecodeError::Invalid);
    std::optional<std::uint8_t> result;
    if (team != TEAM_ABSENT) result = team;
    return result;
}

// An empty result means the index can't be encoded; without that test a team of 255 would read
// back as absent.
std::optional<std::uint8_t> optional_team_byte(const std::optional<std::uint8_t>& team) noexcept {
    if (!team) return TEAM_ABSENT;
    if (*team > TEAM_INDEX_MAX) return std::nullopt;
    return *team;
}

}  // namespace tovek::protocol
