// The one door through which decoded server messages reach the session:
// sorted by kind, checked against the admitted session, its transfer and
// epoch and its capacity, frame parts reassembled, the small kinds handled
// here. Ending the session is not an error: the handler disconnects and
// returns success.

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "protocol/join_messages.hpp"
#include "protocol/team_messages.hpp"

namespace tovek::net {

namespace {

using protocol::MessageKind;

enum class Scope : std::uint8_t {
    Dropped,      // kinds a server never sends to a client
    Own,          // checked by their own rule
    Session,      // the session id must match
    Transfer,     // the session id and the transfer number must match
};

// Hands a manifest chunk to the resolver's manifest download; true when it
// took it (the resolver refuses once it no longer downloads the manifest).
bool forward_manifest_chunk(const protocol::ManifestChunk& chunk, os::MonotonicTime clock_now,
                            ContentResolution* content_load) {
    return content_load != nullptr && content_load->accept_manifest_chunk(chunk, clock_now);
}

Scope scope_of(MessageKind kind) {
    switch (kind) {
    case MessageKind::JoinRequest:
    case MessageKind::ArtifactRequest:
    case MessageKind::ArtifactOffer:
    case MessageKind::ArtifactChunkRequest:
    case MessageKind::ArtifactChunk:
    case MessageKind::StatusRequest:
    case MessageKind::RouteQuery:
        return Scope::Dropped;
    case MessageKind::SessionDescription:
    case MessageKind::JoinRefused:
    case MessageKind::StatusReply:
    case MessageKind::PathProbeReply:
    case MessageKind::RouteHints:
        return Scope::Own;
    case MessageKind::WorldTransferPart:
    case MessageKind::ReplicatedState:
    case MessageKind::EditResult:
    case MessageKind::TerrainChange:
    case MessageKind::ActionResult:
    case MessageKind::ObjectiveState:
    case MessageKind::NavigationState:
    case MessageKind::ObserverView:
    case MessageKind::WaterUpdate:
    case MessageKind::TeamSignalResult:
        return Scope::Transfer;
    default:
        return Scope::Session;
    }
}

// The session id of a session-scoped message.
std::uint64_t session_of(const protocol::GameMessage& message) {
    return std::visit(
        [](const auto& m) -> std::uint64_t {
            if constexpr (requires { m.session; }) {
                return m.session;
            } else {
                return 0;
            }
        },
        message);
}

// The transfer number (the wire's epoch) of a transfer-checked message.
std::uint32_t transfer_of(const protocol::GameMessage& message) {
    return std::visit(
        [](const auto& m) -> std::uint32_t {
            if constexpr (requires { m.epoch; }) {
                return m.epoch;
            } else {
                return 0;
            }
        },
        message);
}

void bump(std::uint64_t& counter) {
    if (counter != UINT64_MAX) ++counter;
}

}  // namespace

core::Status<> ClientSession::handle_server_message(protocol::GameMessage message) {
    auto& r = *r_;
    const auto kind = protocol::kind_of(message);
    const auto scope = scope_of(kind);
    if (scope == Scope::Dropped) return core::ok_unit;

    if (scope == Scope::Own) {
        switch (kind) {
        case MessageKind::JoinRefused: {
            const auto& refusal = std::get<protocol::JoinRefused>(message);
            if (refusal.join_token == r.client_nonce) disconnect_with_message(std::string(protocol::join_refusal_text(refusal.reason)));
            return core::ok_unit;
        }
        case MessageKind::StatusReply: {
            const auto& reply = std::get<protocol::StatusReply>(message);
            if (r.status_request && r.status_request->nonce == reply.nonce) {
                const auto sent = r.status_request->sent_at;
                r.round_trip = r.clock_now > sent ? r.clock_now - sent : std::chrono::nanoseconds{0};
                r.recent_round_trips.add(*r.round_trip);
                r.status_request.reset();
            }
            return core::ok_unit;
        }
        case MessageKind::PathProbeReply: {
            const auto& reply = std::get<protocol::PathProbeReply>(message);
            if (r.session && *r.session == reply.session && r.path_check && !r.path_check->candidate &&
                r.path_check->probe == reply.probe) {
                r.path_check.reset();
                r.last_received = r.clock_now;
            }
            return core::ok_unit;
        }
        case MessageKind::RouteHints: {
            const auto& part = std::get<protocol::RouteHints>(message);
            r.route_hints.accept_part(part.query, part.index, part.count, part.hint);
            return core::ok_unit;
        }
        default:  // SessionDescription
            return handle_description(std::get<protocol::SessionDescription>(message));
        }
    }

    // Session-scoped checks.
    if (!r.session || session_of(message) != *r.session) return core::ok_unit;
    const bool replicated = kind == MessageKind::ReplicatedState;
    if (replicated) bump(r.state_delivery.received);
    if (scope == Scope::Transfer && transfer_of(message) != r.transfer) {
        if (replicated) bump(r.state_delivery.wrong_transfer);
        return core::ok_unit;
    }
    if (kind == MessageKind::Social && std::get<protocol::Social>(message).social_epoch != r.epoch) {
        return core::ok_unit;
    }
    if (exceeds_capacity(message)) {
        disconnect_with_message("snapshot exceeds admitted server capacity");
        return core::ok_unit;
    }

    switch (kind) {
    case MessageKind::FramePart: {
        const auto& part = std::get<protocol::FramePart>(message);
        const std::uint32_t generation = part.frame_class == protocol::FRAME_CLASS_ROSTER ? r.epoch : r.transfer;
        if (part.epoch != generation) {
            bump(r.state_delivery.wrong_frame_generation);
            return core::ok_unit;
        }
        if (part.frame_class == protocol::FRAME_CLASS_OBJECTIVES && part.total > r.frames.limit_for(part.frame_class)) {
            // The objective limit is the largest objective state that the
            // definitions of this transfer allow, so no sound server goes
            // over it, and a state whose lists differ from the definitions
            // ends the session once whole anyway: ending it now spares
            // holding the parts. The navigation and roster limit follows
            // the capacity but not every list those messages carry, so a
            // sound server may exceed it: such a part is only refused and
            // counted by the assembler.
            disconnect_with_message("server frame exceeds admitted server capacity");
            return core::ok_unit;
        }
        auto result = r.frames.assemble_frame(message, r.tick);
        // The assembler never gives a frame part back: it refuses one.
        if (auto* whole = std::get_if<protocol::GameMessage>(&result)) return handle_server_message(std::move(*whole));
        return core::ok_unit;
    }
    case MessageKind::ServerClose:
        disconnect_with_message("server closed the connection: " + std::get<protocol::ServerClose>(message).reason);
        return core::ok_unit;
    case MessageKind::ManifestChunk:
        if (forward_manifest_chunk(std::get<protocol::ManifestChunk>(message), r.clock_now, r.content_load.get())) {
            r.last_received = r.clock_now;
        }
        return core::ok_unit;
    default:
        break;
    }
    return handle_world_message(std::move(message));
}

bool ClientSession::exceeds_capacity(const protocol::GameMessage& message) const {
    const std::uint64_t capacity = r_->capacity;
    if (const auto* state = std::get_if<protocol::ReplicatedState>(&message)) return state->players.size() > capacity;
    if (const auto* social = std::get_if<protocol::Social>(&message)) {
        const auto* roster = std::get_if<protocol::social::Roster>(&social->body);
        return roster != nullptr && roster->entries.size() > capacity;
    }
    if (const auto* nav = std::get_if<protocol::NavigationState>(&message)) {
        if (nav->signals.size() > capacity) return true;
        std::uint64_t players = 0;
        for (const auto& s : nav->subjects) players += s.kind == protocol::SubjectKind::Player ? 1 : 0;
        return players > capacity;
    }
    return false;
}

}  // namespace tovek::net
