/*
 * Moves the view's kick, landing dip, offset, bob and progress values forward by fixed 60 Hz
 * ticks, mostly by taking a constant share or a bounded step of what is left. `step_sprint` has to
 * run before `step_aim` in a tick, because it saves the previous value of both. `decay_dropped`
 * applies the same decay for a stretch of time in one go.
 */
#include "client/presentation/view_motion.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::client {
namespace {

constexpr float kTickSeconds = 0.016666668f;
constexpr float kTickMillis = 16.666668f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kKickDecay = 0.7f;
constexpr float kDipDecay = 0.8f;

// Decay by a factor only creeps towards zero, so an offset shorter than a millionth is set to
// exactly zero.
void settle_offset(std::array<float, 2>& offset) noexcept {
    if (offset[0] * offset[0] + offset[1] * offset[1] < 1e-12f) offset = {0.0f, 0.0f};
}

}  // namespace

void ViewMotion::decay_tick() noexcept {
    kick *= kKickDecay;
    landing_dip *= kDipDecay;
    if (offset_half_life_ms != 0) {
        // A half-life of 100 ms keeps about 0.891 of the offset per tick. A half-life of zero
        // means no decay, and guards the division.
        const float k = std::exp2(-kTickMillis / static_cast<float>(offset_half_life_ms));
        view_offset = {view_offset[0] * k, view_offset[1] * k};
    }
    settle_offset(view_offset);
}

void ViewMotion::land(bool grounded_before, bool grounded_after, float vertical_speed_before) noexcept {
    if (grounded_after && !grounded_before && vertical_speed_before < -3.0f) {
        // Landing at 10 cells per second dips by 0.08, and from 15 upwards the cap of 0.12 holds.
        // The new dip replaces what was left of an earlier one.
        landing_dip = std::min(std::fabs(vertical_speed_before) * 0.008f, 0.12f);
    }
}

void ViewMotion::bob(bool grounded, float horizontal_speed, bool alive) noexcept {
    if (grounded && horizontal_speed > 0.1f && alive) {
        bob_weight += (1.0f - bob_weight) * 0.2f;
        // At 5 cells per second the phase gains 0.15 per tick. While the walk is stopped it stands
        // still, so the bob fades out from where it was.
        float phase = std::fmod(bob_phase + horizontal_speed * kTickSeconds * 1.8f, kTwoPi);
        if (phase < 0.0f) phase += kTwoPi;
        // Adding a turn to a tiny negative phase can round to a whole turn, which is folded to 0
        // to stay below it.
        bob_phase = phase >= kTwoPi ? 0.0f : phase;
    } else {
        bob_weight += (0.0f - bob_weight) * 0.2f;
    }
    const float scale = bob_weight * (1.0f + 0.4f * sprint_progress);
    // The second component runs at twice the phase, so it completes two cycles for each sideways
    // one.
    bob_offset = {std::sin(bob_phase) * 0.012f * scale, std::cos(2.0f * bob_phase) * 0.009f * scale};
}

float ViewMotion::eye_lift(bool bob_on) const noexcept {
    // The absolute sine lifts the eye twice per cycle, and a tenth of the lift remains at full
    // aim.
    const float bob = bob_on ? std::fabs(std::sin(bob_phase)) * bob_weight * 0.024f * (1.0f - 0.9f * aim_progress) : 0.0f;
    return bob - landing_dip;
}

void ViewMotion::step_sprint(bool sprinting) noexcept {
    aim_previous = aim_progress;
    sprint_previous = sprint_progress;
    const float target = sprinting ? 1.0f : 0.0f;
    sprint_progress += std::clamp(target - sprint_progress, -0.12f, 0.12f);
}

void ViewMotion::step_aim(bool aiming, float aim_time_ms) noexcept {
    // Times under 2 ms count as 1 ms, which avoids dividing by zero and completes the move in one
    // tick. At 200 ms each tick moves 0.083, so a full aim takes about 12.
    const float n = aim_time_ms < 2.0f ? 1.0f : aim_time_ms;
    const float step = kTickMillis / n;
    const float target = aiming ? 1.0f : 0.0f;
    aim_progress = std::clamp(aim_progress + std::clamp(target - aim_progress, -step, step), 0.0f, 1.0f);
}

void ViewMotion::decay_dropped(double seconds) noexcept {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
    // May be fractional, which the powers below allow: 0.05 s is 3 ticks and leaves 0.343 of the
    // kick.
    const double ticks = seconds / static_cast<double>(kTickSeconds);
    kick = static_cast<float>(kick * std::pow(static_cast<double>(kKickDecay), ticks));
    landing_dip = static_cast<float>(landing_dip * std::pow(static_cast<double>(kDipDecay), ticks));
    if (offset_half_life_ms != 0) {
        const auto k = static_cast<float>(std::exp2(-1000.0 * seconds / offset_half_life_ms));
        view_offset = {view_offset[0] * k, view_offset[1] * k};
    }
}

}  // namespace tovek::client
