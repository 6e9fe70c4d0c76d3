#pragma once
// What a client's map shows at one server tick: the subjects its side can
// see, the signals placed by that side and its sensor reports.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/frame_header.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

inline constexpr std::size_t MAP_SUBJECTS_MAX = 66'043;
inline constexpr std::size_t MAP_PLAYERS_MAX = 65'535;
inline constexpr std::size_t MAP_SIGNALS_MAX = 65'535;
inline constexpr std::size_t SENSOR_REPORTS_MAX = 80'659;
inline constexpr std::uint64_t MAP_SPAN_MAX = 2'147'483'647;

enum class SubjectKind : std::uint8_t { Player = 0, Anchor = 1, Marker = 2 };

struct MapSubject {
    SubjectKind kind = SubjectKind::Player;
    bool kind_flag = false;  // false for anchors and markers
    std::uint64_t id = 0;    // a player's id, or the team of an anchor or marker
    std::uint8_t team = 0;
    world::Position position;
    float yaw = 0.0f;  // travels quantised to 16 bits
    friend bool operator==(const MapSubject&, const MapSubject&) = default;
};

struct MapSignal {
    std::uint64_t issuer = 0;
    std::uint8_t team = 0;
    std::uint16_t kind = 0;  // carried unchecked
    world::Position position;
    std::uint64_t issued = 0;
    std::uint64_t expires = 0;
    friend bool operator==(const MapSignal&, const MapSignal&) = default;
};

struct MapSensorReport {
    world::Position position;
    std::uint64_t observed = 0;
    std::uint64_t expires = 0;
    friend bool operator==(const MapSensorReport&, const MapSensorReport&) = default;
};

struct NavigationState {
    static constexpr MessageKind kind = MessageKind::NavigationState;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t tick = 0;
    std::uint16_t life = 0;
    std::optional<std::uint8_t> team;  // of the viewed player
    std::uint64_t viewer = 0;
    std::vector<MapSubject> subjects;
    std::vector<MapSignal> signals;
    std::vector<MapSensorReport> sensor_reports;
    friend bool operator==(const NavigationState&, const NavigationState&) = default;
};

// Heading over the full turn in 16 bits, in f32 arithmetic.
std::uint16_t quantise_yaw(float yaw) noexcept;
float dequantise_yaw(std::uint16_t q) noexcept;

bool map_subjects_valid(std::span<const MapSubject> subjects);
bool map_signals_valid(std::span<const MapSignal> signals, const std::optional<std::uint8_t>& team);
bool sensor_reports_valid(std::span<const MapSensorReport> reports, const std::optional<std::uint8_t>& team,
                          std::uint32_t tick) noexcept;

std::optional<FrameHeader> frame_header_of(const NavigationState& m) noexcept;

DecodeStatus read_payload(ReadCursor& in, NavigationState& m);
EncodeStatus write_payload(ByteWriter& out, const NavigationState& m);

}  // namespace tovek::protocol
