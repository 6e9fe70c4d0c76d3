#pragma once
// What a server mod declares about itself in its package: identity and ABI,
// the capabilities it provides and requires, its hooks, optional features,
// content roles and shipped assets, map requirements, configuration and
// presentation. These records hold what was read; whether the values are
// coherent is decided by the server-mod checks.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/artifact_info.hpp"
#include "defs/capability.hpp"
#include "defs/client_metadata.hpp"
#include "defs/config_schema.hpp"
#include "defs/content_roles.hpp"
#include "defs/presentation.hpp"

namespace tovek::defs {

// How a match is checkpointed: rebuilt from the mod's own state, or saved
// and loaded privately through the module-level hooks.
enum class CheckpointMode : std::uint8_t { Rebuild, Private };
// "rebuild", "private".
std::string_view name(CheckpointMode v) noexcept;

// The server hooks a mod may handle, in their numbered order.
enum class Hook : std::uint8_t {
    Init,
    PlayerJoin,
    PlayerLeave,
    Tick,
    SpawnRequest,
    Action,
    Damage,
    DamageFilter,
    Death,
    BlockEdit,
    RoundStart,
    RoundEnd,
    TeamRequest,
    Control,
    Chat,
    Feedback,
    ChatFilter,
    LoadoutChanged,
    Resupply,
    Bot,
    Permission,
    PermissionResult,
    Restore,
    SaveMatch,
    LoadMatch,
    ValidateMatch,
    TargetDamage,
    ResourceDeposit,
};
inline constexpr std::size_t kHookCount = 28;
// "init", "player_join", ... "resource_deposit".
std::string_view name(Hook v) noexcept;

// A cardinality limit on how many providers of a system may run.
struct Constraint {
    std::string system;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    friend bool operator==(const Constraint&, const Constraint&) = default;
};

// Content a mod ships: its identity text, kind and exact length.
struct Asset {
    std::string hash;
    AssetKind kind = AssetKind::Model;
    std::uint64_t bytes = 0;
    friend bool operator==(const Asset&, const Asset&) = default;
};

struct MapRequirements {
    std::uint8_t objective_anchor_per_team = 0;
    std::uint8_t spawn_region_per_team = 0;
    bool destructible_world = false;
    friend bool operator==(const MapRequirements&, const MapRequirements&) = default;
};

// An optional part of a mod with its own providers, hooks, roles and
// presentation (named "Feature" in reading errors).
struct ModFeature {
    std::string id;
    std::vector<Capability> provides;
    std::vector<std::string> requires_ids;
    std::vector<std::string> conflicts;
    std::vector<Constraint> constraints;
    std::vector<Hook> hooks;
    std::vector<RolePattern> roles;
    MapRequirements map;
    Presentation presentation;
    friend bool operator==(const ModFeature&, const ModFeature&) = default;
};

// A server mod's metadata (named "Metadata" in reading errors). Lists keep
// their document order and repeats; assets are held in byte order of
// their role names.
struct ModMetadata {
    std::optional<CheckpointMode> checkpoint;
    std::vector<Contract> map_data;
    std::map<std::string, Asset> assets;
    Info info;
    std::uint32_t version = 0;
    std::string id;
    std::uint32_t abi = 0;
    std::optional<std::string> client_contract;
    std::vector<std::uint8_t> required_commands;
    std::vector<std::string> clock_labels;
    std::vector<Capability> provides;
    std::vector<std::string> requires_ids;
    std::vector<std::string> conflicts;
    std::vector<ModFeature> features;
    std::vector<Constraint> constraints;
    std::vector<Hook> hooks;
    std::vector<RolePattern> roles;
    std::vector<Config> config;
    MapRequirements map;
    Presentation presentation;
    friend bool operator==(const ModMetadata&, const ModMetadata&) = default;
};

// Canonical writers. At the top level of the metadata an absent
// checkpoint or client contract, an empty map-data list, asset map,
// command list, label list, conflict list or feature list and an empty
// presentation are left out; a feature writes every key.
void write(json::Writer& w, const Constraint& r);
void write(json::Writer& w, const Asset& r);
void write(json::Writer& w, const MapRequirements& r);
void write(json::Writer& w, const ModFeature& r);
void write(json::Writer& w, const ModMetadata& r);
// The metadata's canonical text, which a package's section must equal.
std::string write_mod_metadata_json(const ModMetadata& r);

}  // namespace tovek::defs
