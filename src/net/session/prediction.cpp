/*
 * Moves the own player's body one tick ahead and decides which part of an input may be used for
 * it. sanitise_input cuts a raw input down first; predict_own_step then settles the jetpack,
 * leaves out a dead or stuck player, and gathers movement, wind and jetpack for
 * sim::resolve_body_collision. Body and combat state are changed in place and everything else is
 * only read. Input, release and step find the jetpack control through the same lookup, so they
 * agree on which action bit counts.
 */
#include "net/session/prediction.hpp"

#include <cmath>

#include "core/assert.hpp"
#include "net/session/aim_movement.hpp"
#include "sim/body_step.hpp"
#include "sim/edit_reach.hpp"
#include "sim/wind_at.hpp"

namespace tovek::net {

bool body_cells(const world::World& world, const sim::PlayerBody& body) noexcept {
    // The body is at most 0.9 wide and 2.7 tall: the cells around its own
    // cell cover every one it can touch.
    for (std::int64_t dy = -1; dy <= 3; ++dy) {
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const auto x = core::checked_add(body.position.cell[0], dx);
                const auto y = core::checked_add(body.position.cell[1], dy);
                const auto z = core::checked_add(body.position.cell[2], dz);
                // Next to the limit of the coordinate range a neighbour cell may not exist; it is
                // skipped instead of wrapping round to the far side.
                if (!x || !y || !z) continue;
                const world::Cell3 cell{*x, *y, *z};
                if (!sim::cell_overlaps_body(body, cell)) continue;
                const world::VoxelState s = world.voxel_state(cell);
                // Only a known cell with a value or a material counts as solid. A cell whose state
                // is not known does not make the body stuck.
                if (s.kind == world::VoxelState::Kind::Known && (s.voxel.value != 0 || s.voxel.material != 0)) {
                    return true;
                }
            }
        }
    }
    return false;
}

const JetpackEntry* active_jetpack_control(const SessionContent& content, const sim::CombatState& combat) noexcept {
    if (!combat.action) return nullptr;
    const std::size_t held = combat.action->weapon;
    const defs::WeaponDef* carrier = content.weapon(held);
    if (carrier == nullptr || !carrier->jetpack) return nullptr;
    // The weapons before it are at most the 255 a one-byte index reaches.
    std::size_t control = 0;
    // Counts the jetpack carriers below the held weapon: with jetpacks on weapons 2 and 5, weapon
    // 5 gets control 1. A list with fewer controls than that yields null.
    for (std::size_t weapon = 0; weapon < held; ++weapon) control += content.weapon(weapon)->jetpack ? 1 : 0;
    return control < content.jetpack_controls.size() ? &content.jetpack_controls[control] : nullptr;
}

bool jetpack_engaged(const JetpackEntry& control, std::uint32_t actions) noexcept {
    // The remainder keeps the shift below the width of the word; action index 35 reads bit 3.
    return ((actions >> (control.action_index % 32)) & 1u) != 0;
}

void release_unheld_jetpack(const SessionContent& content, sim::CombatState& combat, std::uint32_t actions) noexcept {
    const JetpackEntry* control = active_jetpack_control(content, combat);
    if (control == nullptr || jetpack_engaged(*control, actions)) return;
    // combat.action is set here, because the lookup answers null without it.
    combat.action->active = false;
    combat.action->ignition = 0;
}

void predict_own_step(sim::PlayerBody& body, sim::CombatState& combat, const sim::TickInput& input,
                      std::uint32_t tick, const world::Position& eye, const PredictionWorld& at) {
    // Has to stay ahead of the return below, or a dead or stuck player's jetpack would go on
    // burning after release.
    release_unheld_jetpack(at.content, combat, input.actions);
    if (combat.health == 0 || body_cells(at.world, body)) return;
    const auto* movement = at.content.nth<defs::MovementDef>(0);
    TOVEK_ASSERT(movement != nullptr, "admitted active movement");
    const defs::WeaponDef* held = at.content.weapon(combat.weapon);
    const std::optional<defs::AimDef> no_aim;
    const defs::Movement adjusted =
        aim_adjusted_movement(movement->motion, input, held != nullptr ? held->aim : no_aim, combat.reload_ticks > 0);
    const auto wind = sim::wind_at(at.content.weather ? &*at.content.weather : nullptr, at.weather, at.tornadoes,
                                   at.world, tick, eye);
    std::optional<sim::JetpackRef> jetpack;
    if (const JetpackEntry* control = active_jetpack_control(at.content, combat)) {
        const defs::WeaponDef* carrier = at.content.weapon(combat.action->weapon);
        // Holds pointers into the content and the combat state, so both must outlive the collision
        // step.
        jetpack = sim::JetpackRef{&*carrier->jetpack, &*combat.action, jetpack_engaged(*control, input.actions)};
    }
    (void)sim::resolve_body_collision(body, input, at.world, adjusted, sim::Vec3f{wind[0], wind[1], wind[2]},
                                      jetpack);
}

bool prediction_input_valid(const sim::TickInput& in) noexcept {
    const auto axis = [](std::int8_t v) { return v >= -1 && v <= 1; };
    return axis(in.forward) && axis(in.strafe) && std::isfinite(in.yaw) && std::isfinite(in.pitch) &&
           std::fabs(in.pitch) <= 1.54f && std::fabs(in.yaw) <= 3.1415927f;
}

sim::TickInput sanitise_input(const sim::TickInput& input, const world::World* world, const sim::PlayerBody& body,
                              const SessionContent* content, const sim::CombatState& combat) noexcept {
    if (!prediction_input_valid(input)) return sim::TickInput{};
    if (world != nullptr && sim::body_inside_open_space(*world, body)) return input;
    sim::TickInput aim;
    aim.yaw = input.yaw;
    aim.pitch = input.pitch;
    if (content != nullptr) {
        if (const JetpackEntry* control = active_jetpack_control(*content, combat)) {
            // Only this one bit survives: with action index 4, actions 0x31 become 0x10.
            const std::uint32_t bit = 1u << (control->action_index % 32);
            aim.actions = input.actions & bit;
        }
    }
    return aim;
}

}  // namespace tovek::net
