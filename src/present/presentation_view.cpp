/*
 * Condenses a session frame into the record that drawing reads for one viewpoint. The player shown
 * is either the observed one or the own one, and the weapon, life and reload state follow that
 * choice. In any other case the view keeps its defaults: no viewed player, not alive and a white
 * tint.
 */
#include "present/presentation_view.hpp"

#include <cmath>

namespace tovek::present {

bool held_item_stocked(const defs::WeaponDef& w) noexcept {
    // An item without a surface charge counts as timed, so only a charge with another kind of
    // activation is ruled out.
    const bool timed_charge =
        !w.surface_charge || std::holds_alternative<defs::TimedActivation>(w.surface_charge->activation);
    return (w.mechanism == defs::WeaponMechanism::Projectile && !w.launcher && timed_charge) || w.supply ||
           w.recon;
}

bool own_held_item_available(std::span<const defs::WeaponDef> weapons, const OwnRecord& own) {
    if (own.selected_weapon >= weapons.size()) return false;
    const defs::WeaponDef& w = weapons[own.selected_weapon];
    if (w.launcher) return true;
    if (!held_item_stocked(w)) return false;
    // A stock list shorter than the weapon list counts as empty for the missing weapons.
    return own.selected_weapon < own.stock.size() && own.stock[own.selected_weapon] != 0;
}

PresentationView build_presentation_view(const PlayerPresentation& presentation, const SessionFrame& frame,
                                         const world::Position& camera, const Vec3f& camera_forward,
                                         const HeldToolMotion& tool_motion, float tick_fraction) {
    PresentationView v;
    std::optional<std::uint8_t> team;
    const bool following = frame.playing && frame.mode == ViewMode::Following && frame.observed.has_value();
    const bool own = frame.playing && frame.mode == ViewMode::Own;
    // Own values come first and are overwritten only when an observed sample exists.
    v.selected_weapon = frame.own.selected_weapon;
    v.block_color = frame.own.block_color;
    if (following) {
        const ObservedSample& s = *frame.observed;
        v.viewed_player = s.player;
        v.selected_weapon = s.weapon;
        v.block_color = s.block_color;
        v.alive = s.alive;
        v.reloading = s.reloading;
        v.held_item_available = s.item_available && s.alive;
        team = s.team;
    } else if (own) {
        v.viewed_player = frame.own_id;
        v.alive = frame.own.alive;
        v.reloading = frame.own.reload_ticks != 0;
        v.held_item_available = own_held_item_available(presentation.weapons, frame.own);
        // The team of an unpopulated record is ignored, which leaves the tint white.
        if (frame.own.populated) team = frame.own.team;
    }
    if (team && *team < presentation.teams.size()) {
        const defs::Colour& c = presentation.teams[*team].color;
        // Scales bytes to the range 0 to 1: 51 becomes 0.2.
        v.team_tint = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
    }
    v.objectives = &frame.objectives;
    v.objective_state = frame.objective_state ? &*frame.objective_state : nullptr;
    v.presentation = &presentation;
    v.entities = frame.entities;
    v.emplacement_render_time = frame.emplacement_render_time;
    v.camera = camera;
    v.camera_forward = camera_forward;
    v.tick_fraction = tick_fraction;
    v.tool_motion = tool_motion;
    return v;
}

}  // namespace tovek::present
