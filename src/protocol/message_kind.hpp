#pragma once
// The header every game message starts with and the table of the 36 kinds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovek::protocol {

inline constexpr std::array<std::uint8_t, 4> MAGIC{'T', 'O', 'V', 'K'};
inline constexpr std::uint16_t PROTOCOL_VERSION = 91;
// Magic, two version bytes (most significant first) and the kind byte.
inline constexpr std::size_t HEADER_SIZE = 7;

// Largest message sent or accepted as one datagram.
inline constexpr std::uint64_t DATAGRAM_LIMIT = 1153;
// Largest message of the bulk kinds, carried in frame parts.
inline constexpr std::uint64_t BULK_LIMIT = 4'194'304;

enum class MessageKind : std::uint8_t {
    JoinRequest = 0,
    SessionDescription = 1,
    WorldTransferRequest = 2,
    WorldTransferPart = 3,
    LoadingAllowance = 4,
    ClientInput = 5,
    ReplicatedState = 6,
    EditRequest = 7,
    EditResult = 8,
    TerrainChange = 9,
    Depart = 10,
    JoinRefused = 11,
    ActionRequest = 12,
    ActionResult = 13,
    ManifestChunkRequest = 14,
    ManifestChunk = 15,
    ObjectiveState = 16,
    ServerClose = 17,
    Social = 18,
    NavigationState = 19,
    ObserverView = 20,
    FramePart = 21,
    ArtifactRequest = 22,
    ArtifactOffer = 23,
    ArtifactChunkRequest = 24,
    ArtifactChunk = 25,
    StatusRequest = 26,
    StatusReply = 27,
    PathProbe = 28,
    PathProbeReply = 29,
    RouteQuery = 30,
    RouteHints = 31,
    WaterUpdate = 32,
    WaterAck = 33,
    TeamSignal = 34,
    TeamSignalResult = 35,
};

inline constexpr std::size_t KIND_COUNT = 36;

struct KindInfo {
    std::string_view name;
    // The encoding limit of the kind. Social is bulk only for its roster
    // sub-kind; its entry holds the datagram limit of the other sub-kinds.
    std::uint64_t limit;
    // The frame class of kinds that may span datagrams.
    std::optional<std::uint8_t> frame_class;
};

const KindInfo& kind_info(MessageKind kind) noexcept;

// The kind of a wire kind byte, or nothing above 35.
std::optional<MessageKind> kind_from_byte(std::uint8_t byte) noexcept;

}  // namespace tovek::protocol
