#pragma once
// A list of interface sounds played in order, again and again within one
// frame (every chat line plays the same chat cues). Once every voice slot
// holds an interface sound at least as loud as what is still to come, the
// mixer would refuse each of the rest: they are counted as refused at once,
// each with the voice id it would have taken, instead of being tried one by
// one, so what the batch holds, the ids and the drop counts are what
// playing each of them would have left.

#include <cstdint>
#include <span>
#include <vector>

#include "audio/mixer.hpp"

namespace tovek::audio {

class InterfaceRun {
public:
    // The gains are the mixer's bank's, as they stand for this frame.
    InterfaceRun(const Mixer& mixer, std::span<const std::uint64_t> sounds);

    void play(Mixer& mixer) const;

private:
    // The first position at or after `from` whose gain is above `floor`,
    // or the size.
    std::size_t first_above(std::size_t from, float floor) const noexcept;

    std::vector<std::uint64_t> sounds_;
    std::vector<float> gains_;         // 0 for a sound the mixer never plays
    std::vector<std::uint32_t> plays_;  // playable sounds before each position
    std::vector<float> highest_;       // a max tree over the gains, leaves from `leaves_`
    std::size_t leaves_ = 1;
};

}  // namespace tovek::audio
