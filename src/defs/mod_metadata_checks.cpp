/*
 * Decides whether a server mod's metadata is coherent and extracts it from a wasm package.
 * check_server_mod_abi calls read_mod_metadata, which finds the custom section and passes it to
 * admit_mod_metadata_json; that parses, validates and compares the bytes with the canonical text.
 * validate_mod_metadata checks the module-wide rules first, then runs check_unit over the module
 * level and each feature with one shared set of presentation ids. The first failing group of rules
 * decides the error.
 */
#include "defs/mod_metadata_checks.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "defs/artifact_info.hpp"
#include "defs/client_mod_checks.hpp"
#include "defs/config_value.hpp"
#include "defs/content_roles.hpp"
#include "defs/identifiers.hpp"
#include "defs/mod_identity.hpp"
#include "defs/declarations.hpp"
#include "defs/json/bounded_json.hpp"
#include "defs/presentation_validation.hpp"
#include "defs/wasm_sections.hpp"

namespace tovek::defs {
namespace {

core::Error refused(std::string text) { return core::Error(core::ErrorKind::InvalidData, std::move(text)); }

// 192 MiB, applied both to a single asset and to the sum over distinct hashes.
constexpr std::uint64_t kAssetByteBudget = 201'326'592;

bool has(const std::vector<Hook>& hooks, Hook h) { return std::find(hooks.begin(), hooks.end(), h) != hooks.end(); }

// Visits module-level capabilities first, then those of the features in order, and stops at the
// first true result. The key check below passes a callback that records ids as it goes, so each
// capability must be visited at most once.
template <class F>
bool any_capability(const ModMetadata& m, F&& f) {
    for (const Capability& c : m.provides) {
        if (f(c)) return true;
    }
    for (const ModFeature& feature : m.features) {
        for (const Capability& c : feature.provides) {
            if (f(c)) return true;
        }
    }
    return false;
}

// Looks through the module level and every feature, so one feature can satisfy a need of another.
bool provides_id(const ModMetadata& m, std::string_view id) {
    return any_capability(m, [&](const Capability& c) { return c.id == id; });
}

// A unit is the module level or one feature: the parts each holds alike.
struct Unit {
    // These are references into the metadata, bound by position in the braces at the call; keep
    // the order here and there the same, and do not let a Unit outlive its metadata.
    const std::vector<std::string>& requires_ids;
    const std::vector<std::string>& conflicts;
    const std::vector<Constraint>& constraints;
    const std::vector<Hook>& hooks;
    const std::vector<RolePattern>& roles;
    const MapRequirements& map;
    const Presentation& presentation;
};

bool unique_content_ids(const std::vector<std::string>& ids) {
    std::set<std::string_view> seen;
    for (const auto& id : ids) {
        // A repeated id fails at insert. An empty list passes.
        if (!is_valid_content_id(id) || !seen.insert(id).second) return false;
    }
    return true;
}

bool valid_role_pattern(const RolePattern& p) {
    if (!role_pattern_names_valid(p)) return false;
    // Setting weapons is allowed only when the system is present and is exactly "game.weapons"; a
    // pattern with no system fails.
    return !p.weapons || (p.system && *p.system == "game.weapons");
}

struct PresentationIds {
    // Filled across successive check_unit calls, which is how a clash between two features is
    // noticed. The four sets are separate, so an action and an event may share an id.
    std::set<std::string> actions, events, channels, commands;
};

core::Status<> check_unit(const ModMetadata& m, const Unit& u, bool bot_module, PresentationIds& ids) {
    for (const auto& a : u.presentation.actions) {
        if (!ids.actions.insert(a.id).second) return core::fail(refused("duplicate presentation ID across module features"));
    }
    for (const auto& e : u.presentation.events) {
        if (!ids.events.insert(e.id).second) return core::fail(refused("duplicate presentation ID across module features"));
    }
    for (const auto& c : u.presentation.channels) {
        if (!ids.channels.insert(c.id).second) return core::fail(refused("duplicate presentation ID across module features"));
    }
    for (const auto& c : u.presentation.commands) {
        if (!ids.commands.insert(c.name).second) return core::fail(refused("duplicate presentation ID across module features"));
    }
    const std::set<Hook> hooks(u.hooks.begin(), u.hooks.end());
    // A set drops repeats, so a size difference reveals them: init, tick, init gives 2 against 3.
    // The bot hook is admitted only when the module provides game.bots.
    if (!unique_content_ids(u.requires_ids) || !unique_content_ids(u.conflicts) || hooks.size() != u.hooks.size() ||
        (!bot_module && hooks.contains(Hook::Bot))) {
        return core::fail(refused("duplicate/invalid dependency, conflict or hook"));
    }
    for (const Constraint& c : u.constraints) {
        // Equal bounds are accepted, including 0 and 0.
        if (!is_valid_content_id(c.system) || c.min > c.max) return core::fail(refused("invalid cardinality constraint"));
    }
    for (const RolePattern& p : u.roles) {
        if (!valid_role_pattern(p)) return core::fail(refused("invalid dynamic content role pattern"));
    }
    // Both counts are unsigned, so the accepted range is 0 to 4.
    if (u.map.objective_anchor_per_team > 4 || u.map.spawn_region_per_team > 4) {
        return core::fail(refused("map requirements exceed bounds"));
    }
    TOVEK_TRY_STATUS(validate_presentation(u.presentation));
    for (const auto& e : u.presentation.events) {
        // The marker capability may come from any part of the module, not just the unit holding
        // the event.
        if (e.marker_notice && !provides_id(m, "game.markers")) {
            return core::fail(refused("objective announcements require marker authority"));
        }
    }
    return core::ok_unit;
}

}  // namespace

// Reads the metadata without changing it. The order of the groups matters for which error a mod
// with several faults gets, and some later groups rely on earlier ones, as noted below.
core::Status<> validate_mod_metadata(const ModMetadata& m) {
    TOVEK_TRY_STATUS(validate_artifact_info(m.info));

    // Checkpoint hooks.
    const auto checkpoint_hook = [](const std::vector<Hook>& hooks) {
        return has(hooks, Hook::SaveMatch) || has(hooks, Hook::LoadMatch) || has(hooks, Hook::ValidateMatch);
    };
    // Features may carry no checkpoint hook in either mode; these belong to the module level.
    bool checkpoint_ok = std::none_of(m.features.begin(), m.features.end(),
                                      [&](const ModFeature& f) { return checkpoint_hook(f.hooks); });
    // An absent checkpoint compares unequal to Private and so follows the rebuild rule, which
    // forbids the three hooks. In private mode save_match and load_match are both needed, while
    // validate_match is optional.
    if (m.checkpoint == CheckpointMode::Private) {
        checkpoint_ok = checkpoint_ok && has(m.hooks, Hook::SaveMatch) && has(m.hooks, Hook::LoadMatch);
    } else {
        checkpoint_ok = checkpoint_ok && !checkpoint_hook(m.hooks);
    }
    if (!checkpoint_ok) {
        return core::fail(
            refused("private match checkpoint/validation requires paired module-level save_match/load_match hooks"));
    }

    // Assets, in role order; a hash shipped twice must be the same asset.
    std::map<std::string_view, const Asset*> by_hash;
    for (const auto& [role, asset] : m.assets) {
        if (!is_valid_dotted_identifier(role)) return core::fail(refused("invalid mod asset role " + role));
        // Parsed only to prove the text is a well-formed identity. The digest is not kept; the map
        // below compares the hash text itself.
        auto digest = parse_sha256_identity(asset.hash);
        if (!digest.ok()) return core::fail(std::move(digest).error());
        if (asset.bytes < 1 || asset.bytes > kAssetByteBudget) return core::fail(refused("invalid mod asset byte count"));
        // On a repeated hash emplace keeps the earlier asset, so it->second is the one to compare
        // kind and size with.
        const auto [it, added] = by_hash.emplace(asset.hash, &asset);
        if (!added && !(it->second->kind == asset.kind && it->second->bytes == asset.bytes)) {
            return core::fail(refused("conflicting type/size for a mod asset hash"));
        }
    }
    std::uint64_t asset_bytes = 0;
    // Summing over hashes instead of roles counts shared content once: two roles naming the same
    // 10-byte asset add 10, not 20.
    for (const auto& [hash, asset] : by_hash) {
        // Each at most the budget, so the sum of two cannot overflow first.
        asset_bytes += asset->bytes;
        if (asset_bytes > kAssetByteBudget) return core::fail(refused("mod assets exceed content byte budget"));
    }

    // Map data.
    std::set<std::string_view> field_names;
    // Seeded with the config names so that a map data field cannot reuse one. A name repeated
    // within config itself passes unnoticed here and is refused under the keys further down.
    for (const Config& c : m.config) field_names.insert(c.name);
    std::set<std::string_view> contract_ids;
    // Looked up, not scanned for, once per feature a contract names.
    std::set<std::string_view> feature_ids;
    for (const ModFeature& f : m.features) feature_ids.insert(f.id);
    for (const Contract& contract : m.map_data) {
        TOVEK_TRY_STATUS(validate_map_data_contract(contract));
        const auto halves = split_versioned_identity(contract.id);
        // Only the half before the slash has to be unique, so "a/1" and "a/2" in one mod clash.
        if (!halves || !contract_ids.insert(halves->id).second) {
            return core::fail(refused("invalid/duplicate map data declaration"));
        }
        for (const std::string& feature : contract.features) {
            if (!feature_ids.contains(feature)) return core::fail(refused("invalid/duplicate map data declaration"));
        }
        // Only the top-level fields of an object schema claim names. They share one set across
        // contracts, so two contracts cannot both declare the same field.
        if (const auto* object = std::get_if<ObjectSchema>(&contract.schema.node)) {
            for (const auto& [name, schema] : object->fields) {
                if (!field_names.insert(name).second) return core::fail(refused("ambiguous mod configuration field"));
            }
        }
    }

    // Identity.
    if (m.version != kModMetadataVersion || !is_valid_versioned_identity(m.id) || m.abi == 0 ||
        (m.client_contract && !is_valid_versioned_identity(*m.client_contract))) {
        // Any nonzero ABI gets through at this point; equality with the supported one is left to
        // check_server_mod_abi.
        return core::fail(refused("unsupported mod metadata identity/version/ABI: " + m.id + " (ABI " +
                                  std::to_string(m.abi) + ")"));
    }

    // Capability policy, module level first.
    for (const Capability& c : m.provides) TOVEK_TRY_STATUS(check_capability_policy(c));
    for (const ModFeature& f : m.features) {
        for (const Capability& c : f.provides) TOVEK_TRY_STATUS(check_capability_policy(c));
    }

    // Clock labels.
    {
        std::set<std::string_view> labels;
        bool ok = m.clock_labels.size() <= kMaxClockLabels;
        for (const std::string& label : m.clock_labels) ok = ok && is_valid_label(label) && labels.insert(label).second;
        // Labels need the lifecycle capability somewhere in the module, but a mod without labels
        // does not.
        if (!m.clock_labels.empty() && !provides_id(m, "game.player_lifecycle")) ok = false;
        if (!ok) return core::fail(refused("invalid lifecycle clock labels"));
    }

    // Required commands.
    {
        std::set<std::uint8_t> commands;
        for (std::uint8_t c : m.required_commands) {
            // Accepted numbers run from 1 to 55, each at most once.
            if (c < 1 || c > 55 || !commands.insert(c).second) {
                return core::fail(refused("unsupported or duplicate required command"));
            }
        }
    }

    // Keys.
    {
        std::set<std::string_view> capabilities;
        // Used as a loop that ends at the first invalid or repeated id. Module level and features
        // share the set, so two features may not provide the same capability.
        bool ok = !any_capability(m, [&](const Capability& c) {
            return !is_valid_content_id(c.id) || !capabilities.insert(c.id).second;
        });
        std::set<std::string_view> features;
        for (const ModFeature& f : m.features) ok = ok && is_valid_content_id(f.id) && features.insert(f.id).second;
        std::set<std::string_view> configs;
        for (const Config& c : m.config) ok = ok && is_valid_content_id(c.name) && configs.insert(c.name).second;
        // Init must be hooked at module level even when features do the work. A mod with features
        // must leave its module-level provides empty.
        ok = ok && has(m.hooks, Hook::Init) && (m.features.empty() || m.provides.empty());
        if (!ok) {
            return core::fail(refused("duplicate/invalid capability, feature or config key; feature modules declare "
                                      "providers inside features"));
        }
    }

    // Bot modules.
    const bool bot_module = provides_id(m, "game.bots");
    if (bot_module) {
        // The bot module's hook list is closed: validate_match is not in it, although private
        // checkpoints otherwise allow it.
        const bool hooks_ok = std::all_of(m.hooks.begin(), m.hooks.end(), [](Hook h) {
            return h == Hook::Init || h == Hook::Bot || h == Hook::SaveMatch || h == Hook::LoadMatch;
        });
        // The size test must precede provides[0]. Together with the ban on features it leaves
        // game.bots as the sole capability, and it must not be exclusive.
        if (!m.features.empty() || m.provides.size() != 1 || m.provides[0].exclusive || !hooks_ok ||
            !has(m.hooks, Hook::Bot) || !m.roles.empty() || !m.presentation.is_empty()) {
            return core::fail(refused(
                "bot modules require isolated game.bots authority and Init/Bot or private checkpoint hooks"));
        }
    }

    // Units, module level first.
    PresentationIds ids;
    TOVEK_TRY_STATUS(check_unit(m, Unit{m.requires_ids, m.conflicts, m.constraints, m.hooks, m.roles, m.map, m.presentation},
                                bot_module, ids));
    for (const ModFeature& f : m.features) {
        TOVEK_TRY_STATUS(check_unit(
            m, Unit{f.requires_ids, f.conflicts, f.constraints, f.hooks, f.roles, f.map, f.presentation}, bot_module, ids));
    }

    // Configuration.
    for (const Config& c : m.config) {
        auto checked = check_client_schema(c.schema);
        // Prefixed with the config name, since the schema error alone would not tell which entry
        // failed.
        if (!checked.ok()) return core::fail(refused(c.name + ": " + checked.error().text()));
    }
    return core::ok_unit;
}

// The text is a view over content, so the bytes must stay alive for the whole call. Validation
// runs before the canonical comparison, so a rule violation is reported ahead of a formatting
// difference.
core::Result<ModMetadata> admit_mod_metadata_json(std::span<const std::uint8_t> content, std::uint64_t budget,
                                                  json::BufferCharge* charge) {
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    auto read = read_bounded_mod_metadata(text, budget, charge);
    if (!read.ok()) return core::fail(std::move(read).error());
    TOVEK_TRY_STATUS(validate_mod_metadata(*read));
    // Writing the parsed value back and comparing bytes refuses text that reads to the same
    // metadata but is spelled differently.
    if (mod_metadata_json_text(*read) != text) return core::fail(refused("noncanonical mod metadata"));
    return std::move(read).value();
}

core::Result<ModMetadata> read_mod_metadata(std::span<const std::uint8_t> package, json::BufferCharge* charge) {
    auto section = find_wasm_custom_section(package, kServerModSection);
    if (!section.ok()) return core::fail(std::move(section).error());
    // The budget comes from the size of the whole package, not of the section.
    return admit_mod_metadata_json(*section, package.size(), charge);
}

core::Result<ModMetadata> check_server_mod_abi(std::span<const std::uint8_t> package, json::BufferCharge* charge) {
    auto metadata = read_mod_metadata(package, charge);
    if (!metadata.ok()) return core::fail(std::move(metadata).error());
    // Reached only with metadata that is already validated and canonical, so a package failing on
    // both counts reports the metadata error, not the ABI.
    if (metadata->abi != kServerModAbi) {
        return core::fail(refused("unsupported server mod ABI: " + metadata->id + " (ABI " +
                                  std::to_string(metadata->abi) + ")"));
    }
    return std::move(metadata).value();
}

}  // namespace tovek::defs
