/*
 * Walks a client composition and demands, for each model or sound role its content will name, an
 * entry of the right kind in the role table. bind_native_presentation is the entry point: it
 * checks the contract name, builds a Binder that gathers the teams and weapons once, then goes
 * through fixed player roles, supplies, targets, weapons and the active parts of each mod. Role
 * names are either taken from the definitions, built from a weapon id, or expanded from
 * placeholders, and they all end in require_role. The first refusal stops the walk.
 */
#include "defs/native_presentation.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "defs/composition.hpp"
#include "defs/refusal.hpp"

namespace tovek::defs {

namespace {

// Copies the text between matches and puts `to` in place of each match; inserted text is not
// searched again. With "{team}.flag" and "red", the match at 0 appends "red", the position moves
// to 6 and the tail ".flag" completes "red.flag". `from` must not be empty, or the position would
// never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string_view::npos; at = found + from.size()) {
        out.append(text.substr(at, found - at)).append(to);
    }
    out.append(text.substr(at));
    return out;
}

// The role name of a weapon's own asset: id "rifle" with suffix "model" gives
// "weapon.rifle.model".
std::string weapon_role(const WeaponDef& w, std::string_view suffix) { return "weapon." + w.id + "." + std::string(suffix); }

// The payloads of one definition type in composition order, as pointers into the composition,
// which must stay alive and unchanged while they are used.
template <class T>
std::vector<const T*> all_of(const ClientComposition& c) {
    std::vector<const T*> out;
    for (const Definition& d : c.definitions) {
        if (const T* p = payload_if<T>(d)) out.push_back(p);
    }
    return out;
}

struct Binder {
    explicit Binder(const ClientComposition& composition) : c(composition) {}

    // Must stay declared before the two lists: members are initialised in declaration order and
    // both initialisers read it.
    const ClientComposition& c;
    std::vector<const TeamDef*> teams = all_of<TeamDef>(c);
    std::vector<const WeaponDef*> weapons = all_of<WeaponDef>(c);
    // Event sounds already required: the same sound text expands to the
    // same names, so each distinct one is expanded once.
    std::set<std::string_view> sounds_done;

    core::Status<> model(std::string_view name) { return require_role(c, name, AssetKind::Model); }
    core::Status<> audio(std::string_view name) { return require_role(c, name, AssetKind::Audio); }

    // Shared by recon, mine and emplacement; a weapon with two of these parts merely checks the
    // same two names twice.
    core::Status<> placed_sounds(const WeaponDef& w) {
        TOVEK_TRY_STATUS(audio(weapon_role(w, "place_sound")));
        return audio(weapon_role(w, "break_sound"));
    }

    // The weapon's own model is required of every weapon; the rest depends on which optional parts
    // it carries. Sounds follow the "weapon.<id>." naming, while projectile, placed and view
    // models are named by the definition itself.
    core::Status<> weapon(const WeaponDef& w) {
        TOVEK_TRY_STATUS(model(weapon_role(w, "model")));
        if (w.jetpack) {
            for (auto s : {"start_sound", "stop_sound", "thrust_sound"}) TOVEK_TRY_STATUS(audio(weapon_role(w, s)));
        }
        if (w.shield) TOVEK_TRY_STATUS(audio(weapon_role(w, "block.sound")));
        if (w.launcher) TOVEK_TRY_STATUS(model(w.launcher->projectile_model));
        if (w.surface_charge) TOVEK_TRY_STATUS(model(w.surface_charge->projectile_model));
        if (w.throwing && w.throwing->terrain_adhesion) TOVEK_TRY_STATUS(model(w.throwing->terrain_adhesion->attached_model));
        if (w.supply) TOVEK_TRY_STATUS(model(w.supply->placed_model));
        if (w.recon) {
            TOVEK_TRY_STATUS(model(w.recon->placed_model));
            TOVEK_TRY_STATUS(placed_sounds(w));
        }
        if (w.mine) {
            TOVEK_TRY_STATUS(model(w.mine->placed_model));
            TOVEK_TRY_STATUS(placed_sounds(w));
        }
        if (w.emplacement) {
            TOVEK_TRY_STATUS(model(w.emplacement->placed_model));
            TOVEK_TRY_STATUS(model(w.emplacement->gun_model));
            TOVEK_TRY_STATUS(placed_sounds(w));
            TOVEK_TRY_STATUS(audio(weapon_role(w, "fire_sound")));
        }
        for (const auto& part : w.view.parts) TOVEK_TRY_STATUS(model(part.model));
        if (w.view.sight) {
            TOVEK_TRY_STATUS(model(w.view.sight->model));
            for (const auto& part : w.view.sight->parts) TOVEK_TRY_STATUS(model(part.model));
        }
        return core::ok_unit;
    }

    // Requires a sound for each combination of its placeholders. With 2 weapons and 3 teams, a
    // sound holding both "{weapon}" and "{team}" needs 6 roles, one holding only "{team}" needs 3,
    // and a plain name needs 1.
    core::Status<> event_sound(std::string_view sound) {
        if (!sounds_done.insert(sound).second) return core::ok_unit;
        // One blank entry each keeps both loops running once when the placeholder is absent; the
        // replacement then changes nothing.
        std::vector<std::string_view> weapon_ids{""}, team_ids{""};
        if (sound.find("{weapon}") != std::string_view::npos) {
            weapon_ids.clear();
            for (const auto* w : weapons) weapon_ids.push_back(w->id);
        }
        if (sound.find("{team}") != std::string_view::npos) {
            team_ids.clear();
            for (const auto* t : teams) team_ids.push_back(t->id);
        }
        for (auto weapon_id : weapon_ids) {
            const std::string with_weapon = replace_all(sound, "{weapon}", weapon_id);
            for (auto team_id : team_ids) TOVEK_TRY_STATUS(audio(replace_all(with_weapon, "{team}", team_id)));
        }
        return core::ok_unit;
    }

    core::Status<> presentation(const Presentation& p) {
        if (p.ui.control_points) TOVEK_TRY_STATUS(model(p.ui.control_points->model));
        if (const auto& m = p.ui.markers) {
            // Marker models vary by team alone, so each must be declared for every team id.
            for (const auto* t : teams) {
                if (m->model) TOVEK_TRY_STATUS(model(replace_all(*m->model, "{team}", t->id)));
                if (m->anchor_model) TOVEK_TRY_STATUS(model(replace_all(*m->anchor_model, "{team}", t->id)));
            }
        }
        for (const auto& e : p.events) {
            for (const auto& b : e.particles) TOVEK_TRY_STATUS(model(b.model));
            if (e.sound) TOVEK_TRY_STATUS(event_sound(*e.sound));
        }
        if (const auto& t = p.terrain_effects) {
            for (const auto* list : {&t->remove, &t->collapse, &t->damage, &t->place}) {
                for (const auto& b : *list) TOVEK_TRY_STATUS(model(b.model));
            }
        }
        return core::ok_unit;
    }
};

}  // namespace

core::Status<> require_role(const ClientComposition& c, std::string_view name, AssetKind kind) {
    const auto found = c.roles.find(std::string(name));
    if (found != c.roles.end() && found->second == kind) return core::ok_unit;
    return refuse(c.presentation + " requires declared " + (kind == AssetKind::Model ? "Model" : "Audio") + " role " +
                  std::string(name));
}

core::Status<> require_player_simulation(std::span<const Definition> definitions) {
    // T appears in no parameter, so it can't be deduced and callers name it through operator().
    const auto any = [&]<class T>() {
        return std::any_of(definitions.begin(), definitions.end(),
                           [](const Definition& d) { return payload_if<T>(d) != nullptr; });
    };
    if (!any.operator()<MovementDef>()) return refuse("native player simulation requires a movement definition");
    if (!any.operator()<HumanoidDef>()) return refuse("native player simulation requires a humanoid hitbox definition");
    return core::ok_unit;
}

core::Status<> bind_native_presentation(const ClientComposition& c) {
    if (c.presentation != kPresentationContract) return refuse("unsupported native presentation");
    Binder b(c);
    // With an empty list, a sound holding "{team}" or "{weapon}" would expand to no names at all
    // and pass without a check.
    if (b.teams.empty() || b.weapons.empty()) return refuse("native presentation requires team and weapon definitions");
    TOVEK_TRY_STATUS(require_player_simulation(c.definitions));
    for (auto name : {"player.head.model", "player.torso.model", "player.leg.model", "player.arms.model",
                      "effect.muzzle.model"}) {
        TOVEK_TRY_STATUS(b.model(name));
    }
    for (const auto* s : all_of<MapSupplyDef>(c)) TOVEK_TRY_STATUS(b.model(s->model));
    for (const auto* t : all_of<DamageableTargetDef>(c)) TOVEK_TRY_STATUS(b.model(t->model));
    // Every weapon definition is checked, whether or not a player can pick it in a loadout.
    for (const auto* w : b.weapons) TOVEK_TRY_STATUS(b.weapon(*w));
    for (const auto& mod : c.mods) {
        for (const auto& part : active_parts(mod)) TOVEK_TRY_STATUS(b.presentation(*part.presentation));
    }
    return core::ok_unit;
}

}  // namespace tovek::defs
