/*
 * Advances a jetpack by one tick as a small state machine over fuel, ignition, recovery and a
 * recharge remainder. A held, usable jetpack ignites first and then burns; otherwise the tick runs
 * down the recovery delay or refills fuel. The validity check accepts the combinations the step
 * leaves behind.
 */
#include "sim/jetpack.hpp"

#include <algorithm>

#include "sim/clock.hpp"

namespace tovek::sim {
namespace {

void count_down(std::uint32_t& v) noexcept {
    if (v > 0) --v;
}

}  // namespace

bool jetpack_state_valid(const JetpackState& s, const defs::JetpackDef& d) noexcept {
    if (!d.is_valid()) return false;
    if (s.fuel > d.fuel_ticks || s.ignition > d.ignition_ticks || s.recovery > d.recharge_delay_ticks) return false;
    if (d.recharge_ticks > 0 ? s.recharge_remainder >= d.recharge_ticks : s.recharge_remainder != 0) return false;
    // A burning tick leaves ignition complete and has just reset the recovery delay, so an active
    // state must hold both at full. Fuel may already be 0, since the last unit is spent on an
    // active tick.
    if (s.active && (s.ignition != d.ignition_ticks || s.recovery != d.recharge_delay_ticks)) return false;
    return true;
}

void jetpack_step(const JetpackRef& j, PlayerBody& body, bool usable, const world::World& world) noexcept {
    const defs::JetpackDef& d = *j.definition;
    JetpackState& s = *j.state;
    if (j.engaged && usable) {
        s.active = false;
        // An empty tank lets recovery run down even while the action is held.
        if (s.fuel == 0) {
            s.ignition = 0;
            count_down(s.recovery);
            return;
        }
        s.recovery = d.recharge_delay_ticks;
        if (s.ignition < d.ignition_ticks) {
            ++s.ignition;
            return;
        }
        --s.fuel;
        s.active = true;
        float& vy = body.velocity[1];
        // A body already rising faster than the limit keeps its speed.
        if (vy < d.max_rise_speed) {
            const double raised = static_cast<double>(vy) +
                                  static_cast<double>(d.acceleration) * static_cast<double>(kTickSeconds);
            vy = static_cast<float>(std::min(raised, static_cast<double>(d.max_rise_speed)));
        }
        return;
    }
    s.active = false;
    s.ignition = 0;
    if (j.engaged) {
        count_down(s.recovery);
        return;
    }
    if (s.recovery > 0) {
        --s.recovery;
        return;
    }
    if (!usable || !body.grounded || s.fuel >= d.fuel_ticks || d.recharge_ticks == 0) return;
    if (!supported_below(world, body)) return;
    // The remainder carries fractions between ticks, so an empty tank fills in exactly
    // recharge_ticks. With 3 fuel over 5 ticks the totals are 3, 6, 4, 7, 5, adding 0, 1, 0, 1, 1.
    const std::uint64_t total = std::uint64_t{s.recharge_remainder} + d.fuel_ticks;
    const std::uint64_t fuel = std::min<std::uint64_t>(s.fuel + total / d.recharge_ticks, d.fuel_ticks);
    s.fuel = static_cast<std::uint32_t>(fuel);
    s.recharge_remainder = s.fuel == d.fuel_ticks ? 0 : static_cast<std::uint32_t>(total % d.recharge_ticks);
}

}  // namespace tovek::sim
