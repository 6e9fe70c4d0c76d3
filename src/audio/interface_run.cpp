#include "audio/interface_run.hpp"

#include <algorithm>

#include "audio/cues.hpp"

namespace tovek::audio {

InterfaceRun::InterfaceRun(const Mixer& mixer, std::span<const std::uint64_t> sounds)
    : sounds_(sounds.begin(), sounds.end()), gains_(sounds.size(), 0.0f), plays_(sounds.size() + 1, 0) {
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        // The gain play_cue weighs an interface request by: full volume, no
        // distance.
        const float g = sounds[i] < mixer.sound_gains.size() ? std::clamp(1.0f, 0.0f, 1.0f) * (mixer.sound_gains[sounds[i]] * 1.0f) : 0.0f;
        gains_[i] = g > 0.0f ? g : 0.0f;
        plays_[i + 1] = plays_[i] + (gains_[i] > 0.0f ? 1 : 0);
    }
    while (leaves_ < sounds.size()) leaves_ *= 2;
    highest_.assign(2 * leaves_, 0.0f);
    std::copy(gains_.begin(), gains_.end(), highest_.begin() + static_cast<std::ptrdiff_t>(leaves_));
    for (std::size_t i = leaves_ - 1; i > 0; --i) highest_[i] = std::max(highest_[2 * i], highest_[2 * i + 1]);
}

std::size_t InterfaceRun::first_above(std::size_t from, float floor) const noexcept {
    if (from >= gains_.size()) return gains_.size();
    // Up from the leaf while nothing to the right within the node is above
    // the floor, then down to the leftmost leaf above it.
    std::size_t node = leaves_ + from;
    if (highest_[node] > floor) return from;
    for (;;) {
        while (node % 2 == 1) {
            node /= 2;
            if (node == 0) return gains_.size();
        }
        ++node;  // the right sibling: everything in it lies after `from`
        if (highest_[node] > floor) break;
    }
    while (node < leaves_) node = highest_[2 * node] > floor ? 2 * node : 2 * node + 1;
    return std::min(node - leaves_, gains_.size());
}

void InterfaceRun::play(Mixer& mixer) const {
    if (!mixer.output_usable() || !mixer.controls->active.load()) return;
    std::size_t at = 0;
    while (at < sounds_.size()) {
        if (const auto floor = mixer.interface_floor()) {
            const std::size_t next = first_above(at, *floor);
            mixer.refuse_interface_cues(plays_[next] - plays_[at]);
            at = next;
            if (at == sounds_.size()) return;
        }
        if (gains_[at] > 0.0f) {
            VoiceRequest request = interface_sound(sounds_[at]);
            mixer.play_cue(request);
        }
        ++at;
    }
}

}  // namespace tovek::audio
