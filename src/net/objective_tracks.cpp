/*
 * Turns successive objective updates into short histories and reads them back at a render time
 * between updates. Applying an update first asks the snapshot clock, then compares each entry with
 * its newest stored sample to choose between gliding and jumping, and stores the new sample under
 * the clock's count. Sampling takes its render time from the same clock and blends the two samples
 * around it, changing nothing.
 */
#include "net/objective_tracks.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"

namespace tovek::net {
namespace {

constexpr double kAcross = 0.001;
constexpr double kUpDown = 8.0;

// An index past the end reads as 0, so lists of different lengths compare as if the shorter were
// padded with zeros.
std::uint8_t byte_at(const std::vector<std::uint8_t>& list, std::size_t i) noexcept {
    return i < list.size() ? list[i] : 0;
}

// Samples stay oldest first from index 0, an order bracket relies on. At the limit of 8, the seven
// newer ones shift down and the new one lands at index 7.
template <class Sample>
void push_sample(std::array<Sample, kTrackSamples>& samples, std::size_t& size, const Sample& s) noexcept {
    if (size == kTrackSamples) {
        std::move(samples.begin() + 1, samples.end(), samples.begin());
        --size;
    }
    samples[size++] = s;
}

// The pair of samples around x and the weight between them; `next` is null
// when x is past every sample.
template <class Sample>
struct Bracket {
    const Sample* previous;
    const Sample* next;
    float t;
};

template <class Sample>
Bracket<Sample> bracket(const std::array<Sample, kTrackSamples>& samples, std::size_t size, double x,
                        const char* broken) {
    TOVEK_ASSERT(size >= 1 && size <= kTrackSamples && samples[0].present, broken);
    const Sample* a = &samples[0];
    // Counts 10, 13, 16 at x = 14 pass 13 and stop at 16, for a weight of 1/3. At x = 8 the clamp
    // holds the weight at 0, so the oldest sample shows; at x = 17 the loop runs out and the
    // newest is returned alone.
    for (std::size_t i = 1; i < size; ++i) {
        const Sample& s = samples[i];
        if (!s.present) continue;
        if (static_cast<double>(s.count) >= x) {
            const double span = static_cast<double>(s.count) - static_cast<double>(a->count);
            const double t = std::clamp((x - static_cast<double>(a->count)) / span, 0.0, 1.0);
            return {a, &s, static_cast<float>(t)};
        }
        a = &s;
    }
    return {a, nullptr, 0.0f};
}

world::Position blend(const world::Position& a, const world::Position& b, float t) {
    const auto p = world::Position::lerp(a, b, t);
    TOVEK_ASSERT(p.has_value(), "finite segment weight");
    return *p;
}

std::vector<std::uint8_t> bits_as_bytes(const std::vector<bool>& bits) {
    return std::vector<std::uint8_t>(bits.begin(), bits.end());
}

}  // namespace

void PositionTrack::append(const TimedPosition& p) noexcept { push_sample(samples, size, p); }

bool same_place(const world::Position& stored, const world::Position& next) noexcept {
    const world::Vec3d d = next.difference(stored);
    return std::fabs(d[0]) <= kAcross && std::fabs(d[2]) <= kAcross && std::fabs(d[1]) <= kUpDown;
}

world::Position sample_position_track(const PositionTrack& track, double x) {
    const auto b = bracket(track.samples, track.size, x, "position sample");
    if (b.next == nullptr) return b.previous->position;
    return blend(b.previous->position, b.next->position, b.t);
}

void ObjectiveTracks::apply(std::uint32_t tick, std::uint64_t now, std::vector<std::uint8_t> first_team_bytes,
                            std::vector<std::uint8_t> second_team_bytes, const protocol::ObjectiveRecord& update) {
    // A refused update must leave no trace: histories, state bytes and team bytes all keep
    // describing the last accepted one.
    if (!clock_.accept(tick, now)) return;
    const std::array<std::uint8_t, 2> state{static_cast<std::uint8_t>(update.running ? 1 : 0),
                                            update.focus_team.value_or(255)};
    // True just for the update in which a running match stops. The stored bytes start at zero, so
    // a first update never restarts; they may be overwritten only after this comparison.
    const bool restart = state_bytes_[0] != 0 && state[0] == 0;
    state_bytes_ = state;
    const std::uint64_t count = clock_.count;

    teams_.resize(update.teams.size());
    for (std::size_t i = 0; i < update.teams.size(); ++i) {
        TeamTrack& track = teams_[i];
        const protocol::TeamObjective& team = update.teams[i];
        const world::Position& base = team.anchor;
        const world::Position& marker = team.flag.position;
        const std::uint64_t attachment = team.flag.carrier;
        const bool flag = team.flag.return_ticks != 0;
        if (!track.active) {
            track.active = true;
            track.size = 0;
        }
        if (track.size > 0 && track.samples[track.size - 1].present) {
            const TeamSample& newest = track.samples[track.size - 1];
            // Base and marker share each sample, so clearing the track would cut both short.
            // Instead the one that must jump is overwritten in every kept sample, which makes its
            // blend constant while the other still glides. A pickup (carrier 0 to 7, same score,
            // base still) rewrites only the marker; a changed score rewrites both.
            bool rewrite_base = true, rewrite_marker = true;
            if (!restart && team.score == track.state) {
                const bool base_moved = byte_at(first_team_bytes_, i) != byte_at(first_team_bytes, i) ||
                                        !same_place(newest.base, base);
                // A carrier before or after this update is enough to make the marker jump, so
                // pickup, carrying and drop are all shown at once.
                const bool marker_glides = attachment == 0 && track.attachment == 0 &&
                                           byte_at(second_team_bytes_, i) == byte_at(second_team_bytes, i) &&
                                           flag == track.marker_flag && same_place(newest.marker, marker);
                if (marker_glides) {
                    rewrite_base = base_moved;
                    rewrite_marker = false;
                } else if (!base_moved) {
                    rewrite_base = false;
                }
            }
            for (std::size_t k = 0; k < track.size; ++k) {
                if (!track.samples[k].present) continue;
                if (rewrite_base) track.samples[k].base = base;
                if (rewrite_marker) track.samples[k].marker = marker;
            }
        }
        track.attachment = attachment;
        track.marker_flag = flag;
        track.state = team.score;
        push_sample(track.samples, track.size, TeamSample{true, count, base, marker});
    }

    // Entries are matched by index alone. If a distant objective takes over index j, same_place
    // fails and the history is cleared; with one sample left, bracket returns it for any render
    // time.
    const auto follow = [&](std::vector<PositionTrack>& tracks, const auto& entries) {
        tracks.resize(entries.size());
        for (std::size_t j = 0; j < entries.size(); ++j) {
            PositionTrack& track = tracks[j];
            const world::Position& p = entries[j].position;
            if (restart || (track.size > 0 && track.newest().present && !same_place(track.newest().position, p)))
                track.clear();
            track.append({true, count, p});
        }
    };
    follow(positions_[0], update.markers);
    follow(positions_[1], update.supply_points);
    follow(positions_[2], update.targets);

    // Replaced only now, since the team loop compares the previous bytes with the new ones.
    first_team_bytes_ = std::move(first_team_bytes);
    second_team_bytes_ = std::move(second_team_bytes);
}

void ObjectiveTracks::apply(const protocol::ObjectiveState& update, std::uint64_t now) {
    apply(update.tick, now, bits_as_bytes(update.anchor_present), bits_as_bytes(update.flag_present), update.record);
}

ObjectiveView ObjectiveTracks::sample(std::uint64_t now, float fraction) const {
    const double x = clock_.render_time(now, fraction);
    ObjectiveView view;
    view.first_team_bytes = first_team_bytes_;
    view.second_team_bytes = second_team_bytes_;
    for (const TeamTrack& track : teams_) {
        // Placeholders keep output index i on team i. Such a track cannot go on to bracket, which
        // asserts at least one sample.
        if (!track.active || track.size == 0) {
            view.bases.emplace_back();
            view.markers.emplace_back();
            continue;
        }
        const auto b = bracket(track.samples, track.size, x, "objective sample");
        if (b.next == nullptr) {
            view.bases.push_back(b.previous->base);
            view.markers.push_back(b.previous->marker);
        } else {
            view.bases.push_back(blend(b.previous->base, b.next->base, b.t));
            view.markers.push_back(blend(b.previous->marker, b.next->marker, b.t));
        }
    }
    std::array<std::vector<world::Position>*, 3> out{&view.control_points, &view.supplies, &view.targets};
    for (int k = 0; k < 3; ++k)
        for (const PositionTrack& track : positions_[k]) out[k]->push_back(sample_position_track(track, x));
    return view;
}

}  // namespace tovek::net
