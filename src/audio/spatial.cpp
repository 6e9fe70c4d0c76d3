/*
 * Places a sound relative to the listener, converts between the monotonic clock and Instant, and
 * hands out voice slots. The functions keep no state: the slot arrays belong to the caller, and
 * started_at runs parallel to slots, so both are written together.
 */
#include "audio/spatial.hpp"

#include <algorithm>

namespace tovek::audio {

SpatialParams spatial_params(const world::Position& position, const ListenerFrame& frame, float range) noexcept {
    const world::Vec3d d = position.difference(frame.listener);
    const float distance = static_cast<float>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    const auto& axis = frame.lateral_axis;
    if (!std::isfinite(distance) || !std::isfinite(axis[0]) || !std::isfinite(axis[1]) || !std::isfinite(axis[2]))
        return SpatialParams{0.0f, 0.0f, 0.0f, 0.0f};
    const double x = 80.0 * distance / range;
    float gain = 0.0f;
    // At distance 10 and range 40, x is 20 and the gain 0.75 / 1.8, about 0.417. A zero range
    // makes x infinite or NaN and leaves the gain at 0.
    if (std::isfinite(x) && x >= 0.0) gain = static_cast<float>(std::max(0.0, 1.0 - x / 80.0) / (1.0 + 0.04 * x));
    const double along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
    // The floor of 0.1 avoids dividing by zero and draws very near sounds towards the centre.
    const double pan = std::clamp(along / std::max(static_cast<double>(distance), 0.1), -1.0, 1.0);
    return SpatialParams{distance, gain, static_cast<float>(pan), 0.0f};
}

Instant to_instant(os::MonotonicTime t) noexcept {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    // Clamped before the split, as a negative remainder would wrap in the unsigned fields.
    const auto clamped = ns < 0 ? 0 : ns;
    return Instant{static_cast<std::uint64_t>(clamped / 1'000'000'000),
                   static_cast<std::uint32_t>(clamped % 1'000'000'000)};
}

os::MonotonicTime from_instant(const Instant& i) noexcept {
    return os::MonotonicTime(std::chrono::seconds(i.seconds) + std::chrono::nanoseconds(i.nanoseconds));
}

std::optional<VoiceRequest> allocate_voice(RequestSlots& slots, InstantSlots& started_at,
                                           const VoiceRequest& request, const Instant& now) noexcept {
    for (std::size_t i = 0; i < kVoiceSlots; ++i)
        if (!slots[i]) {
            slots[i] = request;
            started_at[i] = now;
            return std::nullopt;
        }
    // Reached only with every slot full, so the dereferences below are valid.
    std::size_t victim = 0;
    for (std::size_t i = 1; i < kVoiceSlots; ++i)
        if (key_less(*slots[i], *slots[victim])) victim = i;
    if (!key_less(*slots[victim], request)) return request;
    std::optional<VoiceRequest> evicted = slots[victim];
    slots[victim] = request;
    started_at[victim] = now;
    return evicted;
}

}  // namespace tovek::audio
