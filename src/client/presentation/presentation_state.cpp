/*
 * Translates selection and view state between the application's records and the event feed's, one
 * load and one store for each. The interface keeps a request or a confirmed choice as a value
 * beside a flag, the feed as an optional, so loading tests the flag and storing sets it again.
 * View effects are copied field by field, and both directions must list the same fields or a
 * change made in between is lost.
 */
#include "client/presentation/presentation_state.hpp"

namespace tovek::client {

namespace ev = ui::events;

ev::SelectionFields selection_fields_of(const ui::InterfaceState& ui, std::optional<std::uint16_t> current_loadout) {
    const ui::SelectionState& s = ui.selection;
    ev::SelectionFields out;
    out.team_choice_pending = ui.team_choice_pending;
    out.team_chosen = ui.team_chosen;
    out.team_request_state = s.team_request_state;
    out.team_request_id = s.team_request_id;
    // The request is one packed word: 32 low bits, then 16 bits for the second value, then the
    // primary weapon from bit 48. 0x0003000500000009 gives the pair 9 and 5; the narrowing cast
    // drops the 3.
    if (s.loadout_request_pending != 0) {
        out.loadout_request = std::pair{static_cast<std::uint32_t>(s.loadout_request),
                                        static_cast<std::uint16_t>(s.loadout_request >> 32)};
    }
    if (s.weapon_request_pending != 0) out.weapon_request = std::pair{s.weapon_request_id, s.weapon_request_weapon};
    // Goes one way only: store_selection_fields does not write it back.
    out.current_loadout = current_loadout;
    if (s.weapon_confirmed != 0) out.confirmed_weapon = s.confirmed_weapon;
    if (s.grenade_confirmed != 0) out.confirmed_grenade = s.confirmed_grenade;
    out.status_text = ui.hint_text;
    return out;
}

void store_selection_fields(const ev::SelectionFields& fields, const ev::SelectionFields& before,
                            ui::InterfaceState& ui) {
    ui::SelectionState& s = ui.selection;
    ui.team_choice_pending = fields.team_choice_pending;
    ui.team_chosen = fields.team_chosen;
    s.team_request_state = fields.team_request_state;
    s.team_request_id = fields.team_request_id;
    s.loadout_request_pending = fields.loadout_request ? 1 : 0;
    if (fields.loadout_request) {
        // The feed's pair has no room for the primary weapon, so it is read from the old word
        // before that word is overwritten.
        const auto primary = static_cast<std::uint8_t>(s.loadout_request >> 48);
        s.loadout_request =
            ui::pack_loadout_request(fields.loadout_request->first, fields.loadout_request->second, primary);
    }
    // Without a request only the flag is cleared; the old id and weapon stay and mean nothing
    // until it is set again.
    s.weapon_request_pending = fields.weapon_request ? 1 : 0;
    if (fields.weapon_request) {
        s.weapon_request_id = fields.weapon_request->first;
        s.weapon_request_weapon = fields.weapon_request->second;
    }
    s.weapon_confirmed = fields.confirmed_weapon ? 1 : 0;
    // Zero here does not itself mean no choice; the flag above tells the two apart.
    s.confirmed_weapon = fields.confirmed_weapon.value_or(0);
    s.grenade_confirmed = fields.confirmed_grenade ? 1 : 0;
    s.confirmed_grenade = fields.confirmed_grenade.value_or(0);
    // Compared with the fields as they were before the feed ran, not with the interface's text, so
    // an unchanged copy does not overwrite a newer hint.
    if (fields.status_text != before.status_text) ui.hint_text = fields.status_text;
}

void load_view_effects(ev::ViewEffects& effects, const LookAngles& look, const ViewMotion& motion) {
    effects.view_yaw = look.yaw;
    effects.view_pitch = look.pitch;
    effects.camera_kick = motion.kick;
    effects.recoil_yaw = motion.view_offset[0];
    effects.recoil_pitch = motion.view_offset[1];
    effects.recoil_recovery_ms = motion.offset_half_life_ms;
    effects.sprint_blend = motion.sprint_progress;
}

void store_view_effects(const ev::ViewEffects& effects, LookAngles& look, ViewMotion& motion) {
    look.yaw = effects.view_yaw;
    look.pitch = effects.view_pitch;
    motion.kick = effects.camera_kick;
    // Yaw is element 0 and pitch element 1, as in load_view_effects; swapping them on one side
    // would exchange the axes on each round trip.
    motion.view_offset = {effects.recoil_yaw, effects.recoil_pitch};
    motion.offset_half_life_ms = effects.recoil_recovery_ms;
    motion.sprint_progress = effects.sprint_blend;
}

}  // namespace tovek::client
