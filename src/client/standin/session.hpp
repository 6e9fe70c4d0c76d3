#pragma once
// Stand-in for the client session until the net session lands: the offline
// idle session the application starts with. It has no transport, no world
// and no player; its tick does nothing and it never departs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/instant.hpp"
#include "core/result.hpp"
#include "sim/player_body.hpp"
#include "sim/tick_input.hpp"
#include "world/world.hpp"

namespace tovek::client {

enum class SessionState : std::uint8_t { Idle = 0, Connecting = 1, Loading = 2, Playing = 3, Disconnected = 4 };

// What a finished departure reports.
enum class DepartureOutcome : std::uint8_t { Acknowledged = 0, Expired = 1, TransportLost = 2 };

struct Departure {
    // Still running, or the outcome.
    std::optional<DepartureOutcome> poll(Instant) { return DepartureOutcome::Acknowledged; }
};

struct PlacementPreview {
    std::string cells = "[]";  // the printed list of cells
    bool valid = false;
    bool dragging = false;
};

class ClientSession {
public:
    // An idle session without a transport, bound to 127.0.0.1:0.
    static core::Result<ClientSession> join_offline();

    SessionState state() const noexcept { return state_; }
    bool playing() const noexcept { return state_ == SessionState::Playing; }
    bool replay_playing() const noexcept { return false; }
    bool views_own_player() const noexcept { return false; }
    const sim::PlayerBody& own_body() const noexcept { return body_; }
    std::uint64_t world_revision() const noexcept { return 0; }
    const world::World* world() const noexcept { return nullptr; }
    std::optional<PlacementPreview> placement_preview() const { return std::nullopt; }
    void clear_placement_preview() noexcept {}

    core::Status<> tick_client(const sim::TickInput& input, Instant now);
    // Ends a live session with a reason; an idle session stays as it is.
    void disconnect(std::string_view reason);
    std::optional<Departure> take_departure() noexcept { return std::nullopt; }

private:
    SessionState state_ = SessionState::Idle;
    sim::PlayerBody body_;
};

}  // namespace tovek::client
