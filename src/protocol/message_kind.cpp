/*
 * Holds one constant table row per message kind and converts between wire bytes, enum values and
 * rows. A received byte goes through kind_from_byte first, and the resulting kind can then be
 * looked up with kind_info.
 */
#include "protocol/message_kind.hpp"

#include "core/assert.hpp"

namespace tovek::protocol {
namespace {

constexpr std::optional<std::uint8_t> none = std::nullopt;

// Rows are found by position, so they must stay in the order of the enum values: row 6 is
// ReplicatedState. A missing row would still compile and leave the last entry with an empty name
// and a limit of 0. The frame classes 0 to 3 are each used by one row.
constexpr std::array<KindInfo, KIND_COUNT> KINDS{{
    {"JoinRequest", DATAGRAM_LIMIT, none},
    {"SessionDescription", DATAGRAM_LIMIT, none},
    {"WorldTransferRequest", DATAGRAM_LIMIT, none},
    {"WorldTransferPart", DATAGRAM_LIMIT, none},
    {"LoadingAllowance", DATAGRAM_LIMIT, none},
    {"ClientInput", DATAGRAM_LIMIT, none},
    {"ReplicatedState", BULK_LIMIT, 0},
    {"EditRequest", DATAGRAM_LIMIT, none},
    {"EditResult", DATAGRAM_LIMIT, none},
    {"TerrainChange", DATAGRAM_LIMIT, none},
    {"Depart", DATAGRAM_LIMIT, none},
    {"JoinRefused", DATAGRAM_LIMIT, none},
    {"ActionRequest", DATAGRAM_LIMIT, none},
    {"ActionResult", DATAGRAM_LIMIT, none},
    {"ManifestChunkRequest", DATAGRAM_LIMIT, none},
    {"ManifestChunk", DATAGRAM_LIMIT, none},
    {"ObjectiveState", BULK_LIMIT, 3},
    {"ServerClose", DATAGRAM_LIMIT, none},
    {"Social", DATAGRAM_LIMIT, 2},
    {"NavigationState", BULK_LIMIT, 1},
    {"ObserverView", DATAGRAM_LIMIT, none},
    {"FramePart", DATAGRAM_LIMIT, none},
    {"ArtifactRequest", DATAGRAM_LIMIT, none},
    {"ArtifactOffer", DATAGRAM_LIMIT, none},
    {"ArtifactChunkRequest", DATAGRAM_LIMIT, none},
    {"ArtifactChunk", DATAGRAM_LIMIT, none},
    {"StatusRequest", DATAGRAM_LIMIT, none},
    {"StatusReply", DATAGRAM_LIMIT, none},
    {"PathProbe", DATAGRAM_LIMIT, none},
    {"PathProbeReply", DATAGRAM_LIMIT, none},
    {"RouteQuery", DATAGRAM_LIMIT, none},
    {"RouteHints", DATAGRAM_LIMIT, none},
    {"WaterUpdate", DATAGRAM_LIMIT, none},
    {"WaterAck", DATAGRAM_LIMIT, none},
    {"TeamSignal", DATAGRAM_LIMIT, none},
    {"TeamSignalResult", DATAGRAM_LIMIT, none},
}};

}  // namespace

const KindInfo& kind_info(MessageKind kind) noexcept {
    const auto index = static_cast<std::size_t>(kind);
    // An enum can hold a value outside its named ones after a cast, and such an index would read
    // past the table.
    TOVEK_ASSERT(index < KIND_COUNT, "message kind in range");
    return KINDS[index];
}

std::optional<MessageKind> kind_from_byte(std::uint8_t byte) noexcept {
    // Byte 35 gives TeamSignalResult and byte 36 gives nothing.
    if (byte >= KIND_COUNT) return std::nullopt;
    return static_cast<MessageKind>(byte);
}

}  // namespace tovek::protocol
