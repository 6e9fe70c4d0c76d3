#pragma once
// One game message of any of the 36 kinds.

#include <cstddef>
#include <variant>

#include "protocol/action_messages.hpp"
#include "protocol/content_messages.hpp"
#include "protocol/edit_messages.hpp"
#include "protocol/frame_part.hpp"
#include "protocol/join_messages.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/navigation_state.hpp"
#include "protocol/objective_state.hpp"
#include "protocol/observer_view.hpp"
#include "protocol/replicated_state.hpp"
#include "protocol/session_description.hpp"
#include "protocol/social_message.hpp"
#include "protocol/status_messages.hpp"
#include "protocol/team_messages.hpp"
#include "protocol/water_update.hpp"

namespace tovek::protocol {

// Alternatives in kind order: the variant index is the wire kind byte.
using GameMessage = std::variant<
    JoinRequest, SessionDescription, WorldTransferRequest, WorldTransferPart, LoadingAllowance, ClientInput,
    ReplicatedState, EditRequest, EditResult, TerrainChange, Depart, JoinRefused, ActionRequest, ActionResult,
    ManifestChunkRequest, ManifestChunk, ObjectiveState, ServerClose, Social, NavigationState, ObserverView,
    FramePart, ArtifactRequest, ArtifactOffer, ArtifactChunkRequest, ArtifactChunk, StatusRequest, StatusReply,
    PathProbe, PathProbeReply, RouteQuery, RouteHints, WaterUpdate, WaterAck, TeamSignal, TeamSignalResult>;

static_assert(std::variant_size_v<GameMessage> == KIND_COUNT);

inline MessageKind kind_of(const GameMessage& message) noexcept {
    return static_cast<MessageKind>(message.index());
}

// The encoding limit of one payload: its kind's limit. A kind whose limit
// depends on its content (the social roster) overloads this.
template <class Body>
std::uint64_t payload_limit(const Body&) noexcept {
    return kind_info(Body::kind).limit;
}

}  // namespace tovek::protocol
