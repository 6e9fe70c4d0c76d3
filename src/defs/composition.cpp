/*
 * Checks that a public composition agrees with itself, and answers lookups about its active mods.
 * The check stops at the first refusal and goes from the whole to the parts: version and size,
 * each mod, the provider table, the definitions, then the roles and presentations that depend on
 * them. The provider table and the role set are rebuilt from the active parts and compared with
 * the ones the composition carries. active_parts is the walk these steps share, and its order also
 * numbers the public actions. An optional loading ledger reaches only the role check, where the
 * table can outgrow what was declared.
 */
#include "defs/composition.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "core/numeric.hpp"
#include "defs/canonical.hpp"
#include "defs/content_roles.hpp"
#include "defs/definition_validation.hpp"
#include "defs/identifiers.hpp"
#include "defs/loadout_resolution.hpp"
#include "defs/map_object_links.hpp"
#include "defs/presentation_validation.hpp"
#include "defs/refusal.hpp"
#include "defs/undeclared_roles.hpp"

namespace tovek::defs {

namespace {

// The capability that must own a definition: its role name, except that
// loadouts belong to the weapons provider.
std::string_view owning_capability(const Definition& d) noexcept {
    if (std::holds_alternative<LoadoutDef>(d)) return "game.weapons";
    return definition_role(d);
}

// Most definitions of one kind a session can represent; 0 for no limit.
std::uint64_t kind_limit(const Definition& d) noexcept {
    constexpr std::uint64_t kLimits[] = {65535, 0, 1, 0, 1, 254, 255, 65535, 1, 1, 1, 1, 1, 0};
    // The assertion ties the number of limits to the number of alternatives, but not their order.
    // An alternative added or moved in Definition needs its limit moved to the same position,
    // since the lookup goes by index.
    static_assert(std::size(kLimits) == std::variant_size_v<Definition>);
    return kLimits[d.index()];
}

bool is_hash_text(std::string_view hash) noexcept {
    constexpr std::string_view kPrefix = "sha256:";
    // 71 is the 7 characters of the prefix and 64 hex digits. Upper-case digits are refused, so a
    // hash has one spelling.
    if (hash.size() != 71 || !hash.starts_with(kPrefix)) return false;
    return std::all_of(hash.begin() + kPrefix.size(), hash.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool holds(const std::vector<std::string>& list, std::string_view text) noexcept {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Checks a mod's own choices before its parts are looked at. The id set is shared by the whole
// run, so a second mod with the same declaration id fails here. It holds views, so the composition
// must stay unchanged while the set lives.
bool selection_ok(const PublicMod& mod, std::set<std::string_view>& declaration_ids) {
    const Declaration& d = mod.metadata;
    if (!is_hash_text(mod.hash) || !declaration_ids.insert(d.id).second) return false;
    std::set<std::string_view> selected;
    for (const auto& f : mod.features) {
        if (!selected.insert(f).second) return false;
    }
    // The declared names are gathered only when something is selected; each selected feature must
    // be among them.
    if (!selected.empty()) {
        std::set<std::string_view> declared;
        for (const auto& f : d.features) declared.insert(f.id);
        for (auto f : selected) {
            if (!declared.contains(f)) return false;
        }
    }
    // A disabled mod must claim nothing: a capability or feature left in its lists would
    // contradict active_parts, which gives it no parts.
    if (!mod.enabled && (!mod.capabilities.empty() || !mod.features.empty())) return false;
    // A mod that declares features is enabled exactly when at least one is selected. With two
    // declared and none selected, enabled must be false; a mod that declares no features may be
    // enabled without a selection.
    if (!d.features.empty() && mod.enabled != !mod.features.empty()) return false;
    return true;
}

// What the active parts say of one capability. The exclusive flag comes from the first part that
// provides it, and modules holds indexes into the composition's mods, in the order they are
// checked.
struct Provider {
    bool exclusive = false;
    std::vector<std::uint64_t> modules;
};

// Checks one mod and adds its share to the caller's state: its id, its providers and its signal
// count. Call it in ascending index order, because the module lists built here are later compared
// element by element with the declared ones.
core::Status<> check_module(const ClientComposition& c, std::size_t index, std::set<std::string_view>& declaration_ids,
                            std::map<std::string, Provider>& table, std::uint64_t& signals) {
    const PublicMod& mod = c.mods[index];
    TOVEK_TRY_STATUS(validate_public_declaration(mod.metadata));
    if (!selection_ok(mod, declaration_ids)) return refuse("invalid public module selection");
    const auto parts = active_parts(mod);
    std::vector<const Capability*> provided;
    for (const auto& part : parts) {
        for (const auto& cap : *part.provides) provided.push_back(&cap);
    }
    std::vector<std::string_view> ids;
    for (const auto* cap : provided) ids.push_back(cap->id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // The ids are sorted and without repeats by now, so the mod's own list must be in that same
    // order with no repeats. For a disabled mod both sides are empty and match.
    if (!std::equal(ids.begin(), ids.end(), mod.capabilities.begin(), mod.capabilities.end())) {
        return refuse("inconsistent public module capabilities");
    }
    for (const auto* cap : provided) {
        // try_emplace leaves an existing entry alone, so the flag compared below is the first
        // provider's. All providers must agree on it, and an exclusive capability is refused at
        // its second provider, even when both are parts of one mod.
        auto [entry, added] = table.try_emplace(cap->id, Provider{cap->exclusive, {}});
        Provider& p = entry->second;
        if (p.exclusive != cap->exclusive || (p.exclusive && !p.modules.empty())) {
            return refuse("conflicting public providers");
        }
        // One entry is added per providing part, so a shared capability given by two active parts
        // of one mod lists that mod's index twice.
        p.modules.push_back(index);
    }
    bool announces = false;
    std::uint64_t own_signals = 0;
    for (const auto& part : parts) {
        for (const auto& e : part.presentation->events) announces = announces || e.marker_notice.has_value();
        own_signals += part.presentation->signals.size();
    }
    // This rule runs one way: an announcement needs the markers capability, but a mod may hold the
    // capability and announce nothing.
    if (announces && !holds(mod.capabilities, "game.markers")) {
        return refuse("public objective announcement lacks owner");
    }
    // This rule runs both ways: signals without the capability are refused, and so is the
    // capability without a signal.
    if ((own_signals > 0) != holds(mod.capabilities, "game.team_signals")) {
        return refuse("public team signal presentation lacks owner");
    }
    // Only the sum is kept here. The caller compares it with the limit once every mod has been
    // counted.
    signals += own_signals;
    return core::ok_unit;
}

bool provider_table_matches(const std::map<std::string, Provider>& table,
                            const std::map<std::string, std::vector<std::uint64_t>>& declared) {
    // Both maps are ordered by capability, so one walk in step compares them. Passing both ends
    // makes a missing or extra capability a mismatch too.
    return std::equal(table.begin(), table.end(), declared.begin(), declared.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first && a.second.modules == b.second; });
}

// A definition's place in the list and a digest of its role and id.
struct HashedAt {
    std::uint64_t hash;
    std::size_t at;
};

// The role is part of the name, so the same id under two different roles is not a repeat.
std::pair<std::string_view, std::string_view> name_of(const Definition& d) noexcept {
    return {definition_role(d), definition_id(d)};
}

// The position of the first definition whose role and id an earlier one
// already has; the list's length when there is none. The definitions are
// sorted by a digest of their names (names that are only similar spread
// out, so the sort keeps its pace), and only those with equal digests are
// compared by name; no buffer is taken. The check that meets the
// definitions in list order then knows where the first repeat stands
// without a tree of every name.
std::size_t first_repeated_definition(const std::vector<Definition>& definitions) {
    std::vector<HashedAt> table;
    table.reserve(definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const auto [role, id] = name_of(definitions[i]);
        const std::uint64_t h = std::hash<std::string_view>{}(role);
        // The role's hash is mixed into the id's, so equal ids under different roles tend to get
        // different digests. A clash does no harm beyond extra work, because equal digests are
        // compared by name below.
        table.push_back({h ^ (std::hash<std::string_view>{}(id) + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2)), i});
    }
    std::sort(table.begin(), table.end(),
              [](const HashedAt& a, const HashedAt& b) { return std::tie(a.hash, a.at) < std::tie(b.hash, b.at); });
    // Ties between equal names go to the earlier place, so in a sorted run each repeat directly
    // follows an earlier definition of the same name.
    const auto by_name = [&](const HashedAt& a, const HashedAt& b) {
        const auto na = name_of(definitions[a.at]), nb = name_of(definitions[b.at]);
        return na != nb ? na < nb : a.at < b.at;
    };
    std::size_t first = definitions.size();
    // Each pass takes one run of equal digests. A run of one has no rival and is skipped.
    for (auto run = table.begin(); run != table.end();) {
        const auto end = std::find_if(run, table.end(), [&](const HashedAt& e) { return e.hash != run->hash; });
        if (end - run > 1) {
            std::sort(run, end, by_name);
            for (auto e = run + 1; e != end; ++e) {
                // The later of each equal pair is the repeat, and the smallest such place wins.
                // For names A, B, A, A the run of A holds places 0, 2 and 3; both 2 and 3 match
                // their neighbour, and the result is 2.
                if (name_of(definitions[e->at]) == name_of(definitions[(e - 1)->at])) first = std::min(first, e->at);
            }
        }
        run = end;
    }
    return first;
}

// Walks the definitions in list order so that the refusal is that of the first bad one. The place
// of the first repeat is found beforehand; when there is none it equals the list's length, which
// the loop index never reaches.
core::Status<> check_definitions(const ClientComposition& c) {
    const std::size_t repeated = first_repeated_definition(c.definitions);
    std::map<std::string_view, std::uint64_t> counts;
    for (std::size_t i = 0; i < c.definitions.size(); ++i) {
        const Definition& d = c.definitions[i];
        // A definition's own validity comes before its name and owner, so an invalid repeat is
        // refused for its content.
        TOVEK_TRY_STATUS(validate_definition(d));
        const std::string_view role = definition_role(d);
        if (i == repeated) return refuse("duplicate or unowned public definition");
        const auto owner = c.capabilities.find(std::string(owning_capability(d)));
        // Exactly one entry must own the definition: none leaves it unowned, and two leave no
        // single owner. The table read here has already been matched against the mods.
        if (owner == c.capabilities.end() || owner->second.size() != 1) {
            return refuse("duplicate or unowned public definition");
        }
        // The count includes the current definition, so with a limit of 1 the second one of that
        // role makes 2 and is refused.
        const std::uint64_t count = ++counts[role];
        const std::uint64_t limit = kind_limit(d);
        if (limit != 0 && count > limit) return refuse("public definition count exceeds representation");
    }
    return core::ok_unit;
}

// Tries the motion at each loadout's speed, since a movement valid by itself may leave its bounds
// once multiplied. Without a movement definition there is nothing to check.
core::Status<> check_movement(const ClientComposition& c, const std::vector<ResolvedLoadout>& loadouts) {
    const MovementDef* movement = nullptr;
    for (const Definition& d : c.definitions) {
        if ((movement = payload_if<MovementDef>(d))) break;
    }
    if (!movement) return core::ok_unit;
    for (const auto& l : loadouts) {
        // A fresh copy for each loadout keeps the multipliers from building up. A walk speed of 4
        // with multipliers 1.5 and 0.5 is tried as 6 and 2, not as 6 and 3.
        Movement m = movement->motion;
        m.walk_speed *= l.speed_multiplier;
        m.crouch_speed *= l.speed_multiplier;
        m.sprint_speed *= l.speed_multiplier;
        if (!m.is_valid()) return refuse("loadout " + l.id + " exceeds movement bounds");
    }
    return core::ok_unit;
}

template <class T>
bool has_kind(const ClientComposition& c) noexcept {
    return std::any_of(c.definitions.begin(), c.definitions.end(),
                       [](const Definition& d) { return payload_if<T>(d) != nullptr; });
}

// Checks the weapons as a set, mainly the rules around jetpacks. It needs the resolved loadouts to
// know whether the equipment is divided among profiles.
core::Status<> check_equipment(const ClientComposition& c, const std::vector<ResolvedLoadout>& loadouts) {
    std::vector<const WeaponDef*> weapons;
    for (const Definition& d : c.definitions) {
        if (const auto* w = payload_if<WeaponDef>(d)) weapons.push_back(w);
    }
    const auto jetpacks = std::count_if(weapons.begin(), weapons.end(), [](const WeaponDef* w) { return w->jetpack; });
    // If every weapon is a jetpack, nothing is left to hold in the hand. A composition with no
    // weapons passes, which is why emptiness is tested first.
    if (!weapons.empty() && jetpacks == static_cast<std::ptrdiff_t>(weapons.size())) {
        return refuse("equipment requires a selectable hand tool");
    }
    if (!c.definitions.empty() && loadouts.empty() && jetpacks > 1) {
        return refuse("unprofiled equipment carries multiple jetpacks");
    }
    // The set below serves only the jetpack check, so it is not built when there are none.
    if (jetpacks == 0) return core::ok_unit;
    // Handles of every held (non-targeted) action, built once.
    std::unordered_set<std::string> held;
    for (const auto& mod : c.mods) {
        for (const auto& part : active_parts(mod)) {
            for (const auto& a : part.presentation->actions) {
                // The handle has the form public_action_index reads: action lift of mod base is
                // mod.base.lift. Walking the active parts leaves out the actions of disabled mods
                // and unselected features.
                if (!a.target) held.insert("mod." + mod.metadata.id + "." + a.id);
            }
        }
    }
    for (const auto* w : weapons) {
        if (w->jetpack && !held.contains(w->jetpack->action)) {
            return refuse("jetpack requires an admitted non-targeted held action");
        }
    }
    return core::ok_unit;
}

// Checks that a provided system comes with its definition. check_definitions covers the other
// direction, where a definition needs its provider.
core::Status<> check_systems(const ClientComposition& c) {
    if ((c.capabilities.contains("game.damage_policy") && !has_kind<DamagePolicy>(c)) ||
        (c.capabilities.contains("game.navigation") && !has_kind<Navigation>(c))) {
        return refuse("missing public system definition");
    }
    const bool recon = std::any_of(c.definitions.begin(), c.definitions.end(), [](const Definition& d) {
        const auto* w = payload_if<WeaponDef>(d);
        return w && w->recon;
    });
    // Recon asks for the navigation definition itself, whether or not the navigation capability is
    // in the table.
    if (recon && !has_kind<Navigation>(c)) return refuse("recon stations require a typed navigation provider");
    if (c.capabilities.contains("world.environment") && !has_kind<EnvironmentDef>(c)) {
        return refuse("missing public environment definition");
    }
    return core::ok_unit;
}

// Records one expanded role name. Different patterns may give the same name, which is accepted
// when the kinds agree and refused when they differ.
core::Status<> add_declared_role(AssetRoleTable& table, std::string_view name, AssetKind kind) {
    if (!is_valid_content_id(name)) return refuse("invalid or conflicting public role");
    if (const AssetKind* found = find_role(table, name)) {
        if (*found != kind) return refuse("invalid or conflicting public role");
        return core::ok_unit;
    }
    // Only a new name adds to the size, so a name reached twice counts once. The budget is tested
    // before the insertion.
    table.bytes += asset_role_entry_size(name, kind);
    if (table.bytes > kAssetRoleByteBudget) return refuse("public role byte budget exceeded");
    return insert_role(table, name, kind);
}

// Declared early because the public overloads call it, while its body stands in the second unnamed
// namespace at the end.
core::Status<> check_public_composition(const ClientComposition& c, world::LoadingLedger* ledger);

// The distinct patterns met, by what they expand to.
using PatternKey = std::tuple<std::string_view, std::optional<std::string_view>, std::optional<WeaponClass>, AssetKind>;
// The cost of one key in the set of expanded patterns. declared_role_bytes and check_roles must
// use the same figure, as one estimates what the other holds.
constexpr std::uint64_t kPatternNodeBytes = RoleTableCharge::node_bytes(sizeof(PatternKey));

// What check_roles holds for a composition that passes: its table is then
// the declared roles exactly, beside a key per active pattern at most.
std::uint64_t declared_role_bytes(const ClientComposition& c) {
    std::uint64_t bytes = 0;
    for (const auto& [role, kind] : c.roles) bytes = core::saturating_add(bytes, RoleTableCharge::entry_bytes(role));
    for (const auto& mod : c.mods) {
        for (const auto& part : active_parts(mod)) {
            bytes = core::saturating_add(bytes, core::saturating_mul<std::uint64_t>(part.roles->size(), kPatternNodeBytes));
        }
    }
    return bytes;
}

// Expands the patterns of the active parts, adds the roles that models bring, and compares the
// outcome with the declared set. The definitions must have passed their checks, because the
// expansion reads them.
core::Status<> check_roles(const ClientComposition& c, world::LoadingLedger* ledger) {
    // Only whether the table ends as the declared roles counts: a name
    // beyond them is kept apart, hashed.
    UndeclaredRoles undeclared(c.roles);
    AssetRoleTable table;
    table.bytes = 2;
    table.undeclared = &undeclared;
    // A composition that declares few roles may expand to millions: what
    // the table grows past the declared roles is charged as it grows.
    std::optional<RoleTableCharge> charge;
    // Without a ledger the table has no charge and its growth is not accounted for. With one, the
    // declared size is passed as the starting point.
    if (ledger != nullptr) table.charge = &charge.emplace(*ledger, declared_role_bytes(c));
    const RoleIndex index(c.definitions);
    // A pattern met again expands to names already recorded with the same
    // kind, so it can neither add nor fail: expand each distinct one once.
    std::set<PatternKey> expanded;
    for (const auto& mod : c.mods) {
        for (const auto& part : active_parts(mod)) {
            for (const auto& p : *part.roles) {
                std::optional<std::string_view> system;
                if (p.system) system = *p.system;
                // The key borrows its text from the composition, not from the list active_parts
                // returned, so it stays valid after that list is gone.
                const PatternKey key{p.role, system, p.weapons, p.kind};
                if (expanded.contains(key)) continue;
                // The bytes are held before the key is inserted, so a refusal by the ledger comes
                // before the memory is used.
                if (charge) TOVEK_TRY_STATUS(charge->hold(kPatternNodeBytes));
                expanded.insert(key);
                TOVEK_TRY_STATUS(each_role_name(p, c.definitions, index, [&](std::string_view name) {
                    return add_declared_role(table, name, p.kind);
                }));
            }
        }
    }
    TOVEK_TRY_STATUS(add_weapon_model_roles(table, c.definitions));
    TOVEK_TRY_STATUS(add_supply_model_roles(table, c.definitions));
    TOVEK_TRY_STATUS(add_target_model_roles(table, c.definitions));
    TOVEK_TRY_STATUS(validate_loadout_model_roles(table));
    // Both halves are needed: the undeclared set shows names beyond the declared ones, and the
    // comparison shows declared names that nothing produced or that have another kind.
    if (!undeclared.empty() || !std::equal(table.roles.begin(), table.roles.end(), c.roles.begin(), c.roles.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; })) {
        return refuse("public role set differs from declarations");
    }
    return core::ok_unit;
}

// Adds up the presentations of all active parts, because handles and single-owner items are shared
// by the whole composition. Two parts can each be valid and still clash here.
core::Status<> check_presentations(const ClientComposition& c) {
    std::uint64_t actions = 0, events = 0, channels = 0;
    std::set<std::string_view> commands;
    bool commands_conflict = false;
    std::uint64_t black_keys = 0, palettes = 0, terrain = 0, titles = 0, markers = 0, selections = 0, scoreboards = 0,
                  phases = 0, death_views = 0, control_points = 0, loadouts = 0, airs = 0;
    for (const auto& mod : c.mods) {
        for (const auto& part : active_parts(mod)) {
            const Presentation& p = *part.presentation;
            actions += p.actions.size();
            events += p.events.size();
            channels += p.channels.size();
            for (const auto& command : p.commands) {
                // The clash is only noted, so that going over the handle limits is reported first
                // when both are wrong.
                if (!commands.insert(command.name).second) commands_conflict = true;
            }
            black_keys += p.player_black_key.has_value();
            palettes += p.palette.has_value();
            terrain += p.terrain_effects.has_value();
            titles += !p.ui.title.empty();
            markers += p.ui.markers.has_value();
            selections += p.ui.selection.has_value();
            scoreboards += p.ui.scoreboard.has_value();
            phases += p.ui.phase.has_value();
            death_views += p.ui.death_view.has_value();
            control_points += p.ui.control_points.has_value();
            for (const auto& e : p.ui.elements) {
                loadouts += std::holds_alternative<hud::Loadout>(e.value);
                airs += std::holds_alternative<hud::Air>(e.value);
            }
        }
    }
    if (actions > kMaxPresentationActions || events > kMaxPresentationEvents || channels > kMaxPresentationChannels) {
        return refuse("public handles exceed representation");
    }
    if (commands_conflict) return refuse("conflicting chat command names");
    // Each of these may have one owner at most. Two titles are refused even when both come from
    // features of the same mod.
    for (std::uint64_t n : {black_keys, palettes, terrain, titles, markers, selections, scoreboards, phases, death_views,
                            control_points, loadouts, airs}) {
        if (n > 1) return refuse("conflicting public presentation owners");
    }
    return core::ok_unit;
}

}  // namespace

// Gives the declaration's own part first, then the selected features in the order they are
// declared, not the order they were selected. Action numbers follow from this order. The parts
// point into the mod, which must outlive them and stay unchanged.
std::vector<ActivePart> active_parts(const PublicMod& mod) {
    std::vector<ActivePart> parts;
    if (!mod.enabled) return parts;
    const Declaration& d = mod.metadata;
    parts.push_back({&d.presentation, &d.roles, &d.provides});
    // With no feature selected the base part is the whole answer.
    if (mod.features.empty()) return parts;
    const std::set<std::string_view> selected(mod.features.begin(), mod.features.end());
    for (const auto& f : d.features) {
        if (selected.contains(f.id)) parts.push_back({&f.presentation, &f.roles, &f.provides});
    }
    return parts;
}

void write(json::Writer& w, const PublicMod& r) {
    Fields f(w);
    f.field("hash", r.hash)
        .field("metadata", r.metadata)
        .field("capabilities", r.capabilities)
        .field("features", r.features)
        .field("enabled", r.enabled);
    f.end();
}

// The capabilities and roles are written although they can be rebuilt from the mods and
// definitions; validation rebuilds both and refuses a composition where they differ.
void write(json::Writer& w, const ClientComposition& r) {
    Fields f(w);
    f.field("version", r.version)
        .field("presentation", r.presentation)
        .field("mods", r.mods)
        .field("capabilities", r.capabilities)
        .field("definitions", r.definitions)
        .field("roles", r.roles);
    f.end();
}

std::vector<std::string> ClientComposition::player_lifecycle() const {
    const auto found = capabilities.find(std::string(kPlayerLifecycleCapability));
    // Each way of having no provider gives an empty list: no entry, an entry without modules, or
    // an index past the mods. The lookup therefore also holds for a composition that was not
    // validated.
    if (found == capabilities.end() || found->second.empty() || found->second.front() >= mods.size()) return {};
    return mods[found->second.front()].metadata.clock_labels;
}

// Finds an action's number by counting through the mods, their active parts and their actions in
// order. Changing that order, or which parts are active, changes the numbers.
std::optional<std::uint8_t> ClientComposition::public_action_index(std::string_view handle) const {
    // Only the first 256 actions can match; each is compared in place,
    // piece by piece, without making its handle.
    constexpr std::string_view kPrefix = "mod.";
    if (!handle.starts_with(kPrefix)) return std::nullopt;
    const std::string_view rest = handle.substr(kPrefix.size());
    std::uint64_t number = 0;
    for (const auto& mod : mods) {
        const std::string_view module = mod.metadata.id;
        // The size test comes first so that the character after the module id exists. For
        // mod.base.lift the rest is base.lift, the character at 4 is the dot, and lift is compared
        // with the action ids.
        const bool module_matches =
            rest.size() > module.size() && rest.starts_with(module) && rest[module.size()] == '.';
        for (const auto& part : active_parts(mod)) {
            for (const auto& a : part.presentation->actions) {
                // Tested before the comparison, so the numbers returned run from 0 to 255 and fit
                // the byte; the 257th action ends the search.
                if (number == 256) return std::nullopt;
                if (module_matches && rest.substr(module.size() + 1) == a.id) return static_cast<std::uint8_t>(number);
                // Actions of mods that do not match are counted too, since the number is a place
                // in the whole composition.
                ++number;
            }
        }
    }
    return std::nullopt;
}

// A figure for a caller to reserve beforehand. The parts are added together although the table of
// repeated names is released before the role check starts.
std::uint64_t public_composition_check_bytes(const ClientComposition& c) {
    // The table of repeated names, the index of roles and the role table
    // of a composition that passes.
    const std::uint64_t tables = core::saturating_add(
        core::saturating_mul<std::uint64_t>(c.definitions.size(), sizeof(HashedAt)), RoleIndex::held_bytes(c.definitions.size()));
    return core::saturating_add(tables, declared_role_bytes(c));
}

core::Status<> validate_public_composition(const ClientComposition& c) { return check_public_composition(c, nullptr); }

// The same check with the ledger passed on, so role names beyond the declared ones are charged
// while the table grows.
core::Status<> validate_public_composition(const ClientComposition& c, world::LoadingLedger& ledger) {
    return check_public_composition(c, &ledger);
}

namespace {

core::Status<> check_public_composition(const ClientComposition& c, world::LoadingLedger* ledger) {
    if (c.version != 1 || c.presentation != kPresentationContract || c.mods.empty()) {
        return refuse("unsupported or oversized public composition");
    }
    {
        // The counting sink measures the canonical text without keeping it. Doing this first
        // refuses an oversized composition before the work on its mods begins.
        json::Sink sink = json::Sink::counting(kCompositionByteBudget);
        if (!serialize_canonical(c, sink).ok()) return refuse("unsupported or oversized public composition");
    }
    std::set<std::string_view> declaration_ids;
    std::map<std::string, Provider> table;
    std::uint64_t signals = 0;
    // The three variables above collect across the loop, so the comparisons after it must wait
    // until the last mod is in.
    for (std::size_t i = 0; i < c.mods.size(); ++i) TOVEK_TRY_STATUS(check_module(c, i, declaration_ids, table, signals));
    if (signals > kMaxPresentationSignals) return refuse("public team signal handles exceed representation");
    // From here on the composition's own capability table can be relied on, as check_definitions
    // and check_systems do.
    if (!provider_table_matches(table, c.capabilities)) return refuse("inconsistent public provider table");
    TOVEK_TRY_STATUS(check_definitions(c));
    // The table is built only for the checks made while building it; the result itself is not
    // used.
    TOVEK_TRY(auto control_points, build_control_point_table(c.definitions));
    (void)control_points;
    TOVEK_TRY_STATUS(check_target_teams(c.definitions));
    TOVEK_TRY_STATUS(check_resource_banks(c.definitions));
    // The resolved loadouts are used by the next three checks, so this step must precede them.
    TOVEK_TRY(const auto loadouts, validate_loadouts(c.definitions));
    TOVEK_TRY_STATUS(check_supply_loadouts(c.definitions, loadouts.size()));
    TOVEK_TRY_STATUS(check_movement(c, loadouts));
    TOVEK_TRY_STATUS(check_equipment(c, loadouts));
    TOVEK_TRY_STATUS(check_systems(c));
    TOVEK_TRY_STATUS(check_roles(c, ledger));
    return check_presentations(c);
}

}  // namespace

}  // namespace tovek::defs
