/*
 * Keeps a short history of one observed player and rebuilds that player's state at a render time.
 * A push is gated by the snapshot clock and drops the history when the player vanishes or is no
 * longer the same life, so the samples that remain can be blended. Interpolation blends motion
 * between the two samples around the render time and takes fields that cannot blend from a single
 * sample.
 */
#include "net/observer_track.hpp"

#include <algorithm>
#include <cmath>

#include "net/interpolation_gauge.hpp"

namespace tovek::net {
namespace {

constexpr double kLifeJumpSquared = 64.0;
// 1 - 2^-25: from here on, fields that cannot blend take the newer sample.
constexpr float kStepSwitch = 0.99999997f;

bool same_life(const protocol::ObservedPlayer& a, const protocol::ObservedPlayer& b) noexcept {
    if (a.id != b.id || a.life != b.life || a.flags[0] != b.flags[0]) return false;
    // A long move also ends the history: an offset of (4, 4, 4) gives 48 and keeps it, (5, 5, 4)
    // gives 66 and does not.
    const world::Vec3d d = b.body.position.difference(a.body.position);
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= kLifeJumpSquared;
}

float lerp(float a, float b, float t) noexcept { return a + (b - a) * t; }

// Along the shorter arc through +-pi.
float lerp_yaw(float a, float b, float t) noexcept {
    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    // fmod keeps its dividend's sign, hence the fold into 0..2pi. From 3.0 to -3.0, d - pi is
    // about 0.283 rather than -6, so t = 0.25 gives about 3.071 and t = 0.75 about -3.071.
    float d = std::fmod(b - a + kPi, kTwoPi);
    if (d < 0.0f) d += kTwoPi;
    float y = std::fmod(a + (d - kPi) * t + kPi, kTwoPi);
    if (y < 0.0f) y += kTwoPi;
    return y - kPi;
}

}  // namespace

// The result says whether the clock took the tick, not whether a sample was stored: an accepted
// push without a state empties the history yet still updates the header.
bool ObserverTrack::push(std::uint32_t tick, std::uint64_t now, std::array<std::uint8_t, 2> header,
                         const std::optional<protocol::ObservedPlayer>& state) {
    if (!clock_.accept(tick, now)) return false;
    header_ = header;
    if (size_ > 0 && samples_[size_ - 1].state) {
        if (!state) {
            size_ = 0;
            return true;
        }
        if (!same_life(*samples_[size_ - 1].state, *state)) size_ = 0;
    } else {
        if (!state) return true;
        size_ = 0;
    }
    if (size_ == kSamples) {
        std::move(samples_.begin() + 1, samples_.end(), samples_.begin());
        --size_;
    }
    samples_[size_++] = ObserverSample{clock_.count, state};
    return true;
}

bool ObserverTrack::push(const protocol::ObserverView& view, std::uint64_t now) {
    return push(view.tick, now, {static_cast<std::uint8_t>(view.subject.kind), view.subject.team}, view.sample);
}

std::optional<protocol::ObservedPlayer> interpolate_observed_player(const ObserverTrack& track, std::uint64_t now,
                                                                    float fraction) {
    const std::size_t n = track.size();
    if (n == 0 || !track.sample(0).state || !track.sample(n - 1).state) return std::nullopt;
    const protocol::ObservedPlayer& newest = *track.sample(n - 1).state;
    const double x = track.clock().render_time(now, fraction);

    const ObserverSample* a = &track.sample(0);
    const ObserverSample* b = nullptr;
    for (std::size_t i = 1; i < n; ++i) {
        const ObserverSample& s = track.sample(i);
        if (!s.state) continue;
        if (static_cast<double>(s.count) >= x) {
            b = &s;
            break;
        }
        a = &s;
    }
    // Past every sample, or with a single one, the newest state is returned as it is, with no
    // extrapolation.
    if (b == nullptr) return newest;

    const double span = static_cast<double>(b->count) - static_cast<double>(a->count);
    const float t = static_cast<float>(std::clamp((x - static_cast<double>(a->count)) / span, 0.0, 1.0));
    const protocol::ObservedPlayer& pa = *a->state;
    const protocol::ObservedPlayer& pb = *b->state;
    const bool stepped = t >= kStepSwitch;

    // Fields that cannot blend come from the newest sample, or step from a
    // to b at the very end of the interval.
    protocol::ObservedPlayer out = newest;
    const auto position = world::Position::lerp(pa.body.position, pb.body.position, t);
    if (!position) return std::nullopt;
    // Body fields not blended below come from a or b, not from newest, so they stay close in time
    // to the blended motion.
    sim::PlayerBody body = stepped ? pb.body : pa.body;
    body.position = *position;
    for (int k = 0; k < 3; ++k) body.velocity[k] = lerp(pa.body.velocity[k], pb.body.velocity[k], t);
    body.step_offset = lerp(pa.body.step_offset, pb.body.step_offset, t);
    out.body = body;
    out.yaw = lerp_yaw(pa.yaw, pb.yaw, t);
    out.pitch = lerp(pa.pitch, pb.pitch, t);
    // same_life ignores the weapon, so one history can span a weapon change. The newest sample
    // counts too, because out already carries its weapon.
    const bool same_item = pa.weapon == pb.weapon && pb.weapon == newest.weapon;
    const TaggedGauge gauge = interpolate_u16_drop({pa.task_remaining, pa.task_total}, {pb.task_remaining, pb.task_total},
                                                   {newest.task_remaining, newest.task_total}, same_item, t);
    out.task_remaining = gauge.value;
    out.task_total = gauge.tag;
    return out;
}

}  // namespace tovek::net
