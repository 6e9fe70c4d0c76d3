/*
 * Traces when a team's drawn base or marker changes between presented frames. objective_snapshot
 * reduces a presentation sample to optional positions per team index; the caller keeps the last
 * snapshot and passes it with the new one to objective_motion_lines. That function compares the
 * two and, for each changed team, prints the session's values beside the drawn ones.
 */
#include "client/diagnostics/objective_motion.hpp"

#include "core/printed_form.hpp"

namespace tovek::client {
namespace {

// The entry at `team`, none past the list's end.
const std::optional<world::Position>* entry(const std::vector<std::optional<world::Position>>& list,
                                            std::size_t team) {
    // The pointer leads into the list itself, so it holds just as long as the list is alive and
    // not resized.
    return team < list.size() ? &list[team] : nullptr;
}

// An index past the end and an entry without a value both compare as none. With lists of 2 and 3
// entries, team 2 differs only if the third entry holds a position; without a previous list, a
// team that shows nothing yields no difference.
bool entries_differ(const std::vector<std::optional<world::Position>>& now,
                    const std::vector<std::optional<world::Position>>* before, std::size_t team) {
    const auto* a = entry(now, team);
    const auto* b = before ? entry(*before, team) : nullptr;
    const std::optional<world::Position> none;
    return (a ? *a : none) != (b ? *b : none);
}

std::string printed_position(const std::optional<world::Position>& p) {
    return core::printed_option(p, [](const world::Position& v) { return world::to_string(v); });
}

bool shown(const std::vector<bool>& present, std::size_t team) { return team < present.size() && present[team]; }

}  // namespace

std::string printed_marker(const protocol::FlagState& flag) {
    return "Marker { position: " + world::to_string(flag.position) + ", attached_to: " + std::to_string(flag.carrier) +
           ", timer: " + std::to_string(flag.return_ticks) + " }";
}

ObjectiveSnapshot objective_snapshot(const present::ObjectiveSample& sample) {
    ObjectiveSnapshot s;
    s.bases.resize(sample.anchors.size());
    for (std::size_t i = 0; i < sample.anchors.size(); ++i) {
        // A base counts as drawn at exactly 1, while a marker below counts at any non-zero value:
        // a 2 leaves the base none but keeps the marker. Flag lists shorter than the positions
        // leave the rest none.
        if (i < sample.anchor_shown.size() && sample.anchor_shown[i] == 1) s.bases[i] = sample.anchors[i];
    }
    s.markers.resize(sample.markers.size());
    for (std::size_t i = 0; i < sample.markers.size(); ++i) {
        if (i < sample.marker_shown.size() && sample.marker_shown[i] != 0) s.markers[i] = sample.markers[i];
    }
    return s;
}

std::vector<std::string> objective_motion_lines(const ObjectiveSnapshot& current,
                                                const std::optional<ObjectiveSnapshot>& previous,
                                                const protocol::ObjectiveState& session, std::uint64_t frame,
                                                std::uint64_t ms) {
    std::vector<std::string> lines;
    const auto& teams = session.record.teams;
    // The session's team list sets the range, so snapshot entries beyond it get no line.
    for (std::size_t team = 0; team < teams.size(); ++team) {
        const bool moved = entries_differ(current.bases, previous ? &previous->bases : nullptr, team) ||
                           entries_differ(current.markers, previous ? &previous->markers : nullptr, team);
        if (!moved) continue;
        // The session's value is printed by its own presence bit, independent of what is drawn, so
        // base and base_view may disagree.
        const std::optional<world::Position> base =
            shown(session.anchor_present, team) ? std::optional(teams[team].anchor) : std::nullopt;
        const std::optional<protocol::FlagState> marker =
            shown(session.flag_present, team) ? std::optional(teams[team].flag) : std::nullopt;
        const auto* base_view = entry(current.bases, team);
        const auto* marker_view = entry(current.markers, team);
        lines.push_back("objective_motion frame=" + std::to_string(frame) + " ms=" + std::to_string(ms) +
                        " team=" + std::to_string(team) + " base=" + printed_position(base) +
                        " base_view=" + printed_position(base_view ? *base_view : std::nullopt) +
                        " marker=" + core::printed_option(marker, printed_marker) +
                        " marker_view=" + printed_position(marker_view ? *marker_view : std::nullopt));
    }
    return lines;
}

}  // namespace tovek::client
