/*
 * Keeps the held tool's animation channels as two sets of values, `now` and `previous`, and blends
 * between them when a frame is drawn. `step_tick` copies `now` to `previous` before moving each
 * value by one tick, while weapon events, rebinding and `advance` make both sets equal so that a
 * jump is not smoothed over. A change of slot rebinds the view and clears its channels. Each
 * restart takes a new number from the shared `generation` counter, and `advance` compares those
 * numbers with an earlier snapshot to leave restarted channels alone.
 */
#include "client/presentation/tool_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovek::client {
namespace {

constexpr float kTickSeconds = 1.0f / 60.0f;
// The share of full lowering held while `lowered` is set. At `kLowerStep` per tick the blend runs
// 0.25, 0.5, 0.65, so it takes three ticks.
constexpr float kLoweredBlend = 0.65f;
constexpr float kLowerStep = 0.25f;
constexpr float kReloadStep = 0.14f;
constexpr float kMaxUseAge = 60.0f;
// Absorbs the rounding left by repeated subtraction of 1 / ticks, so that the last step lands on
// exactly zero.
constexpr float kSnapMargin = 0.000001f;

// Never overshoots: from 0.5 towards 0.65 with a step of 0.25 the result is 0.65. The step must
// not be negative, since std::clamp needs its lower bound at or below its upper one.
float approach(float value, float target, float step) noexcept {
    return value + std::clamp(target - value, -step, step);
}

}  // namespace

bool hand_thrown(const defs::WeaponDef& weapon) noexcept {
    return weapon.mechanism == defs::WeaponMechanism::Projectile && !weapon.launcher && !weapon.surface_charge &&
           !weapon.mine && !weapon.emplacement;
}

// Starts all three channels afresh for another slot, weapon or life. The ages keep their old
// numbers, but `sample` shows them as infinity while their flags are off. `lowered` is left to the
// caller, and clearing `synced` makes the next `sync` treat its sample as a new life unless `sync`
// itself made this call.
void ToolView::rebind(std::uint8_t new_slot, const defs::WeaponDef& weapon, std::uint64_t generation_step) noexcept {
    generation += generation_step;
    // All three channels take the new number, so a snapshot from before the rebind matches none of
    // them and `advance` adds no old time to the new tool.
    generations = {generation, generation, generation};
    synced = false;
    now.using_ = false;
    now.reloading = false;
    now.charge = 0.0f;
    now.use_remaining = 0.0f;
    now.reload_blend = 0.0f;
    now.lower_blend = 0.0f;
    now.draw_remaining = weapon.draw_ticks > 0 ? 1.0f : 0.0f;
    bound = true;
    slot = new_slot;
    priming = false;
    // Field for field the same as `now`, so the first frame after a switch does not blend from the
    // old tool's pose.
    previous = Values{false, now.use_age, false, now.reload_age, 0.0f, 0.0f, 0.0f, now.draw_remaining, 0.0f};
}

void ToolView::rebind_if_needed(std::uint8_t new_slot, const defs::WeaponDef& weapon) noexcept {
    if (!bound || slot != new_slot) rebind(new_slot, weapon, 1);
}

void ToolView::step_tick(std::uint8_t tick_slot, const defs::WeaponDef& weapon, bool tool_ready, bool charge_held,
                         bool reloading_input) noexcept {
    rebind_if_needed(tick_slot, weapon);
    previous = now;
    now.lower_blend = approach(now.lower_blend, lowered ? kLoweredBlend : 0.0f, kLowerStep);
    // A weapon with zero draw ticks divides by one instead. With 20 draw ticks the remainder falls
    // by 0.05 per tick.
    now.draw_remaining =
        std::max(now.draw_remaining - 1.0f / static_cast<float>(std::max<std::uint16_t>(weapon.draw_ticks, 1)), 0.0f);
    now.use_age = std::min(now.use_age + kTickSeconds, kMaxUseAge);
    if (!reloading_input) {
        now.reloading = false;
    } else {
        // Only the first tick of a reload restarts the channel. When a ReloadStart event has
        // already set the flag, the tick carries on from the event's age instead of from zero.
        if (!now.reloading) {
            ++generation;
            generations.reload = generation;
            now.reload_age = 0.0f;
        } else {
            now.reload_age += kTickSeconds;
        }
        now.reloading = true;
    }
    now.reload_blend = approach(now.reload_blend, reloading_input ? 1.0f : 0.0f, kReloadStep);
    // An unready tool loses its prime, charge and use remainder at once. This comes after the age
    // and reload steps, so those keep running.
    if (!tool_ready) {
        priming = false;
        now.use_remaining = 0.0f;
        now.charge = 0.0f;
        return;
    }
    if (weapon.use_animation) {
        const float t = 1.0f / static_cast<float>(weapon.use_animation->ticks);
        // Must reach exact zero, because the charge below starts only when the remainder equals 0.
        // Without the margin a rounding residue could hold the charge back for another tick.
        now.use_remaining = now.use_remaining > t + kSnapMargin ? now.use_remaining - t : 0.0f;
    } else {
        now.use_remaining = 0.0f;
    }
    const defs::ChargeDef* source = nullptr;
    // A prime takes precedence over a held secondary action, and the chosen record's tick count
    // sets the speed: 40 ticks add 0.025 per tick. With neither, the charge drops straight to
    // zero.
    if (priming && weapon.prime_animation) {
        source = &*weapon.prime_animation;
    } else if (charge_held && weapon.secondary_charge) {
        source = &*weapon.secondary_charge;
    }
    if (source && now.use_remaining == 0.0f) {
        now.charge = std::min(now.charge + 1.0f / static_cast<float>(source->ticks), 1.0f);
    } else {
        now.charge = 0.0f;
    }
}

// `age` is in seconds and says how long ago the event happened; a negative or non-finite one is
// dropped before it can rebind the slot.
void ToolView::apply_weapon_event(std::uint8_t event_slot, const defs::WeaponDef& weapon, std::uint8_t kind,
                                  float age) noexcept {
    if (!std::isfinite(age) || age < 0.0f) return;
    rebind_if_needed(event_slot, weapon);
    switch (static_cast<ToolEvent>(kind)) {
        case ToolEvent::Use:
            ++generation;
            generations.use = generation;
            now.using_ = true;
            now.use_age = age;
            now.charge = 0.0f;
            priming = false;
            // Enters the animation part-way: with 12 ticks and an age of 0.1 s, six ticks have
            // passed and 0.5 remains. An age beyond the whole animation gives 0.
            now.use_remaining =
                weapon.use_animation
                    ? std::max(1.0f - age * 60.0f / static_cast<float>(weapon.use_animation->ticks), 0.0f)
                    : 0.0f;
            break;
        case ToolEvent::CancelCharge:
            now.charge = 0.0f;
            break;
        case ToolEvent::Prime:
            // Without a prime animation the event leaves `priming` and the generations as they
            // were.
            if (!weapon.prime_animation) break;
            ++generation;
            generations.use = generation;
            priming = true;
            now.charge = std::min(age * 60.0f / static_cast<float>(weapon.prime_animation->ticks), 1.0f);
            now.use_remaining = 0.0f;
            break;
        case ToolEvent::ReloadStart:
            ++generation;
            generations.reload = generation;
            now.reloading = true;
            now.reload_age = age;
            break;
        case ToolEvent::ReloadEnd:
            ++generation;
            generations.reload = generation;
            // Only the flag goes off here. `reload_blend` keeps its value and sinks over the
            // following ticks, so the tool does not snap back up.
            now.reloading = false;
            break;
        default:
            break;
    }
    // Collapses the blend so that the next sample shows the event's values at once.
    previous = now;
}

void ToolView::sync(const ObservedTool& sample, const defs::WeaponDef& weapon) noexcept {
    // Both comparisons must be made before any rebind, which clears `synced`.
    const bool same_life = synced && player == sample.player && life == sample.life;
    const bool same_slot_before = same_life && synced_slot == sample.slot;
    if (same_life) {
        if (!bound || slot != sample.slot) rebind(sample.slot, weapon, 1);
    } else {
        lowered = false;
        rebind(sample.slot, weapon, 2);
    }
    // A changed count is a new use only within the same life and slot. After a switch or on a
    // first sample the count is merely stored, so earlier uses do not play. Several uses between
    // two samples play as one.
    if (same_slot_before && sample.use_count != use_count) {
        apply_weapon_event(sample.slot, weapon, static_cast<std::uint8_t>(ToolEvent::Use), 0.0f);
    }
    if (hand_thrown(weapon)) {
        if (!sample.priming) {
            priming = false;
            now.charge = 0.0f;
        } else if (!priming) {
            // Raised only while the view is not yet priming, so later samples of the same prime do
            // not restart its charge.
            apply_weapon_event(sample.slot, weapon, static_cast<std::uint8_t>(ToolEvent::Prime), 0.0f);
        }
    }
    synced = true;
    player = sample.player;
    use_count = sample.use_count;
    life = sample.life;
    synced_slot = sample.slot;
}

// `n` is the elapsed time in ticks: 0.05 s counts as 3, which lets the reload blend move by up to
// 0.42. The charge and the lowering blend are not advanced.
void ToolView::advance(float elapsed, ToolGenerations snapshot, const defs::WeaponDef& weapon) noexcept {
    if (!std::isfinite(elapsed) || !(elapsed > 0.0f)) return;
    const float n = elapsed * 60.0f;
    if (snapshot.use == generations.use) {
        now.use_age = std::min(now.use_age + elapsed, kMaxUseAge);
        // For weapons with a treatment or repair record the use remainder stays put here and falls
        // only in `step_tick`.
        if (!weapon.treatment && !weapon.repair) {
            now.use_remaining =
                weapon.use_animation
                    ? std::max(now.use_remaining - n / static_cast<float>(weapon.use_animation->ticks), 0.0f)
                    : 0.0f;
        }
    }
    if (snapshot.reload == generations.reload) {
        now.reload_age += elapsed;
        now.reload_blend = approach(now.reload_blend, now.reloading ? 1.0f : 0.0f, kReloadStep * n);
    }
    if (snapshot.draw == generations.draw) {
        now.draw_remaining =
            std::max(now.draw_remaining - n / static_cast<float>(std::max<std::uint16_t>(weapon.draw_ticks, 1)), 0.0f);
    }
    previous = now;
}

ToolAnimation ToolView::sample(float fraction) const noexcept {
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    const auto lerp = [f](float a, float b) { return a + (b - a) * f; };
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const auto age = [&](bool on, bool was_on, float current, float before) {
        if (!on) return kInf;
        // Blends only when the channel was on in both ticks and its age did not go back. After a
        // restart the current age is taken as it is, rather than a value between the old run and
        // the new.
        if (was_on && current >= before) return lerp(before, current);
        return current;
    };
    ToolAnimation a;
    a.use_age = age(now.using_, previous.using_, now.use_age, previous.use_age);
    a.reload_age = age(now.reloading, previous.reloading, now.reload_age, previous.reload_age);
    a.charge = lerp(previous.charge, now.charge);
    a.use_remaining = lerp(previous.use_remaining, now.use_remaining);
    a.reload_blend = lerp(previous.reload_blend, now.reload_blend);
    const float draw = lerp(previous.draw_remaining, now.draw_remaining);
    // The square makes the tool rise quickly and then settle: with half the draw left it is
    // lowered by 0.25. Taking the larger of the two keeps a draw and a pending switch from adding
    // up.
    a.lower = std::max(draw * draw, lerp(previous.lower_blend, now.lower_blend));
    a.priming = priming;
    a.scale = 1.0f;
    return a;
}

}  // namespace tovek::client
