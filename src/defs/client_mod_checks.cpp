#include "defs/client_mod_checks.hpp"

#include <cmath>
#include <set>
#include <type_traits>
#include <variant>

#include "defs/artifact_info.hpp"
#include "defs/canonical.hpp"
#include "defs/identifiers.hpp"
#include "defs/mod_identity.hpp"
#include "defs/json/bounded_json.hpp"
#include "defs/json/loadout_json.hpp"
#include "defs/utf8.hpp"
#include "platform/json/kit/forms.hpp"
#include "platform/json/value.hpp"

namespace tovek::defs {
namespace {

core::Error refused(std::string text) { return core::Error(core::ErrorKind::InvalidData, std::move(text)); }

constexpr std::string_view kMismatch = "configuration type or range mismatch";
constexpr std::string_view kBounds = "invalid configuration schema bounds";

bool one_of(const std::vector<std::string>& values, std::string_view v) {
    for (const auto& x : values) {
        if (x == v) return true;
    }
    return false;
}

bool valid_value_list(const std::vector<std::string>& values) {
    if (values.empty()) return false;
    std::set<std::string_view> seen;
    for (const auto& v : values) {
        if (!is_valid_content_id(v) || !seen.insert(v).second) return false;
    }
    return true;
}

// A JSON array read as a list of loadouts; any fault is the one text.
core::Result<std::vector<LoadoutDef>> loadouts_of(const json::JsonValue& v) {
    if (v.kind() != json::JsonValue::Kind::Array) return core::fail(refused("invalid loadout configuration"));
    std::string text;
    json::Sink sink = json::Sink::into(text);
    json::Writer w(sink);
    json::write_json_value(w, v);
    auto read = json::read_document<json::form::List<LoadoutForm>>(text);
    if (!read.ok()) return core::fail(refused("invalid loadout configuration"));
    return std::move(read).value();
}

bool check_value(const ClientConfigSchema& schema, const ConfigValue& value) {
    return std::visit(
        [&](const auto& s) -> bool {
            using S = std::decay_t<decltype(s)>;
            const auto& held = value.held;
            if constexpr (std::is_same_v<S, ClientConfigSchema::Dictionary>) {
                const auto* d = std::get_if<ConfigDictionary>(&held);
                if (d == nullptr) return false;
                for (const auto& [k, v] : *d) {
                    if (k.empty() || k.size() > s.key_max_bytes || v.size() > s.value_max_bytes) return false;
                    if (!is_plain_text(k) || !is_plain_text(v)) return false;
                }
                return canonical_text_within(*d, kClientTextByteBudget);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Bool>) {
                return std::holds_alternative<bool>(held);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Integer>) {
                const auto* i = std::get_if<std::int64_t>(&held);
                return i != nullptr && s.min <= *i && *i <= s.max;
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::AutoInteger>) {
                if (const auto* t = std::get_if<std::string>(&held)) return *t == "auto";
                const auto* i = std::get_if<std::int64_t>(&held);
                return i != nullptr && s.min <= *i && *i <= s.max;
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Float>) {
                const auto* f = std::get_if<double>(&held);
                return f != nullptr && std::isfinite(*f) && s.min <= *f && *f <= s.max;
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Enum>) {
                const auto* t = std::get_if<std::string>(&held);
                return t != nullptr && one_of(s.values, *t);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::List>) {
                const auto* l = std::get_if<std::vector<std::string>>(&held);
                if (l == nullptr || l->size() < s.min || l->size() > s.max) return false;
                std::set<std::string_view> seen;
                for (const auto& e : *l) {
                    if (!one_of(s.values, e) || !seen.insert(e).second) return false;
                }
                return true;
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::String>) {
                const auto* t = std::get_if<std::string>(&held);
                return t != nullptr && t->size() <= s.max_bytes && is_plain_text(*t);
            } else {
                static_assert(std::is_same_v<S, ClientConfigSchema::Loadouts>);
                const auto* l = std::get_if<std::vector<LoadoutDef>>(&held);
                if (l == nullptr || l->size() > kMaxLoadoutsPerSetting) return false;
                std::set<std::string_view> ids;
                for (const auto& d : *l) {
                    if (!d.is_valid().ok() || !ids.insert(d.id).second) return false;
                }
                return canonical_text_within(*l, kClientTextByteBudget);
            }
        },
        schema.variant);
}

}  // namespace

ConfigValue client_schema_default(const ClientConfigSchema& schema) {
    return std::visit(
        [](const auto& s) -> ConfigValue {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, ClientConfigSchema::AutoInteger>) {
                return s.default_value;
            } else {
                return ConfigValue{s.default_value};
            }
        },
        schema.variant);
}

core::Result<ConfigValue> check_client_config_value(const ClientConfigSchema& schema, const ConfigValue& value) {
    ConfigValue v = value;
    if (std::holds_alternative<ClientConfigSchema::Float>(schema.variant)) {
        if (const auto* i = std::get_if<std::int64_t>(&v.held)) v.held = static_cast<double>(*i);
    } else if (std::holds_alternative<ClientConfigSchema::Loadouts>(schema.variant)) {
        if (const auto* j = std::get_if<json::JsonValue>(&v.held)) {
            auto list = loadouts_of(*j);
            if (!list.ok()) return core::fail(std::move(list).error());
            v.held = std::move(list).value();
        } else if (const auto* l = std::get_if<std::vector<std::string>>(&v.held); l != nullptr && l->empty()) {
            v.held = std::vector<LoadoutDef>{};
        }
    }
    if (!check_value(schema, v)) return core::fail(refused(std::string(kMismatch)));
    return v;
}

core::Status<> check_client_schema(const ClientConfigSchema& schema) {
    const bool bounds = std::visit(
        [](const auto& s) -> bool {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, ClientConfigSchema::Dictionary>) {
                return s.key_max_bytes >= 1 && s.key_max_bytes <= kClientTextByteBudget && s.value_max_bytes >= 1 &&
                       s.value_max_bytes <= kClientTextByteBudget && is_valid_label(s.purpose);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Integer>) {
                return s.min <= s.max;
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::AutoInteger>) {
                return 0 <= s.min && s.min <= s.max;
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Float>) {
                return std::isfinite(s.min) && std::isfinite(s.max) && s.min <= s.max;
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Enum>) {
                return valid_value_list(s.values);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::List>) {
                return valid_value_list(s.values) && s.min <= s.max && s.max <= s.values.size();
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::String>) {
                return s.max_bytes >= 1 && s.max_bytes <= 128 && is_valid_label(s.purpose);
            } else {
                return true;
            }
        },
        schema.variant);
    if (!bounds) return core::fail(refused(std::string(kBounds)));
    auto checked = check_client_config_value(schema, client_schema_default(schema));
    if (!checked.ok()) return core::fail(std::move(checked).error());
    return core::ok_unit;
}

core::Result<ResolvedConfig> validate_client_config(std::span<const Config> declarations,
                                                    const std::map<std::string, ConfigValue>& given) {
    for (const auto& [name, value] : given) {
        bool declared = false;
        for (const Config& c : declarations) declared = declared || c.name == name;
        if (!declared) return core::fail(refused("unknown mod configuration key"));
    }
    ResolvedConfig resolved;
    for (const Config& c : declarations) {
        const auto found = given.find(c.name);
        auto checked = check_client_config_value(c.schema, found != given.end() ? found->second
                                                                                 : client_schema_default(c.schema));
        if (!checked.ok()) return core::fail(refused(c.name + ": " + checked.error().text()));
        resolved.insert_or_assign(c.name, std::move(checked).value());
    }
    return resolved;
}

core::Status<> validate_client_metadata(const ClientMetadata& m) {
    TOVEK_TRY_STATUS(validate_artifact_info(m.info));
    if (m.abi != 1 || !is_valid_versioned_identity(m.id) || !is_valid_label(m.label) ||
        !is_valid_versioned_identity(m.contract) || !is_valid_versioned_identity(m.presentation) ||
        m.memory_pages == 0) {
        return core::fail(refused("invalid client metadata identity, ABI, presentation or memory request"));
    }
    const std::set<ClientPermission> permissions(m.permissions.begin(), m.permissions.end());
    const std::set<PanelSlot> slots(m.slots.begin(), m.slots.end());
    const std::set<std::string_view> dependencies(m.dependencies.begin(), m.dependencies.end());
    if (permissions.size() != m.permissions.size() || slots.size() != m.slots.size() ||
        (!slots.empty() && !permissions.contains(ClientPermission::HudPanels)) ||
        dependencies.size() != m.dependencies.size() || dependencies.contains(m.id)) {
        return core::fail(refused("invalid client permissions, slots or dependencies"));
    }
    std::set<std::string_view> names;
    for (const Config& c : m.config) {
        if (!is_valid_content_id(c.name) || !names.insert(c.name).second) {
            return core::fail(refused("invalid client config key"));
        }
        TOVEK_TRY_STATUS(check_client_schema(c.schema));
    }
    return core::ok_unit;
}

}  // namespace tovek::defs
