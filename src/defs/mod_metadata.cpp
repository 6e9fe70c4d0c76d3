/*
 * Turns mod metadata records and their enums into canonical JSON. The write overloads nest: the
 * metadata writer reaches the feature, asset, constraint and map writers through its fields, and
 * write_mod_metadata_json wraps the whole in a string. Nothing is validated here; the values are
 * written as they stand.
 */
#include "defs/mod_metadata.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {
namespace {

// Indexed by the numeric value of Hook, so the order must match the enum exactly. A name missing
// at the end would leave an empty entry without a compile error, since the array size is fixed by
// kHookCount.
constexpr std::array<std::string_view, kHookCount> kHookNames = {
    "init",        "player_join",   "player_leave",    "tick",       "spawn_request",     "action",
    "damage",      "damage_filter", "death",           "block_edit", "round_start",       "round_end",
    "team_request", "control",      "chat",            "feedback",   "chat_filter",       "loadout_changed",
    "resupply",    "bot",           "permission",      "permission_result", "restore",    "save_match",
    "load_match",  "validate_match", "target_damage",  "resource_deposit",
};

}  // namespace

// Every value other than Private reads as "rebuild".
std::string_view name(CheckpointMode v) noexcept { return v == CheckpointMode::Private ? "private" : "rebuild"; }

std::string_view name(Hook v) noexcept {
    const auto i = static_cast<std::size_t>(v);
    // A value past the table gives an empty view instead of reading out of bounds.
    return i < kHookNames.size() ? kHookNames[i] : std::string_view{};
}

void write(json::Writer& w, const Constraint& r) {
    Fields(w).field("system", r.system).field("min", r.min).field("max", r.max).end();
}

void write(json::Writer& w, const Asset& r) {
    Fields(w).field("hash", r.hash).field("kind", r.kind).field("bytes", r.bytes).end();
}

void write(json::Writer& w, const MapRequirements& r) {
    Fields(w)
        .field("objective_anchor_per_team", r.objective_anchor_per_team)
        .field("spawn_region_per_team", r.spawn_region_per_team)
        .field("destructible_world", r.destructible_world)
        .end();
}

// The member is called requires_ids because requires is a C++20 keyword; the JSON key keeps the
// plain word.
void write(json::Writer& w, const ModFeature& r) {
    Fields(w)
        .field("id", r.id)
        .field("provides", r.provides)
        .field("requires", r.requires_ids)
        .field("conflicts", r.conflicts)
        .field("constraints", r.constraints)
        .field("hooks", r.hooks)
        .field("roles", r.roles)
        .field("map", r.map)
        .field("presentation", r.presentation)
        .end();
}

void write(json::Writer& w, const ModMetadata& r) {
    Fields f(w);
    f.unless_absent("checkpoint", r.checkpoint).unless_empty("map_data", r.map_data).unless_empty("assets", r.assets);
    // The key and value of info go straight to the underlying writer while f is still open, so
    // this pair has to stay between the field calls before and after it.
    w.key("info");
    write_declared(w, r.info);
    f.field("version", r.version)
        .field("id", r.id)
        .field("abi", r.abi)
        .unless_absent("client_contract", r.client_contract)
        .unless_empty("required_commands", r.required_commands)
        .unless_empty("clock_labels", r.clock_labels)
        .field("provides", r.provides)
        .field("requires", r.requires_ids)
        .unless_empty("conflicts", r.conflicts)
        .unless_empty("features", r.features)
        .field("constraints", r.constraints)
        .field("hooks", r.hooks)
        .field("roles", r.roles)
        .field("config", r.config)
        .field("map", r.map);
    // The module level drops an empty presentation, whereas a feature writes its own regardless.
    if (!r.presentation.is_empty()) f.field("presentation", r.presentation);
    f.end();
}

std::string write_mod_metadata_json(const ModMetadata& r) { return canonical_json_text(r); }

}  // namespace tovek::defs
