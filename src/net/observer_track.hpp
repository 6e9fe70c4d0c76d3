#pragma once
// The one player a spectator watches, drawn between observer updates: a
// short history of that player's states on a snapshot clock, interpolated
// at the render time. The history restarts when the player, the life or the
// first flag changes, or the body jumps more than 8 cells.

#include <array>
#include <cstdint>
#include <optional>

#include "net/interpolation_clock.hpp"
#include "protocol/observer_view.hpp"

namespace tovek::net {

struct ObserverSample {
    std::uint64_t count = 0;
    std::optional<protocol::ObservedPlayer> state;  // absent: nobody observed
};

class ObserverTrack {
public:
    static constexpr std::size_t kSamples = 8;

    // Header bytes: the observed subject's kind and team.
    // Whether the view was taken: an old or repeated tick is refused.
    bool push(std::uint32_t tick, std::uint64_t now, std::array<std::uint8_t, 2> header,
              const std::optional<protocol::ObservedPlayer>& state);
    bool push(const protocol::ObserverView& view, std::uint64_t now);
    void reset() noexcept { *this = ObserverTrack{}; }

    const SnapshotClock& clock() const noexcept { return clock_; }
    std::size_t size() const noexcept { return size_; }
    const ObserverSample& sample(std::size_t i) const noexcept { return samples_[i]; }
    std::array<std::uint8_t, 2> header() const noexcept { return header_; }

private:
    SnapshotClock clock_;
    std::array<ObserverSample, kSamples> samples_{};
    std::size_t size_ = 0;
    std::array<std::uint8_t, 2> header_{};
};

// The observed player at the frame's time; absent when nobody is observed
// or the track is empty.
std::optional<protocol::ObservedPlayer> interpolate_observed_player(const ObserverTrack& track, std::uint64_t now,
                                                                    float fraction);

}  // namespace tovek::net
