#pragma once
// Where a sound sits for the listener: its distance gain and pan, the
// occlusion factor, and the voice-slot allocation with its stealing order.

#include <cmath>
#include <optional>

#include "audio/messages.hpp"
#include "platform/os/clock.hpp"

namespace tovek::audio {

// Distance gain max(0, 1 - x/80) / (1 + 0.04 x) with x = 80 d / range, pan
// along the frame's lateral axis; occlusion 0. All zero when the distance or
// the axis is not finite.
SpatialParams spatial_params(const world::Position& position, const ListenerFrame& frame, float range) noexcept;

// 1 - 0.65 clamp(o, 0, 1): a fully occluded voice keeps 35 % of its gain.
inline float occlusion_factor(float occlusion) noexcept {
    const float o = occlusion < 0.0f ? 0.0f : (occlusion > 1.0f ? 1.0f : occlusion);
    return 1.0f - 0.65f * (std::isnan(occlusion) ? 0.0f : o);
}

Instant to_instant(os::MonotonicTime t) noexcept;
os::MonotonicTime from_instant(const Instant& i) noexcept;

// Puts the request into the first free slot, or in place of the lowest key
// (lowest index among equals) when its own key is strictly greater. Gives
// back the request that did not get or lost a slot.
std::optional<VoiceRequest> allocate_voice(RequestSlots& slots, InstantSlots& started_at,
                                           const VoiceRequest& request, const Instant& now) noexcept;

}  // namespace tovek::audio
