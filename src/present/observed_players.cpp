#include "present/observed_players.hpp"

#include <algorithm>
#include <cmath>

#include "net/interpolation_gauge.hpp"

namespace tovek::present {
namespace {

// The smallest double that rounds to 1.0f: from there the later crouch shows.
constexpr double kCrouchSwitch = 0.9999999701976776;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// fmod(x, 2pi) in 32-bit floats without the library call for the turns
// angles in [0, 2pi) produce: within one turn the remainder is x itself, and
// below two it is x - 2pi, exact (the operands are within a factor of two).
float wrapped_turn(float x) noexcept {
    if (x > -kTwoPi && x < kTwoPi) return x;
    if (x >= kTwoPi && x < 2.0f * kTwoPi) return x - kTwoPi;
    return std::fmod(x, kTwoPi);
}

// Every field of the pose as the record holds it, written in place.
void fill_pose(PlayerPose& p, const protocol::ReplicatedPlayer& r) noexcept {
    p.player = r.id;
    p.position = r.position;
    p.stride = r.motion;
    p.yaw = r.yaw;
    p.pitch = r.pitch;
    p.stamp = r.stamp;
    p.life = r.life;
    p.action_remaining = r.task_remaining;
    p.action_duration = r.task_total;
    if (r.link) {
        p.jetpack_equipped = true;
        p.jetpack_active = r.link->flag;
        p.jetpack_weapon = r.link->index;
    }
    p.loadout = r.loadout;
    p.team = r.team;
    p.alive = r.alive != 0;
    p.held_weapon = r.weapon;
    p.block_color = r.block_color;
    p.crouched = r.crouched;
    p.arms_lowered = r.signal_low;
    p.item_in_hand = r.signal_high;
}

}  // namespace

std::optional<PlayerPose> interpolate_observed_entity(const net::PlayerSampleRing& slot, double render_time) noexcept {
    // Every path returns this one object, so it is built in the caller's
    // storage and never copied over field by field.
    std::optional<PlayerPose> result;
    const std::uint64_t n = slot.count;
    if (!slot.used || n < 1 || n > net::kPlayerSampleCapacity) return result;
    const net::PlayerSample& oldest = slot.sample(0);
    const net::PlayerSample& newest = slot.sample(n - 1);
    if (!oldest.present || !newest.present) return result;
    const net::PlayerSample* previous = &oldest;
    const net::PlayerSample* next = nullptr;
    for (std::uint64_t i = 1; i < n; ++i) {
        const net::PlayerSample& s = slot.sample(i);
        if (!s.present) continue;
        if (static_cast<double>(s.count) >= render_time) {
            next = &s;
            break;
        }
        previous = &s;
    }
    PlayerPose& out = result.emplace();
    fill_pose(out, newest.record);
    if (next == nullptr) return result;

    const double span = static_cast<double>(next->count) - static_cast<double>(previous->count);
    const float w = static_cast<float>(std::clamp((render_time - static_cast<double>(previous->count)) / span, 0.0, 1.0));
    const protocol::ReplicatedPlayer& a = previous->record;
    const protocol::ReplicatedPlayer& b = next->record;
    const auto position = world::Position::lerp(a.position, b.position, w);
    if (!position) {
        result.reset();
        return result;
    }
    out.position = *position;
    for (int k = 0; k < 2; ++k) out.stride[k] = a.motion[k] + (b.motion[k] - a.motion[k]) * w;
    float d = wrapped_turn(b.yaw - a.yaw + kPi);
    if (d < 0.0f) d += kTwoPi;
    out.yaw = a.yaw + w * (d - kPi);
    out.pitch = a.pitch + w * (b.pitch - a.pitch);
    const bool same_item = a.weapon == b.weapon && b.weapon == newest.record.weapon;
    const net::TaggedGauge action =
        net::interpolate_u16_drop({a.task_remaining, a.task_total}, {b.task_remaining, b.task_total},
                                  {newest.record.task_remaining, newest.record.task_total}, same_item, w);
    out.action_remaining = action.value;
    out.action_duration = action.tag;
    out.crouched = static_cast<double>(w) < kCrouchSwitch ? a.crouched : b.crouched;
    return result;
}

bool observed_jetpack_burning(const net::PlayerSampleRing& slot) noexcept {
    if (slot.count < 1 || slot.count > net::kPlayerSampleCapacity) return false;
    const auto& link = slot.sample(slot.count - 1).record.link;
    return link && link->flag;
}

}  // namespace tovek::present
