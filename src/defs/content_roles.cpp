/*
 * Gives each definition a system role, expands role patterns over definition lists and fills the
 * table of asset roles. A pattern selects definitions by role and optionally by weapon class, then
 * puts each match's id into its role text; the index only narrows which definitions are visited.
 * Names enter the table through add_asset_role, which looks them up, counts their JSON size
 * against the budget and hands new ones to insert_role. Many results are views into the
 * definitions, so the definition list must outlive them.
 */
#include "defs/content_roles.hpp"

#include <algorithm>

#include "core/numeric.hpp"
#include "defs/canonical.hpp"
#include "defs/identifiers.hpp"
#include "defs/mod_identity.hpp"
#include "defs/refusal.hpp"
#include "defs/undeclared_roles.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs {

namespace {

// Indexed by the variant index of Definition, so the order here must follow the order of its
// alternatives. NamedDef comes last there and has no entry, because it carries its own system
// text.
constexpr std::string_view kKindRoles[] = {
    "game.control_points", "game.map_supplies", "game.resources", "game.targets",  "world.environment",
    "game.teams",          "game.weapons",      "game.loadouts",  "game.movement", "world.building",
    "game.players",        "game.navigation",   "game.damage_policy",
};
// The one extra alternative is NamedDef. This catches a missing or surplus entry, but two swapped
// entries would still compile.
static_assert(std::size(kKindRoles) + 1 == std::variant_size_v<Definition>);

// The pattern must have a system, since it is dereferenced unchecked; both callers return early
// without one. With a weapon class set, a NamedDef whose system is "game.weapons" passes the role
// test but holds no WeaponDef, so it does not match.
bool matches(const RolePattern& pattern, const Definition& d) noexcept {
    if (definition_role(d) != *pattern.system) return false;
    if (!pattern.weapons) return true;
    const WeaponDef* weapon = payload_if<WeaponDef>(d);
    return weapon && weapon_has_class(*pattern.weapons, *weapon);
}

// Written into `out`, whose buffer a walk over many definitions reuses.
void substitute_id(std::string_view role, std::string_view id, std::string& out) {
    constexpr std::string_view kMarker = "{id}";
    out.clear();
    std::size_t at = 0;
    // Copies the text before each marker, then the id, and resumes after the marker. For
    // "a.{id}.b" and "x" it appends "a." and "x", moves to position 6, and the tail adds ".b". The
    // inserted id is not scanned again.
    for (std::size_t found; (found = role.find(kMarker, at)) != std::string_view::npos; at = found + kMarker.size()) {
        out.append(role.substr(at, found - at)).append(id);
    }
    out.append(role.substr(at));
}

std::string substitute_id(std::string_view role, std::string_view id) {
    std::string out;
    substitute_id(role, id, out);
    return out;
}

std::size_t id_markers(std::string_view role) noexcept {
    constexpr std::string_view kMarker = "{id}";
    std::size_t n = 0;
    for (std::size_t at = role.find(kMarker); at != std::string_view::npos; at = role.find(kMarker, at + kMarker.size()))
        ++n;
    return n;
}

constexpr std::string_view kLoadoutRoot = "player.loadout";

// Whether a name concerned by the loadout model rule keeps it.
bool loadout_role_ok(std::string_view role, AssetKind kind) {
    // Expects a name that loadout_concerned accepted, as the prefix itself is not compared here.
    constexpr std::string_view kPrefix = "player.loadout.";
    constexpr std::string_view kSuffix = ".model";
    constexpr std::string_view kParts[] = {"head", "arms", "torso", "leg", "crouched_torso", "crouched_leg"};
    // The length test guards the subtraction below. "player.loadout.model" has 20 characters and
    // its prefix and suffix share a dot; 20 - 15 - 6 would wrap around as an unsigned size.
    if (role == kLoadoutRoot || kind != AssetKind::Model || !is_valid_content_id(role) || !role.ends_with(kSuffix) ||
        role.size() <= kPrefix.size() + kSuffix.size()) {
        return false;
    }
    const std::string_view middle = role.substr(kPrefix.size(), role.size() - kPrefix.size() - kSuffix.size());
    // "player.loadout.scout.head.model" leaves "scout.head", split into "scout" and "head". All
    // text after the first dot must equal a part, so "scout.head.extra" fails.
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !is_valid_content_id(middle.substr(0, dot))) return false;
    const std::string_view part = middle.substr(dot + 1);
    return std::find(std::begin(kParts), std::end(kParts), part) != std::end(kParts);
}

// The dot in the prefix matters: "player.loadouts" is not concerned.
bool loadout_concerned(std::string_view role) {
    return role == kLoadoutRoot || role.starts_with("player.loadout.");
}

// Stops at the first refused name; names added before it stay in the table.
template <class Each>
core::Status<> add_models(AssetRoleTable& table, std::span<const Definition> definitions, Each names_of) {
    for (const Definition& d : definitions) {
        for (std::string_view name : names_of(d)) {
            TOVEK_TRY_STATUS(add_asset_role(table, name, AssetKind::Model));
        }
    }
    return core::ok_unit;
}

}  // namespace

// Putting "object" in place of the marker lets a template be tested as a finished name before
// there are definitions. Exactly one marker also means that different ids expand to different
// names.
bool role_pattern_names_valid(const RolePattern& p) {
    if (!is_valid_content_id(substitute_id(p.role, "object"))) return false;
    if (!p.system) return id_markers(p.role) == 0;
    return id_markers(p.role) == 1 && is_valid_content_id(*p.system);
}

// For a NamedDef the view points into the definition itself; for other kinds it points at static
// text.
std::string_view definition_role(const Definition& d) noexcept {
    if (const auto* named = std::get_if<NamedDef>(&d)) return named->system;
    return kKindRoles[d.index()];
}

// Classes overlap, so one weapon may belong to several. A mine without an emplacement is neither
// Combat nor Impact, while an emplacement is Impact but not Combat, whatever its mechanism.
bool weapon_has_class(WeaponClass cls, const WeaponDef& w) noexcept {
    const bool placed = w.mine.has_value() || w.emplacement.has_value();
    const bool tool = w.mechanism == WeaponMechanism::Build || w.mechanism == WeaponMechanism::Utility;
    switch (cls) {
        case WeaponClass::Combat: return !placed && !tool;
        case WeaponClass::Impact: return w.emplacement.has_value() || (!placed && !tool);
        case WeaponClass::Reloadable: return w.magazine >= 1 && w.reload >= 1;
        case WeaponClass::NonBuilding: return w.mechanism != WeaponMechanism::Build;
        case WeaponClass::Hitscan: return w.mechanism == WeaponMechanism::Hitscan;
        case WeaponClass::Firearm:
            return w.mechanism == WeaponMechanism::Hitscan || w.mechanism == WeaponMechanism::Ballistic;
        case WeaponClass::Melee: return w.mechanism == WeaponMechanism::Melee;
        case WeaponClass::Projectile: return w.mechanism == WeaponMechanism::Projectile && !placed;
        case WeaponClass::Jetpack: return w.jetpack.has_value();
    }
    return false;
}

// Positions are appended in ascending order, which is what makes indexed expansion keep list
// order. The keys may be views into NamedDef entries, so the definitions must stay in place while
// the index is used.
RoleIndex::RoleIndex(std::span<const Definition> definitions) {
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        by_role_[definition_role(definitions[i])].push_back(static_cast<std::uint32_t>(i));
    }
}

std::uint64_t RoleIndex::held_bytes(std::uint64_t definitions) noexcept {
    // A hashed node holds its value, its link and its cached hash.
    constexpr std::uint64_t node = sizeof(decltype(by_role_)::value_type) + 2 * sizeof(void*);
    // With 8-byte pointers and a 40-byte map value this is 8 + 56 + 16 = 80 bytes, so 1000
    // definitions give 80000. The multiplication saturates, so a huge count cannot wrap to a small
    // estimate.
    constexpr std::uint64_t per_definition = 2 * sizeof(std::uint32_t) + node + 2 * sizeof(void*);
    return core::saturating_mul(definitions, per_definition);
}

std::span<const std::uint32_t> RoleIndex::positions(std::string_view role) const noexcept {
    const auto found = by_role_.find(role);
    if (found == by_role_.end()) return {};
    return found->second;
}

// A pattern without a system yields its role once, even for an empty list. Repeated ids yield
// repeated names.
std::vector<std::string> expand_role_pattern(const RolePattern& pattern, std::span<const Definition> definitions) {
    if (!pattern.system) return {pattern.role};
    std::vector<std::string> out;
    for (const Definition& d : definitions) {
        if (matches(pattern, d)) out.push_back(substitute_id(pattern.role, definition_id(d)));
    }
    return out;
}

std::vector<std::string> expand_role_pattern(const RolePattern& pattern, std::span<const Definition> definitions,
                                             const RoleIndex& index) {
    std::vector<std::string> out;
    (void)each_role_name(pattern, definitions, index, [&](std::string_view name) -> core::Status<> {
        // The view refers to a buffer that the walk overwrites for its next name, so a copy is
        // needed. This callback cannot fail, which is why the walk's status can be dropped.
        out.emplace_back(name);
        return core::ok_unit;
    });
    return out;
}

core::Status<> each_role_name(const RolePattern& pattern, std::span<const Definition> definitions,
                              const RoleIndex& index, const std::function<core::Status<>(std::string_view)>& each) {
    if (!pattern.system) return each(pattern.role);
    std::string name;
    for (std::uint32_t at : index.positions(*pattern.system)) {
        const Definition& d = definitions[at];
        // The index has already settled the system; this repeat is needed for the weapon class.
        if (!matches(pattern, d)) continue;
        substitute_id(pattern.role, definition_id(d), name);
        TOVEK_TRY_STATUS(each(name));
    }
    return core::ok_unit;
}

RoleTableCharge::RoleTableCharge(world::LoadingLedger& ledger, std::uint64_t reserved_up_front)
    : reservation_(ledger), up_front_(reserved_up_front) {}

// With 100 bytes up front and 80 held, holding 50 more wants 130 and grows the reservation to 30,
// a total rather than an increment. The held count changes only after the ledger agrees.
core::Status<> RoleTableCharge::hold(std::uint64_t bytes) {
    const std::uint64_t wanted = core::saturating_add(held_, bytes);
    if (wanted > up_front_) TOVEK_TRY_STATUS(reservation_.grow_to(wanted - up_front_));
    held_ = wanted;
    return core::ok_unit;
}

std::uint64_t RoleTableCharge::entry_bytes(std::string_view name) noexcept {
    using Entry = decltype(AssetRoleTable::roles)::value_type;
    // An empty string's capacity is the size of its inline buffer. If that is 15, a 15-character
    // name costs only its node and a 16-character one costs 17 bytes more, terminator included.
    const std::uint64_t inline_text = std::string().capacity();
    return node_bytes(sizeof(Entry)) + (name.size() > inline_text ? name.size() + 1 : 0);
}

const AssetKind* find_role(const AssetRoleTable& table, std::string_view name) {
    if (const auto found = table.roles.find(name); found != table.roles.end()) return &found->second;
    return table.undeclared != nullptr ? table.undeclared->find(name) : nullptr;
}

// The name must be absent: emplace would keep an existing kind although the charge had already
// grown. Paying first means a refused reservation leaves the map unchanged.
core::Status<> insert_role(AssetRoleTable& table, std::string_view name, AssetKind kind) {
    if (table.undeclared != nullptr && !table.undeclared->declares(name)) {
        return table.undeclared->insert(name, kind, table.charge);
    }
    if (table.charge != nullptr) TOVEK_TRY_STATUS(table.charge->hold(RoleTableCharge::entry_bytes(name)));
    table.roles.emplace(std::string(name), kind);
    return core::ok_unit;
}

std::string_view name(AssetKind kind) noexcept { return kind == AssetKind::Model ? "model" : "audio"; }

std::uint64_t asset_role_entry_size(std::string_view role, AssetKind kind) {
    // A counting sink runs the real writer without keeping the text, so the size follows whatever
    // the writer emits.
    json::Sink sink = json::Sink::counting();
    json::Writer w(sink);
    write_asset_role_key(w, role, kind);
    return sink.size();
}

core::Status<> add_asset_role(AssetRoleTable& table, std::string_view role, AssetKind kind) {
    if (const AssetKind* found = find_role(table, role)) {
        if (*found == kind) return core::ok_unit;
        return refuse("incompatible content role types: " + std::string(role));
    }
    // The size is added before the test: a total equal to the budget still passes, and a refusal
    // here or in insert_role leaves the total raised.
    table.bytes += asset_role_entry_size(role, kind);
    if (table.bytes > kAssetRoleByteBudget) return refuse("expanded content-role byte budget exceeded");
    return insert_role(table, role, kind);
}

// The views borrow from the weapon. Repeated models are kept, since add_asset_role accepts a name
// of the same kind again at no cost.
std::vector<std::string_view> weapon_model_names(const WeaponDef& w) {
    std::vector<std::string_view> names;
    for (const ViewPart& p : w.view.parts) names.push_back(p.model);
    if (w.view.sight) {
        names.push_back(w.view.sight->model);
        for (const ViewPart& p : w.view.sight->parts) names.push_back(p.model);
    }
    if (w.launcher) names.push_back(w.launcher->projectile_model);
    if (w.surface_charge) names.push_back(w.surface_charge->projectile_model);
    if (w.throwing && w.throwing->terrain_adhesion) names.push_back(w.throwing->terrain_adhesion->attached_model);
    if (w.supply) names.push_back(w.supply->placed_model);
    if (w.recon) names.push_back(w.recon->placed_model);
    if (w.mine) names.push_back(w.mine->placed_model);
    if (w.emplacement) {
        names.push_back(w.emplacement->placed_model);
        names.push_back(w.emplacement->gun_model);
    }
    return names;
}

core::Status<> add_weapon_model_roles(AssetRoleTable& table, std::span<const Definition> definitions) {
    return add_models(table, definitions, [](const Definition& d) {
        const WeaponDef* w = payload_if<WeaponDef>(d);
        return w ? weapon_model_names(*w) : std::vector<std::string_view>{};
    });
}

core::Status<> add_supply_model_roles(AssetRoleTable& table, std::span<const Definition> definitions) {
    return add_models(table, definitions, [](const Definition& d) {
        const auto* s = std::get_if<MapSupplyDef>(&d);
        return s ? std::vector<std::string_view>{s->model} : std::vector<std::string_view>{};
    });
}

// Selection goes by payload type, not role text, so a NamedDef with the system "game.targets" adds
// nothing.
core::Status<> add_target_model_roles(AssetRoleTable& table, std::span<const Definition> definitions) {
    return add_models(table, definitions, [](const Definition& d) {
        const auto* t = std::get_if<DamageableTargetDef>(&d);
        return t ? std::vector<std::string_view>{t->model} : std::vector<std::string_view>{};
    });
}

core::Status<> validate_loadout_model_roles(const AssetRoleTable& table) {
    // The concerned names sort together: from "player.loadout" up to the
    // first name that no longer starts with it. The first in name order
    // that breaks the rule is named, wherever the table keeps it.
    std::optional<std::string_view> first;
    for (auto it = table.roles.lower_bound(kLoadoutRoot);
         it != table.roles.end() && it->first.starts_with(kLoadoutRoot); ++it) {
        // The scanned range also holds names such as "player.loadout-x", which sorts before
        // "player.loadout."; the first test skips them without ending the scan.
        if (loadout_concerned(it->first) && !loadout_role_ok(it->first, it->second)) {
            first = it->first;
            break;
        }
    }
    if (table.undeclared != nullptr) {
        table.undeclared->each([&](std::string_view role, AssetKind kind) {
            // Keeps the smallest offending name, so this walk need not run in name order.
            if (loadout_concerned(role) && !loadout_role_ok(role, kind) && (!first || role < *first)) first = role;
        });
    }
    if (first) return refuse("invalid loadout player model role: " + std::string(*first));
    return core::ok_unit;
}

void write(json::Writer& w, const RolePattern& r) {
    Fields f(w);
    // These fields are part of a declaration's canonical text, so changing their order changes the
    // bytes that accept_public_declaration compares.
    f.field("role", r.role).field("kind", r.kind).field("system", r.system).unless_absent("weapons", r.weapons);
    f.end();
}

}  // namespace tovek::defs
