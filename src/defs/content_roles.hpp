#pragma once
// Content roles: the game system each definition belongs to, the weapon
// classes that role patterns filter by, the expansion of role patterns over
// a definition list, and the table of asset roles a session binds.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "defs/definition.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::defs {

// The role name of a definition's kind; a named entry's own system text.
std::string_view definition_role(const Definition& d) noexcept;

bool weapon_has_class(WeaponClass cls, const WeaponDef& weapon) noexcept;

enum class AssetKind : std::uint8_t { Model, Audio };
std::string_view name(AssetKind kind) noexcept;

// A declared asset role, or a template over the definitions of one system
// ("{id}" stands for each matching definition's id), optionally only the
// weapons of one class.
struct RolePattern {
    std::string role;
    std::optional<std::string> system;
    std::optional<WeaponClass> weapons;
    // The kind of asset every role of the pattern names.
    AssetKind kind = AssetKind::Model;
    friend bool operator==(const RolePattern&, const RolePattern&) = default;
};

// The pattern's names are well formed: its role, each "{id}" read as a
// definition's id, is a content id; a pattern over a system holds exactly
// one "{id}" and names a valid system, one without a system holds none.
bool role_pattern_names_valid(const RolePattern& pattern);

// Canonical form: role, kind, system (null when absent), then weapons only
// when present.
void write(json::Writer& w, const RolePattern& r);

// Definition positions by role name, built once per list so that expanding
// many patterns visits only the definitions that match each.
class RoleIndex {
public:
    explicit RoleIndex(std::span<const Definition> definitions);
    // The most an index of n definitions holds: a position each (a list may
    // hold twice what it fills), and at worst a role, its list and its
    // buckets each.
    static std::uint64_t held_bytes(std::uint64_t definitions) noexcept;
    std::span<const std::uint32_t> positions(std::string_view role) const noexcept;

private:
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_role_;
};

std::vector<std::string> expand_role_pattern(const RolePattern& pattern, std::span<const Definition> definitions);
// The same result through an index of the same list.
std::vector<std::string> expand_role_pattern(const RolePattern& pattern, std::span<const Definition> definitions,
                                             const RoleIndex& index);
// The same names one at a time, in the same order, without a list of them
// all (a pattern over millions of definitions yields millions of names):
// the first failure `each` gives ends the walk and is returned.
core::Status<> each_role_name(const RolePattern& pattern, std::span<const Definition> definitions,
                              const RoleIndex& index, const std::function<core::Status<>(std::string_view)>& each);

inline constexpr std::uint64_t kAssetRoleByteBudget = 201326592;

// What a table of roles holds in memory, charged to the loading ledger as
// it grows. The names come from outside content, and patterns multiply
// them, so every entry is reserved before it is made; what the caller
// reserved up front (for the roles a passing composition declares) is
// spent first, and only the growth past it asks the ledger. A refused
// reservation refuses the table with the ledger's own message.
class RoleTableCharge {
public:
    RoleTableCharge(world::LoadingLedger& ledger, std::uint64_t reserved_up_front);
    core::Status<> hold(std::uint64_t bytes);

    // One entry of a table ordered by name: its node and, when longer than
    // a string's own buffer, its text.
    static std::uint64_t entry_bytes(std::string_view name) noexcept;
    // One node of a tree whose values take `value` bytes.
    static constexpr std::uint64_t node_bytes(std::uint64_t value) noexcept { return value + 4 * sizeof(void*); }

private:
    world::LoadingReservation reservation_;
    std::uint64_t up_front_;
    std::uint64_t held_ = 0;
};

class UndeclaredRoles;

// Role names in name order, and the running size of their compact JSON
// pairs; the total starts where the composition check leaves it. With a
// charge, each new entry is paid for before it is made. A check that only
// asks whether the table ends as a declared set gives `undeclared`: the
// names outside that set are then kept there, not in `roles`.
struct AssetRoleTable {
    std::map<std::string, AssetKind, std::less<>> roles;
    std::uint64_t bytes = 0;
    RoleTableCharge* charge = nullptr;
    UndeclaredRoles* undeclared = nullptr;
};

// The kind a name is recorded with, wherever the table keeps it; null when
// the table lacks it.
const AssetKind* find_role(const AssetRoleTable& table, std::string_view name);

// Makes the entry for a name the table lacks, paid for first.
core::Status<> insert_role(AssetRoleTable& table, std::string_view name, AssetKind kind);

// Bytes of ["<name>","<kind>"] in compact JSON.
std::uint64_t asset_role_entry_size(std::string_view name, AssetKind kind);

// Adds one role of the given kind: a new name grows the total (failing past
// the budget); a name already of the same kind changes nothing; one of the
// other kind is refused.
core::Status<> add_asset_role(AssetRoleTable& table, std::string_view name, AssetKind kind);

// The model names of a weapon in their fixed order.
std::vector<std::string_view> weapon_model_names(const WeaponDef& weapon);

core::Status<> add_weapon_model_roles(AssetRoleTable& table, std::span<const Definition> definitions);
core::Status<> add_supply_model_roles(AssetRoleTable& table, std::span<const Definition> definitions);
core::Status<> add_target_model_roles(AssetRoleTable& table, std::span<const Definition> definitions);

// Every "player.loadout" role must be "player.loadout.<loadout>.<part>.model"
// of a known body part, and a model.
core::Status<> validate_loadout_model_roles(const AssetRoleTable& table);

}  // namespace tovek::defs
