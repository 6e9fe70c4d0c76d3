#pragma once
// Match objectives drawn between updates: each team's base and flag, and
// every control point, map supply and damageable target, kept as short
// position histories on a snapshot clock and sampled at the render time.
// Small moves glide; anything that jumps, changes hands or changes the
// match's state is shown at once.
//
// From the objective update: the team's base is its anchor, its marker the
// flag (attached while carried, marked while returning), its state the
// score; the per-team lists are the anchor and flag presence bits; the
// first state byte is whether the match runs, so a match that stops
// restarts every history.

#include <array>
#include <cstdint>
#include <vector>

#include "net/interpolation_clock.hpp"
#include "protocol/objective_state.hpp"
#include "world/position.hpp"

namespace tovek::net {

inline constexpr std::size_t kTrackSamples = 8;

struct TimedPosition {
    bool present = false;
    std::uint64_t count = 0;  // the clock's count when it arrived
    world::Position position;
};

struct PositionTrack {
    std::array<TimedPosition, kTrackSamples> samples{};
    std::size_t size = 0;
    // Appending to a full track drops the oldest first.
    void append(const TimedPosition& p) noexcept;
    void clear() noexcept { size = 0; }
    const TimedPosition& newest() const noexcept { return samples[size - 1]; }
};

struct TeamSample {
    bool present = false;
    std::uint64_t count = 0;
    world::Position base;
    world::Position marker;
};

struct TeamTrack {
    bool active = false;
    std::array<TeamSample, kTrackSamples> samples{};
    std::size_t size = 0;
    std::uint64_t attachment = 0;  // carrier of the marker; 0 = nobody
    bool marker_flag = false;
    std::uint16_t state = 0;
};

struct ObjectiveView {
    std::vector<std::uint8_t> first_team_bytes;
    std::vector<std::uint8_t> second_team_bytes;
    std::vector<world::Position> bases;    // the zero position for an inactive team
    std::vector<world::Position> markers;
    std::vector<world::Position> control_points;
    std::vector<world::Position> supplies;
    std::vector<world::Position> targets;
};

// Positions within 0.001 cells across and 8 cells up or down.
bool same_place(const world::Position& stored, const world::Position& next) noexcept;

// The position at render time x: the first sample before it, the newest
// after it, or the blend of the two around it.
world::Position sample_position_track(const PositionTrack& track, double render_time);

class ObjectiveTracks {
public:
    // The update must hold a flag and a score for every team entry: the
    // session refuses it whole otherwise.
    void apply(std::uint32_t tick, std::uint64_t now, std::vector<std::uint8_t> first_team_bytes,
               std::vector<std::uint8_t> second_team_bytes, const protocol::ObjectiveRecord& update);
    // Team bytes from the update's presence bits.
    void apply(const protocol::ObjectiveState& update, std::uint64_t now);
    ObjectiveView sample(std::uint64_t now, float fraction) const;
    void reset() noexcept { *this = ObjectiveTracks{}; }

    const SnapshotClock& clock() const noexcept { return clock_; }
    const std::vector<TeamTrack>& teams() const noexcept { return teams_; }

private:
    SnapshotClock clock_;
    std::array<std::uint8_t, 2> state_bytes_{};
    std::vector<TeamTrack> teams_;
    std::array<std::vector<PositionTrack>, 3> positions_;  // control points, supplies, targets
    std::vector<std::uint8_t> first_team_bytes_;
    std::vector<std::uint8_t> second_team_bytes_;
};

}  // namespace tovek::net
