#pragma once
// The records behind the player's match requests: the tool or weapon choice
// the client waits for the server to confirm, the single place edit held
// back until the player's body has left its cell, the placement plan that
// a held build input draws, and the social state (name, request queue,
// ordered events, roster, recent results).

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "defs/weapon.hpp"
#include "net/session/held_roster.hpp"
#include "platform/os/clock.hpp"
#include "protocol/action_messages.hpp"
#include "protocol/social_message.hpp"
#include "world/position.hpp"

namespace tovek::net {

// A choice (tool, weapon or loadout) and the action reference it was
// predicted under. Equal to a request when the action (kind and
// parameters) and both reference values agree.
struct ExpectedAction {
    std::array<std::uint32_t, 2> reference{};
    protocol::Action action;
    friend bool operator==(const ExpectedAction&, const ExpectedAction&) = default;
};

inline bool expected_matches(const ExpectedAction& e, const protocol::ActionRequest& sent) noexcept {
    return sent.action == e.action && sent.ack_a == e.reference[0] && sent.ack_b == e.reference[1];
}

struct DeferredPlacement {
    world::Cell3 cell{};
    std::uint64_t deadline = 0;
    std::uint16_t spawn_counter = 0;
    std::uint8_t tool = 0;
    bool off_ground = false;  // armed, or later seen, while the body was airborne
};

struct PlacementPlan {
    std::vector<world::Cell3> cells;
    bool valid = false;
    bool dragging = true;
    defs::WeaponAction action = defs::WeaponAction::PlaceLine;
    std::uint8_t tool = 0;
    world::Cell3 anchor{};
    std::array<std::int32_t, 3> anchor_normal{};
    std::array<std::uint32_t, 2> reference{};
    std::uint32_t transfer = 0;
    std::uint16_t spawn_counter = 0;
    std::optional<std::array<std::uint8_t, 3>> colour;  // set when dragging ends on a colouring tool
    std::uint64_t next_index = 0;
    std::uint64_t revision = 0;
    std::optional<std::uint32_t> awaited_edit;
};

struct QueuedSocial {
    protocol::social::RequestKind request;
    std::uint32_t basis = 0;
};

struct InFlightSocial {
    QueuedSocial entry;
    std::uint64_t last_sent = 0;  // client tick; 0 = not sent yet
};

struct SocialResult {
    protocol::social::RequestKind request;
    std::uint32_t sequence = 0;
    std::uint8_t result = 0;
};

inline constexpr std::size_t social_pending_limit = 8;
inline constexpr std::size_t social_results_kept = 8;
inline constexpr std::uint64_t social_event_budget_initial = 256;
// The least a lost social event waits before it is asked for again: an
// event merely overtaken on the way is not asked for.
inline constexpr std::chrono::nanoseconds social_gap_wait_least = std::chrono::milliseconds(500);

// Events held back behind a missing one: which number they wait for and
// since when (the session clock), or since the resync last asked for it.
struct SocialGap {
    std::uint32_t missing = 0;
    os::MonotonicTime since{};
};

struct SocialSync {
    std::string player_name = "Player";
    bool resync = false;
    std::uint32_t event_sequence = 1;
    std::uint32_t request_sequence = 1;
    std::optional<InFlightSocial> in_flight;
    std::deque<QueuedSocial> queue;
    std::deque<protocol::social::EventKind> events;  // for the presentation, oldest first
    std::map<std::uint32_t, protocol::social::EventKind> buffered;
    std::optional<SocialGap> gap;  // while events are buffered
    // The gap wait the pump last gave, and when the resync flag was last
    // set for a gap or a copy of an applied event.
    std::chrono::nanoseconds gap_wait = social_gap_wait_least;
    std::optional<os::MonotonicTime> last_asked;
    std::uint64_t event_budget = social_event_budget_initial;
    HeldRoster roster;
    std::deque<SocialResult> results;  // newest last
    os::MonotonicTime last_activity{};

    std::size_t pending() const noexcept { return queue.size() + (in_flight ? 1 : 0); }
    // A datagram lost on the way leaves every later event waiting behind
    // its gap, and nothing else would ever ask for it again: once events
    // have waited `wait` for the same missing one, the resync flag is set
    // (so that the server sends the events again from the last applied
    // one), and again after each further `wait` while it is still missing.
    void watch_gap(os::MonotonicTime now, std::chrono::nanoseconds wait) noexcept;
    // A copy of an event already applied. The resync's answer brings such
    // copies of every event that was on its way meanwhile, so each one
    // asking again would keep the resyncs going while events flow: it
    // sets the flag only when the flag was not set within the gap wait.
    void note_applied_copy(os::MonotonicTime now) noexcept;
    // Back to a new session's values but for the player's name, the lists
    // emptied in place: leaving a session allocates nothing (a new value's
    // queues would). A field added above is reset here too.
    void reset() noexcept {
        resync = false;
        event_sequence = 1;
        request_sequence = 1;
        in_flight.reset();
        queue.clear();
        events.clear();
        buffered.clear();
        gap.reset();
        gap_wait = social_gap_wait_least;
        last_asked.reset();
        event_budget = social_event_budget_initial;
        roster.reset();
        results.clear();
        last_activity = {};
    }
};

// Team choices: choosing a team, the extra row after the last team, and
// leaving a team.
inline bool is_team_request(const protocol::social::RequestKind& k) noexcept {
    return std::holds_alternative<protocol::social::SelectTeam>(k) ||
           std::holds_alternative<protocol::social::KeepTeam>(k) ||
           std::holds_alternative<protocol::social::Spectate>(k);
}

// The sequence number of the last team request pending (in flight first,
// then the queue), if any.
std::optional<std::uint32_t> last_team_request(const SocialSync& social) noexcept;

// The social state of a newly admitted session (or epoch): the name kept,
// a rename with it queued first.
SocialSync admitted_social(std::string name);

}  // namespace tovek::net
