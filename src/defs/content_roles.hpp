#pragma once
// Content roles: the game system each definition belongs to, the weapon
// classes that role patterns filter by, the expansion of role patterns over
// a definition list, and the table of asset roles a session binds.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "defs/definition.hpp"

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

inline constexpr std::uint64_t kAssetRoleByteBudget = 201326592;

// Role names in name order, and the running size of their compact JSON
// pairs; the total starts where the composition check leaves it.
struct AssetRoleTable {
    std::map<std::string, AssetKind, std::less<>> roles;
    std::uint64_t bytes = 0;
};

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
