#pragma once
// The per-frame trace of team bases and markers as drawn: a line for each
// team whose drawn base or marker moved since the last presented frame, with
// the session's values beside the drawn ones, so a script can tell a glide
// of the drawing from a jump in the replicated state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "present/presentation_view.hpp"
#include "protocol/objective_state.hpp"
#include "world/position.hpp"

namespace tovek::client {

// Per team index, the base and the marker the presentation draws; none
// where it shows none.
struct ObjectiveSnapshot {
    std::vector<std::optional<world::Position>> bases;
    std::vector<std::optional<world::Position>> markers;
    friend bool operator==(const ObjectiveSnapshot&, const ObjectiveSnapshot&) = default;
};

// A team's marker in its printed form: Marker { position: …, attached_to:
// …, timer: … }.
std::string printed_marker(const protocol::FlagState& flag);

ObjectiveSnapshot objective_snapshot(const present::ObjectiveSample& sample);

// "objective_motion frame={} ms={} team={} base={} base_view={} marker={}
// marker_view={}" for every team of the session whose base or marker entry
// differs from `previous` (an entry present in only one of them differs; no
// previous snapshot has no entries).
std::vector<std::string> objective_motion_lines(const ObjectiveSnapshot& current,
                                                const std::optional<ObjectiveSnapshot>& previous,
                                                const protocol::ObjectiveState& session, std::uint64_t frame,
                                                std::uint64_t ms);

}  // namespace tovek::client
