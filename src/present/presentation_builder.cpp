/*
 * Turns a client composition into the player presentation by looking up each named model or sound
 * role in the role maps and keeping the ids. The assembler at the end runs three steps in order:
 * make the presentation, admit the prepared models it refers to, then measure them. The later
 * steps read the weapon list and the per-weapon model lists that the first one fills, so they
 * cannot run before it. Each step stops at its first error and returns it. The larger lists are
 * charged to the loading ledger before they are built.
 */
#include "present/presentation_builder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "defs/content_roles.hpp"
#include "defs/loadout_resolution.hpp"
#include "defs/map_object_links.hpp"
#include "defs/native_presentation.hpp"
#include "core/numeric.hpp"
#include "platform/json/error.hpp"
#include "present/merged_presentation.hpp"
#include "sim/gun_fit.hpp"

namespace tovek::present {
namespace {

using Declared = std::set<std::string, std::less<>>;

// Goes on searching behind the text just inserted, so a replacement that itself contains the key
// is not expanded again and the loop ends. The key must not be empty, since an empty one is found
// at every position.
std::string replace_all(std::string text, std::string_view key, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        text.replace(at, key.size(), with);
        at += with.size();
    }
    return text;
}

// Ids come back in the order of the bursts, so id i belongs to burst i, and a model used by two
// bursts appears twice. The first role that cannot be resolved fails the whole list.
core::Result<std::vector<ModelId>> burst_models(const RoleMaps& roles, std::span<const defs::Burst> bursts) {
    std::vector<ModelId> out;
    out.reserve(bursts.size());
    for (const defs::Burst& b : bursts) {
        TOVEK_TRY(auto id, require_model_role(roles, b.model));
        out.push_back(id);
    }
    return out;
}

core::Result<std::vector<ModelId>> part_models(const RoleMaps& roles, std::span<const defs::ViewPart> parts) {
    std::vector<ModelId> out;
    for (const defs::ViewPart& part : parts) {
        TOVEK_TRY(auto id, require_model_role(roles, part.model));
        out.push_back(id);
    }
    return out;
}

// Merges the module presentations in module order (the events apart).
void merge_presentations(const defs::ClientComposition& c, PlayerPresentation& p,
                         std::optional<defs::TerrainEffects>& effects) {
    // Empty until a part supplies the key, so the first one found in module order wins and later
    // ones are ignored. With none at all the result is false.
    std::optional<bool> black_key;
    for (std::size_t module = 0; module < c.mods.size(); ++module) {
        for (const defs::ActivePart& part : defs::active_parts(c.mods[module])) {
            const defs::Presentation& pres = *part.presentation;
            const defs::Ui& ui = pres.ui;
            merge_interface_sections(p.ui, ui);
            p.ui.elements.insert(p.ui.elements.end(), ui.elements.begin(), ui.elements.end());
            if (!black_key && pres.player_black_key) black_key = pres.player_black_key;
            if (!p.palette && pres.palette) p.palette = pres.palette;
            // Here the last part wins, unlike the palette and the black key, and it replaces the
            // earlier effects as a whole.
            if (pres.terrain_effects) effects = pres.terrain_effects;
            p.channels.insert(p.channels.end(), pres.channels.begin(), pres.channels.end());
            p.commands.insert(p.commands.end(), pres.commands.begin(), pres.commands.end());
            // The module index is stored with the id, so equal action ids from two modules remain
            // separate entries.
            for (const defs::ActionDef& a : pres.actions) p.module_actions.push_back({module, a.id});
        }
    }
    p.player_black_key = black_key.value_or(false);
}

// Calls visit(event) for each event definition of the active parts, in
// module order, as the merged presentation lists them.
template <class Visit>
void visit_events(const defs::ClientComposition& c, Visit visit) {
    // The builder walks this twice, once to count and measure and once to build. Both walks must
    // meet the same events, or the charge and the reserved length would not match what is made.
    for (const defs::PublicMod& mod : c.mods) {
        for (const defs::ActivePart& part : defs::active_parts(mod)) {
            for (const defs::EventDef& def : part.presentation->events) visit(def);
        }
    }
}

// What a copy of a text holds outside itself: its buffer when longer than
// the inline one (a copy is made at its exact length).
std::uint64_t text_bytes(const std::string& s) noexcept {
    // With an inline capacity of 15, for example, a text of 15 characters costs nothing here and
    // one of 16 costs 17 bytes, the last for the terminator.
    return s.size() > std::string().capacity() ? s.size() + 1 : 0;
}
std::uint64_t text_bytes(const std::optional<std::string>& s) noexcept { return s ? text_bytes(*s) : 0; }
// The colour is counted as a whole pointer because of alignment, hence four pointers a node on top
// of the key and value objects. Buffers of longer keys and values are added entry by entry.
std::uint64_t text_bytes(const std::map<std::string, std::string>& m) noexcept {
    // A tree node holds its value, three links and its colour.
    std::uint64_t bytes = m.size() * (sizeof(std::map<std::string, std::string>::value_type) + 4 * sizeof(void*));
    for (const auto& [key, value] : m) bytes += text_bytes(key) + text_bytes(value);
    return bytes;
}

// What a presented event made from `def` holds outside itself: the copy of
// the definition and its burst models (its sound table is paid for apart).
std::uint64_t presented_event_bytes(const defs::EventDef& def) noexcept {
    // The fixed size of the definition is not in this sum, as the caller adds
    // sizeof(PresentedEvent) for each event. A new text or list member of the definition has to be
    // added here as well, or its copies would go uncharged.
    std::uint64_t bytes = text_bytes(def.id) + text_bytes(def.text) + text_bytes(def.sound) +
                          text_bytes(def.water_variant) + text_bytes(def.ground_variants) +
                          text_bytes(def.impact_variants);
    // Each burst is paid for as its copy in the definition and as one id in the event's model
    // list.
    bytes += def.particles.size() * (sizeof(defs::Burst) + sizeof(ModelId));
    for (const defs::Burst& b : def.particles) bytes += text_bytes(b.model);
    return bytes;
}

// Sound tables already resolved, by sound pattern and weapon class filter:
// events that agree on both share one table instead of each resolving and
// holding weapons × teams entries of its own.
using SoundTables = std::map<std::pair<std::string, std::optional<defs::WeaponClass>>, SoundTable>;

// Fills the event's sound table and burst models. The table has a row per weapon if the pattern
// names {weapon} and a column per team if it names {team}, otherwise one of each. With 3 weapons
// and 2 teams, "{weapon}.{team}" makes 6 entries, while "{team}" alone makes 2. The weapon and
// team lists of the presentation must be complete before this runs. An event without a sound gets
// only its burst models.
core::Status<> resolve_event(const RoleMaps& roles, const PlayerPresentation& p, const defs::EventDef& def,
                             SoundTables& tables, world::LoadingLedger& ledger, PresentedEvent& e) {
    if (def.sound) {
        const std::string& pattern = *def.sound;
        e.per_weapon = pattern.find("{weapon}") != std::string::npos;
        e.per_team = pattern.find("{team}") != std::string::npos;
        const std::size_t rows = e.per_weapon ? p.weapons.size() : 1;
        const std::size_t columns = e.per_team ? p.teams.size() : 1;
        // Entries are written weapon by weapon and, within one, team by team, so weapon w and team
        // t sit at w * stride + t. With 2 teams, weapon 1 and team 0 are at index 2.
        e.stride = columns;
        // The filter is part of the key because it decides which entries stay blank: the same
        // pattern under another filter gives another table. A new key starts with a blank table
        // that is filled below. If a role fails to resolve, that blank stays in the map, but the
        // caller resolves no further events after a failure.
        auto [table, fresh] = tables.try_emplace({pattern, def.weapons});
        if (!fresh) {
            e.sounds = table->second;
        } else {
            // Patterns that differ in text may still make equal tables, so
            // sharing by pattern does not bound what the tables hold: each
            // new one is paid for before it is made, for as long as it lives.
            const std::size_t bytes = SoundTable::heap_bytes(rows * columns);
            world::LoadingReservation charge(ledger);
            if (!charge.grow_to(bytes)) {
                // The blank entry is taken out again, so the map does not hold a key whose table
                // was refused.
                tables.erase(table);
                return core::fail(core::other_error("not enough memory for the sounds of event " +
                                                    std::string(json::bounded_outside_text(def.id)) + " (" +
                                                    std::to_string(bytes) + " bytes)"));
            }
            std::vector<SoundTable::Entry> sounds;
            sounds.reserve(rows * columns);
            for (std::size_t w = 0; w < rows; ++w) {
                for (std::size_t t = 0; t < columns; ++t) {
                    // Without weapons, no weapon has the filter's class.
                    if (def.weapons && (w >= p.weapons.size() || !defs::weapon_has_class(*def.weapons, p.weapons[w]))) {
                        // A blank entry keeps the place of a weapon outside the filter. Leaving it
                        // out would shift the entries behind it and break the stride arithmetic.
                        sounds.emplace_back();
                        continue;
                    }
                    // A placeholder the pattern lacks is never read.
                    std::string role = e.per_weapon ? replace_all(pattern, "{weapon}", p.weapons[w].id) : pattern;
                    if (e.per_team) role = replace_all(std::move(role), "{team}", p.teams[t].id);
                    TOVEK_TRY(const auto id, require_audio_role(roles, role));
                    sounds.emplace_back(id);
                }
            }
            table->second = SoundTable(std::move(sounds), std::move(charge));
            e.sounds = table->second;
        }
    }
    TOVEK_TRY(e.models, burst_models(roles, def.particles));
    return core::ok_unit;
}

}  // namespace

// Validates first, then copies teams and weapons, and only then resolves roles, because nearly
// every later list is built from those two. Each per-weapon list gets one entry for every weapon,
// empty where it does not apply, so a single weapon index reads them all. On any failure the
// half-built presentation is dropped.
core::Result<PlayerPresentation> make_player_presentation(const defs::ClientComposition& c,
                                                          const defs::Environment& environment,
                                                          const RoleMaps& roles, world::LoadingLedger& ledger) {
    TOVEK_TRY_STATUS(defs::validate_scene_environment(environment));
    if (auto headroom = ledger.refresh(); !headroom) return core::fail(headroom.error());
    {
        // The check's tables that grow with the definitions, while it runs.
        world::LoadingReservation tables(ledger);
        TOVEK_TRY_STATUS(tables.grow_to(defs::public_composition_check_bytes(c)));
        TOVEK_TRY_STATUS(defs::validate_public_composition(c, ledger));
    }
    TOVEK_TRY_STATUS(defs::bind_native_presentation(c));
    PlayerPresentation p;
    p.environment = environment;
    // Supplies and targets are only counted in this pass, so that their lists can be paid for and
    // reserved before they are filled further down.
    std::uint64_t supplies = 0;
    std::uint64_t targets = 0;
    for (const defs::Definition& d : c.definitions) {
        // Definition order becomes index order: the position at which a team or weapon is met here
        // is the index used for it in the lists that follow.
        if (const auto* t = std::get_if<defs::TeamDef>(&d)) p.teams.push_back(*t);
        if (const auto* w = std::get_if<defs::Box<defs::WeaponDef>>(&d)) p.weapons.push_back(**w);
        if (std::holds_alternative<defs::MapSupplyDef>(d)) ++supplies;
        if (std::holds_alternative<defs::DamageableTargetDef>(d)) ++targets;
        if (const auto* cp = std::get_if<defs::ControlPointDef>(&d)) p.control_points.push_back(*cp);
    }
    for (const defs::WeaponDef& w : p.weapons) {
        if (!w.jetpack) {
            // A weapon without a jetpack still takes an empty entry, which keeps this list in step
            // with the weapon list.
            p.thrust_sounds.emplace_back();
            continue;
        }
        TOVEK_TRY(auto id, require_audio_role(roles, weapon_role(w.id, "thrust_sound")));
        p.thrust_sounds.emplace_back(id);
    }
    // The resolved loadouts are kept until the body models are known, as each loadout's models are
    // looked up with those as fallback.
    TOVEK_TRY(auto loadouts, defs::validate_loadouts(c.definitions));
    if (p.teams.empty() || p.weapons.empty()) {
        return core::fail(core::invalid_data("native player presentation requires team/weapon definitions"));
    }
    std::optional<defs::TerrainEffects> effects;
    merge_presentations(c, p, effects);

    std::vector<std::string> model_roles;
    for (const defs::WeaponDef& w : p.weapons) model_roles.push_back(weapon_role(w.id, "model"));
    TOVEK_TRY(p.weapon_models, resolve_model_roles(roles, model_roles));
    // Only success matters here, as the ids are not kept. A weapon sound missing from the role
    // maps fails the build now instead of showing up in play.
    for (const defs::WeaponDef& w : p.weapons) TOVEK_TRY_STATUS(resolve_audio_roles(roles, weapon_audio_roles(w)));
    for (const defs::WeaponDef& w : p.weapons) {
        TOVEK_TRY(auto id, require_model_role(roles, projectile_model_role(w)));
        p.projectile_models.push_back(id);
    }
    for (const defs::WeaponDef& w : p.weapons) {
        std::optional<ModelId> thrown;
        // An item that stuck to terrain rests as its attached model; any
        // other thrown item keeps its projectile model at rest.
        if (const auto role = thrown_model_role(w)) { TOVEK_TRY(thrown, require_model_role(roles, *role)); }
        p.thrown_models.push_back(thrown);
    }
    for (const defs::WeaponDef& w : p.weapons) {
        std::optional<ModelId> placed;
        if (const auto role = placed_model_role(w)) { TOVEK_TRY(placed, require_model_role(roles, *role)); }
        p.placed_models.push_back(placed);
    }
    for (const defs::WeaponDef& w : p.weapons) {
        std::optional<ModelId> gun;
        if (w.emplacement) { TOVEK_TRY(gun, require_model_role(roles, w.emplacement->gun_model)); }
        p.emplacement_gun_models.push_back(gun);
    }
    for (const defs::WeaponDef& w : p.weapons) {
        TOVEK_TRY(auto parts, part_models(roles, w.view.parts));
        p.view_part_models.push_back(std::move(parts));
    }
    for (const defs::WeaponDef& w : p.weapons) {
        // Holds just the sight's model ids for now. Its front centre and flash offset need
        // vertices and are filled in by admit_presentation_models.
        std::optional<SightEntry> entry;
        if (w.view.sight) {
            entry.emplace();
            TOVEK_TRY(entry->part_models, part_models(roles, w.view.sight->parts));
            TOVEK_TRY(entry->model, require_model_role(roles, w.view.sight->model));
        }
        p.sight_entries.push_back(std::move(entry));
    }
    if (p.ui.markers) {
        // Whether a marker or anchor model is set does not depend on the team, so each of the two
        // lists ends up either empty or with one id per team in team order. A name such as
        // "{team}.flag" becomes "red.flag" for a team with the id "red".
        for (const defs::TeamDef& t : p.teams) {
            if (p.ui.markers->model) {
                TOVEK_TRY(auto id, require_model_role(roles, replace_all(*p.ui.markers->model, "{team}", t.id)));
                p.marker_models.push_back(id);
            }
            if (p.ui.markers->anchor_model) {
                TOVEK_TRY(auto id,
                          require_model_role(roles, replace_all(*p.ui.markers->anchor_model, "{team}", t.id)));
                p.anchor_models.push_back(id);
            }
        }
    }
    if (effects) {
        p.terrain_effects = *effects;
        TOVEK_TRY(p.terrain_effect_models.remove, burst_models(roles, effects->remove));
        TOVEK_TRY(p.terrain_effect_models.collapse, burst_models(roles, effects->collapse));
        TOVEK_TRY(p.terrain_effect_models.damage, burst_models(roles, effects->damage));
        TOVEK_TRY(p.terrain_effect_models.place, burst_models(roles, effects->place));
    }
    // The presented events hold copies of the module definitions: paid for
    // before they are made, for as long as the presentation (or a copy of
    // it) keeps them.
    std::uint64_t event_count = 0;
    std::uint64_t event_bytes = 0;
    // First walk: only counts and sums, so the whole amount is known before any event is copied.
    visit_events(c, [&](const defs::EventDef& def) {
        ++event_count;
        event_bytes += presented_event_bytes(def);
    });
    // The map serves only to find tables while events are resolved. It goes away on return, and
    // the tables remain through the events that hold them.
    SoundTables sound_tables;
    if (event_count != 0) {
        if (auto headroom = ledger.refresh(); !headroom) return core::fail(headroom.error());
        auto charge = std::make_shared<world::LoadingReservation>(ledger);
        TOVEK_TRY_STATUS(charge->grow_to(event_count * sizeof(PresentedEvent) + event_bytes));
        p.events_charge = std::move(charge);
        p.events.reserve(event_count);
    }
    // The visitor cannot return an error, so the status is carried outside it. After the first
    // failure the remaining visits do nothing, which keeps that first error as the one returned.
    core::Status<> resolved = core::ok_unit;
    visit_events(c, [&](const defs::EventDef& def) {
        if (!resolved.ok()) return;
        PresentedEvent e;
        e.def = defs::EventDef(def);  // made at its measured size
        resolved = resolve_event(roles, p, def, sound_tables, ledger, e);
        if (resolved.ok()) p.events.push_back(std::move(e));
    });
    TOVEK_TRY_STATUS(std::move(resolved));
    if (p.ui.control_points) { TOVEK_TRY(p.control_point_model, require_model_role(roles, p.ui.control_points->model)); }
    if (supplies + targets != 0) {
        // One entry for each, made at its length once paid for.
        if (auto headroom = ledger.refresh(); !headroom) return core::fail(headroom.error());
        auto charge = std::make_shared<world::LoadingReservation>(ledger);
        // Saturating arithmetic keeps a huge count from wrapping round to a small charge. 3
        // supplies and 2 targets ask for three model ids plus two target entries in a single
        // reservation.
        TOVEK_TRY_STATUS(charge->grow_to(core::saturating_add(core::saturating_mul<std::uint64_t>(supplies, sizeof(ModelId)),
                                                              core::saturating_mul<std::uint64_t>(targets, sizeof(TargetEntry)))));
        p.targets_charge = std::move(charge);
        p.map_supply_models.reserve(static_cast<std::size_t>(supplies));
        p.target_entries.reserve(static_cast<std::size_t>(targets));
    }
    for (const defs::Definition& d : c.definitions) {
        const auto* s = std::get_if<defs::MapSupplyDef>(&d);
        if (s == nullptr) continue;
        TOVEK_TRY(auto id, require_model_role(roles, s->model));
        p.map_supply_models.push_back(id);
    }
    if (targets != 0) {
        // Both the team list and the targets are as long as the server
        // makes them: each target finds its owner in a table by id, paid
        // for while it is made and searched (its copy of the list with it).
        world::LoadingReservation tint_table(ledger);
        TOVEK_TRY_STATUS(tint_table.grow_to(core::saturating_add<std::uint64_t>(
            TeamTints::held_bytes(p.teams.size()), p.teams.size() * sizeof(TeamColour))));
        std::vector<TeamColour> team_colours;
        team_colours.reserve(p.teams.size());
        for (const defs::TeamDef& t : p.teams) team_colours.push_back({t.id, t.color});
        // The colours are moved into the lookup, which is built once and then asked for each
        // target, so the team list is not searched again per target. A lookup that fails ends the
        // build.
        const TeamTints tints(std::move(team_colours));
        for (const defs::Definition& d : c.definitions) {
            const auto* t = std::get_if<defs::DamageableTargetDef>(&d);
            if (t == nullptr) continue;
            TOVEK_TRY(auto id, require_model_role(roles, t->model));
            TOVEK_TRY(auto tint, tints.of(t->team));
            p.target_entries.push_back({id, tint});
        }
    }
    // The role names the composition declares, handed together with a fallback id to the lookups
    // of crouched and loadout models. The four standing body models below have no fallback and are
    // required outright.
    Declared declared;
    for (const auto& [role, kind] : c.roles) declared.insert(role);
    BodyModels& body = p.body_models;
    // Torso and leg have to be resolved before their crouched forms, which are given these ids as
    // fallback.
    TOVEK_TRY(body.torso, require_model_role(roles, "player.torso.model"));
    TOVEK_TRY(body.leg, require_model_role(roles, "player.leg.model"));
    TOVEK_TRY(body.head, require_model_role(roles, "player.head.model"));
    TOVEK_TRY(body.arms, require_model_role(roles, "player.arms.model"));
    TOVEK_TRY(body.crouched_torso,
              resolve_declared_model_role(roles, "player.crouched_torso.model", declared, body.torso));
    TOVEK_TRY(body.crouched_leg, resolve_declared_model_role(roles, "player.crouched_leg.model", declared, body.leg));
    for (const defs::ResolvedLoadout& l : loadouts) {
        BodyModels set;
        // Both arrays must follow the order of kLoadoutParts, since the same k names the role,
        // picks the fallback and chooses the slot. Reordering one of them alone would put a model
        // on the wrong body part, and more than six parts would run past their ends.
        ModelId* slots[] = {&set.head, &set.torso, &set.leg, &set.arms, &set.crouched_torso, &set.crouched_leg};
        const ModelId native[] = {body.head, body.torso, body.leg, body.arms, body.crouched_torso, body.crouched_leg};
        for (std::size_t k = 0; k < kLoadoutParts.size(); ++k) {
            // The fallback is the player's own model for the same part, so the one for a loadout's
            // crouched torso is the player's crouched torso, not the torso this loadout may have
            // replaced.
            TOVEK_TRY(auto id, resolve_declared_model_role(roles, loadout_part_role(l.id, kLoadoutParts[k]), declared,
                                                           static_cast<std::size_t>(native[k])));
            *slots[k] = id;
        }
        p.loadout_body_models.push_back(set);
        PreparedLoadout presented;
        presented.id = l.id;
        // A loadout without a team list leaves the optional empty, which stays distinct from a
        // list that holds no teams.
        if (l.teams) {
            presented.teams.emplace();
            for (std::uint16_t t : *l.teams) presented.teams->push_back(static_cast<std::uint8_t>(t));
        }
        for (const defs::ResolvedLoadoutItem& item : l.items) {
            presented.items.push_back({item.weapon, item.primary, item.rounds, item.reserve});
        }
        p.loadouts.push_back(std::move(presented));
    }
    p.player_lifecycle = c.player_lifecycle();
    TOVEK_TRY(auto table, defs::build_control_point_table(c.definitions));
    for (const defs::ControlPointEntry& entry : table) p.control_point_links.push_back(entry.links);
    TOVEK_TRY(p.muzzle_model, require_model_role(roles, "effect.muzzle.model"));
    return p;
}

// Works in two passes: the first finds the extreme z, the second takes the bounding box of the
// vertices lying at that depth. The result is the middle of that box, not the average of the
// vertices: face vertices at x 0, 0 and 2 give 1.
std::optional<Vec3f> model_face_centre(const PreparedModel& model, bool front) noexcept {
    if (model.vertices.empty()) return std::nullopt;
    float z0 = model.vertices.front().position[2];
    for (const mesh::MeshVertex& v : model.vertices) z0 = front ? std::max(z0, v.position[2]) : std::min(z0, v.position[2]);
    // The box starts inside out, so the first vertex taken sets both corners. With finite
    // positions at least one is taken, because the vertex that supplied z0 differs from it by
    // zero.
    Vec3f lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity()};
    Vec3f hi{-lo[0], -lo[1], -lo[2]};
    for (const mesh::MeshVertex& v : model.vertices) {
        // Written as a negated comparison so that a NaN difference is skipped too.
        if (!(std::fabs(v.position[2] - z0) < 0.000001f)) continue;
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], v.position[i]);
            hi[i] = std::max(hi[i], v.position[i]);
        }
    }
    return Vec3f{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
}

// Must run on the same model list the ids index into. Besides checking, it fills the muzzle
// points, the muzzle offsets and the measured fields of the sights, so a presentation that has not
// passed through here lacks them.
core::Status<> admit_presentation_models(PlayerPresentation& p, std::span<const PreparedModel> models,
                                         std::uint64_t limit) {
    constexpr float kTolerance = 0.0001f;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const std::uint64_t vertices = models[i].vertices.size();
        // With a limit of 100, 6 vertices pass (96) and 7 do not (112), while 25 indices pass and
        // 26 do not. The index count must also fit in 32 bits.
        const std::uint64_t indices = models[i].indices.size();
        // n * 16 > limit exactly when n > floor(limit / 16); no product overflows.
        if (vertices > limit / 16 || indices > limit / 4 || indices > 4294967295u) {
            return core::fail(core::invalid_data("Native model " + std::to_string(i) + " exceeds the graphics buffer or draw range."));
        }
    }
    // An absent id and one beyond the model list both give null, which the callers below turn into
    // an error.
    auto model_of = [&](std::optional<ModelId> id) -> const PreparedModel* {
        return id && *id < models.size() ? &models[*id] : nullptr;
    };
    const std::size_t placed = std::min(p.weapons.size(), p.placed_models.size());
    for (std::size_t i = 0; i < placed; ++i) {
        const defs::WeaponDef& w = p.weapons[i];
        // Half the edge of the cube the placed item may fill, taken from the first kind that
        // matches. It stays empty for weapons that place nothing of these kinds, and their models
        // are not checked.
        std::optional<float> e;
        if (w.supply) {
            e = w.supply->motion.radius;
        } else if (w.recon) {
            e = w.recon->motion.radius;
        } else if ((w.mine || w.emplacement) && w.projectile) {
            e = w.projectile->radius;
        }
        if (!e) continue;
        const PreparedModel* m = model_of(p.placed_models[i]);
        if (m == nullptr) return core::fail(core::invalid_data("required admitted placed equipment model"));
        for (const mesh::MeshVertex& v : m->vertices) {
            const float x = v.position[0], y = v.position[1], z = v.position[2];
            // The vertex must lie in an upright cylinder of radius e standing on y = 0 and 2e
            // high, so turning the model about its y axis cannot carry it out of the cube. For e =
            // 0.5, the point (0.5, 0, 0.5) lies 0.707 from the axis and is refused although it is
            // a corner of the cube. The negated test also refuses NaN coordinates.
            if (!(y >= -kTolerance && y <= 2.0f * *e + kTolerance && std::sqrt(x * x + z * z) <= *e + kTolerance)) {
                return core::fail(core::invalid_data("placed equipment model exceeds its admitted physical cube"));
            }
        }
    }
    const std::size_t guns = std::min(p.weapons.size(), p.emplacement_gun_models.size());
    for (std::size_t i = 0; i < guns; ++i) {
        const defs::WeaponDef& w = p.weapons[i];
        if (!w.emplacement) continue;
        const PreparedModel* m = model_of(p.emplacement_gun_models[i]);
        // The projectile's radius gives the size of the cube below, so an emplacement without a
        // projectile cannot be checked and fails.
        if (!w.projectile) return core::fail(core::invalid_data("admitted emplacement motion"));
        if (m == nullptr) return core::fail(core::invalid_data("required admitted emplacement gun model"));
        const float limit_pitch = w.emplacement->pitch_limit;
        // The pitch limit is checked before it is used on any vertex: it must lie between level
        // and a quarter turn, and NaN fails as well.
        if (!(limit_pitch >= 0.0f && limit_pitch <= std::numbers::pi_v<float> / 2)) {
            return core::fail(core::invalid_data("emplacement gun model exceeds its admitted physical cube"));
        }
        for (const mesh::MeshVertex& v : m->vertices) {
            if (!sim::gun_fits_cube(v.position, w.emplacement->gun_offset, w.projectile->radius, limit_pitch)) {
                return core::fail(core::invalid_data("emplacement gun model exceeds its admitted physical cube"));
            }
        }
    }
    const PreparedModel* muzzle = model_of(p.muzzle_model);
    // The flash is attached by the centre of its rear face, so the muzzle model must have vertices
    // even if no weapon follows.
    const auto back = muzzle ? model_face_centre(*muzzle, false) : std::nullopt;
    if (!back) return core::fail(core::invalid_data("validated nonempty model"));
    // Cleared first, so that admitting the same presentation again replaces the points instead of
    // adding a second set.
    p.muzzle_points.clear();
    for (ModelId id : p.weapon_models) {
        const PreparedModel* m = model_of(id);
        const auto front = m ? model_face_centre(*m, true) : std::nullopt;
        if (!front) return core::fail(core::invalid_data("validated nonempty model"));
        p.muzzle_points.push_back(*front);
    }
    p.muzzle_offsets.clear();
    const std::size_t flashes = std::min(p.weapons.size(), p.muzzle_points.size());
    for (std::size_t i = 0; i < flashes; ++i) {
        const float s = p.weapons[i].view.flash_scale;
        const Vec3f& q = p.muzzle_points[i];
        // The offset that brings the scaled flash's rear centre onto the weapon's front centre.
        // With front z 1.5, back z -0.25 and scale 2, it is 1.5 + 0.5 = 2, and 2 * -0.25 + 2 gives
        // 1.5 again.
        p.muzzle_offsets.push_back({q[0] - s * (*back)[0], q[1] - s * (*back)[1], q[2] - s * (*back)[2]});
    }
    const std::size_t sights = std::min(p.weapons.size(), p.sight_entries.size());
    for (std::size_t j = 0; j < sights; ++j) {
        if (!p.sight_entries[j]) continue;
        const PreparedModel* m = model_of(p.sight_entries[j]->model);
        const auto front = m ? model_face_centre(*m, true) : std::nullopt;
        if (!front) return core::fail(core::invalid_data("validated nonempty model"));
        const float s = p.weapons[j].view.flash_scale;
        // The same joining rule as for the plain weapon, but measured on the sight's own model,
        // whose front may lie elsewhere. The scale is still the weapon's.
        p.sight_entries[j]->front_centre = *front;
        p.sight_entries[j]->flash_offset = {(*front)[0] - s * (*back)[0], (*front)[1] - s * (*back)[1],
                                            (*front)[2] - s * (*back)[2]};
    }
    return core::ok_unit;
}

core::Status<> measure_presentation_models(PlayerPresentation& p, std::span<const PreparedModel> models,
                                           world::LoadingLedger& ledger) {
    // A projectile in flight is drawn with its projectile model; only
    // those roll along the ground.
    std::vector<std::uint64_t> contacts;
    const std::size_t thrown = std::min(p.weapons.size(), p.projectile_models.size());
    for (std::size_t w = 0; w < thrown; ++w) {
        // Two weapons that share a projectile model put its id in the list twice.
        if (p.weapons[w].projectile) contacts.push_back(p.projectile_models[w]);
    }
    TOVEK_TRY(p.model_measures, ModelMeasures::of(models, contacts, ledger));
    return core::ok_unit;
}

PresentationAssembler native_presentation_assembler(const defs::ClientComposition& composition,
                                                    const defs::Environment& environment) {
    return [&composition, &environment](const AssemblyInput& input) -> core::Result<AssembledPresentation> {
        TOVEK_TRY(auto presentation, make_player_presentation(composition, environment, input.roles, input.ledger));
        // Admission comes before measuring, so a model that is refused ends the assembly before
        // any measuring is paid for.
        TOVEK_TRY_STATUS(admit_presentation_models(presentation, input.models, input.buffer_limit));
        TOVEK_TRY_STATUS(measure_presentation_models(presentation, input.models, input.ledger));
        AssembledPresentation out;
        // The counts are read before the presentation is moved out, since its lists can no longer
        // be relied on afterwards.
        out.teams = presentation.teams.size();
        out.weapons = presentation.weapons.size();
        out.player = std::move(presentation);
        return out;
    };
}

}  // namespace tovek::present
