#pragma once
// The last three lists of the replicated state: active tornadoes, loose
// debris pieces and falling water streams.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "defs/replicated_weather.hpp"
#include "protocol/byte_writer.hpp"
#include "protocol/read_cursor.hpp"
#include "sim/object_records.hpp"
#include "world/position.hpp"
#include "world/terrain.hpp"

namespace tovek::protocol {

inline constexpr std::size_t TORNADOES_MAX = 46'091;
inline constexpr std::size_t DEBRIS_MAX = 69'905;
inline constexpr std::size_t WATER_FLOWS_MAX = 47'127;

// The replicated tornado is the record the weather definitions check
// against: travel of 1 to 2^30 - 2 ticks, start and target at ground level
// (offset y 0) in the same cell row, not the same point.
using TornadoRecord = defs::TornadoRecord;

// A loose debris piece as the simulation carries it; its id is unique in the
// list.
using DebrisPiece = sim::DebrisPiece;

struct WaterFlow {
    world::Position source;   // on a vertical cell face
    world::Position landing;  // centred in its cell, lower than the source
    std::uint32_t start_tick = 0;
    float flow = 1.0f;     // above zero
    float gravity = 1.0f;  // above zero
    std::uint8_t direction = 0;  // 0 +x, 1 -x, 2 +z, 3 -z
    std::array<std::uint8_t, 3> color{};
    std::uint8_t opacity = 255;  // nonzero
    friend bool operator==(const WaterFlow&, const WaterFlow&) = default;
};

bool tornado_valid(const TornadoRecord& t) noexcept;
using sim::debris_piece_valid;
bool water_flow_geometry_valid(const WaterFlow& f) noexcept;
// The stream against the installed world and the current tick.
bool water_flow_valid(const WaterFlow& f, const world::WorldBounds& bounds, std::uint32_t tick) noexcept;

DecodeResult<std::vector<TornadoRecord>> read_tornadoes(ReadCursor& in);
EncodeStatus write_tornadoes(ByteWriter& out, std::span<const TornadoRecord> list);
DecodeResult<std::vector<DebrisPiece>> read_debris(ReadCursor& in);
EncodeStatus write_debris(ByteWriter& out, std::span<const DebrisPiece> list);
DecodeResult<std::vector<WaterFlow>> read_water_flows(ReadCursor& in);
EncodeStatus write_water_flows(ByteWriter& out, std::span<const WaterFlow> list);

}  // namespace tovek::protocol
