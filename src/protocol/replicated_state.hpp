/*
 * Declares the message with its size limits and its read and write functions. The struct's fields
 * stand in wire order, and the two payload functions follow that order.
 */
#pragma once
// The server's per-tick picture of the shared world as one client needs it.

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/frame_header.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/object_records.hpp"
#include "protocol/player_body_wire.hpp"
#include "protocol/player_records.hpp"
#include "protocol/read_cursor.hpp"
#include "protocol/smoke_record.hpp"
#include "protocol/weather_section.hpp"
#include "protocol/world_event_records.hpp"

namespace tovek::protocol {

// The largest value of the 16-bit player count.
inline constexpr std::size_t REPLICATED_PLAYERS_MAX = 65'535;
// At the minimum of 67 bytes, 62,601 objects take 4,194,267 bytes; at 75 bytes, 55,924
// emplacements take 4,194,300. One more of either would pass 4,194,304.
inline constexpr std::size_t PLACED_OBJECTS_MAX = 62'601;
inline constexpr std::size_t EMPLACEMENTS_MAX = 55'924;

struct ReplicatedState {
    static constexpr MessageKind kind = MessageKind::ReplicatedState;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t tick = 0;
    std::uint32_t input_ack = 0;
    std::uint64_t revision = 0;
    std::uint64_t revision_floor = 0;  // never above revision
    bool in_play = false;
    PlayerBody own_body;
    CombatState combat;
    std::vector<ReplicatedPlayer> players;
    // Ids may repeat here, unlike in the lists of equipment and emplacements.
    std::vector<ThrownGrenade> grenades;
    // This list and the next two share a record type and its rules, but each has its own set of
    // ids.
    std::vector<PlacedEquipment> supplies;
    std::vector<PlacedEquipment> recon_stations;
    std::vector<PlacedEquipment> mines;
    std::vector<EmplacementState> emplacements;
    std::vector<SmokeRecord> smoke;
    std::optional<WeatherState> weather;
    std::vector<TornadoRecord> tornadoes;
    std::vector<DebrisPiece> debris;
    std::vector<WaterFlow> water_flows;
    friend bool operator==(const ReplicatedState&, const ReplicatedState&) = default;
};

std::optional<FrameHeader> frame_header_of(const ReplicatedState& m) noexcept;

// On failure m keeps the fields read so far, so use it only after success.
DecodeStatus read_payload(ReadCursor& in, ReplicatedState& m);
EncodeStatus write_payload(ByteWriter& out, const ReplicatedState& m);

}  // namespace tovek::protocol
