#include "defs/client_mod_checks.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>
#include <variant>

#include "core/numeric.hpp"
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

using Schema = ClientConfigSchema;

core::Error refused(std::string text) { return core::Error(core::ErrorKind::InvalidData, std::move(text)); }

constexpr std::string_view kMismatch = "configuration type or range mismatch";
constexpr std::string_view kBounds = "invalid configuration schema bounds";
constexpr std::string_view kBadLoadouts = "invalid loadout configuration";

core::Error mismatch() { return refused(std::string(kMismatch)); }

// One lookup: a scan costs no more than an index would.
bool one_of(const std::vector<std::string>& values, std::string_view v) {
    for (const auto& x : values) {
        if (x == v) return true;
    }
    return false;
}

std::vector<std::string_view> sorted_views(const std::vector<std::string>& texts) {
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::sort(views.begin(), views.end());
    return views;
}

bool valid_value_list(const std::vector<std::string>& values) {
    if (values.empty()) return false;
    for (const auto& v : values) {
        if (!is_valid_content_id(v)) return false;
    }
    // Sorted, repeats sit side by side.
    const std::vector<std::string_view> sorted = sorted_views(values);
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

bool integer_fits(std::int64_t min, std::int64_t max, std::int64_t v) { return min <= v && v <= max; }

bool auto_fits(const Schema::AutoInteger& s, const ConfigValue& value) {
    if (const auto* t = std::get_if<std::string>(&value.held)) return *t == "auto";
    const auto* i = std::get_if<std::int64_t>(&value.held);
    return i != nullptr && integer_fits(s.min, s.max, *i);
}

bool float_fits(const Schema::Float& s, double f) { return std::isfinite(f) && s.min <= f && f <= s.max; }

bool string_fits(const Schema::String& s, const std::string& t) {
    return t.size() <= s.max_bytes && is_plain_text(t);
}

bool dictionary_fits(const Schema::Dictionary& s, const ConfigDictionary& d) {
    for (const auto& [k, v] : d) {
        if (k.empty() || k.size() > s.key_max_bytes || v.size() > s.value_max_bytes) return false;
        if (!is_plain_text(k) || !is_plain_text(v)) return false;
    }
    return canonical_text_within(d, kClientTextByteBudget);
}

// Every element one of the allowed values, none twice. The allowed values
// are sorted once and each element searched in them, so a list as long as
// its values costs their count times its logarithm, not its square; the
// mark beside each allowed value finds the repeats.
bool list_fits(const Schema::List& s, const std::vector<std::string>& l) {
    if (l.size() < s.min || l.size() > s.max) return false;
    if (l.empty()) return true;
    const std::vector<std::string_view> allowed = sorted_views(s.values);
    std::vector<bool> taken(allowed.size(), false);
    for (const std::string& e : l) {
        const auto at = std::lower_bound(allowed.begin(), allowed.end(), std::string_view(e));
        if (at == allowed.end() || *at != e) return false;
        const auto i = static_cast<std::size_t>(at - allowed.begin());
        if (taken[i]) return false;
        taken[i] = true;
    }
    return true;
}

// The rules of a loadouts value, met one loadout at a time so that a list
// read from JSON need not be kept whole: at most 65,535 loadouts, each
// valid, no id twice, the list's canonical text within the budget. `Id`
// keeps the ids: a view when the loadouts outlive the check, a copy when
// each is dropped after add().
template <class Id>
class LoadoutListCheck {
public:
    void add(const LoadoutDef& d) {
        ++count_;
        if (!fits_) return;
        if (count_ > kMaxLoadoutsPerSetting || !d.is_valid().ok()) {
            fits_ = false;
            return;
        }
        ids_.emplace_back(d.id);
        // "[" first; "," between loadouts; "]" at the end.
        if (count_ > 1) ++text_;
        json::Sink counter = json::Sink::counting(static_cast<std::size_t>(kClientTextByteBudget));
        json::Writer w(counter);
        write(w, d);
        fits_ = !counter.refused();
        text_ += counter.size();
    }

    bool fits() {
        if (!fits_ || text_ + 1 > kClientTextByteBudget) return false;
        std::sort(ids_.begin(), ids_.end());
        return std::adjacent_find(ids_.begin(), ids_.end()) == ids_.end();
    }

private:
    std::size_t count_ = 0;
    bool fits_ = true;
    std::vector<Id> ids_;
    std::uint64_t text_ = 1;
};

bool loadouts_fit(const std::vector<LoadoutDef>& l) {
    if (l.size() > kMaxLoadoutsPerSetting) return false;
    LoadoutListCheck<std::string_view> check;
    for (const LoadoutDef& d : l) check.add(d);
    return check.fits();
}

// Each element of a JSON array read as a loadout, in order, from its own
// text: one buffer serves every element, so the array is never written out
// whole. Reading the elements one by one reads what the whole array's text
// would give. False at the first element that is not a loadout.
template <class Each>
bool read_loadouts(const json::JsonValue::Array& elements, Each each) {
    std::string text;
    for (const json::JsonValue& e : elements) {
        text.clear();
        json::Sink sink = json::Sink::into(text);
        json::Writer w(sink);
        json::write_json_value(w, e);
        auto read = json::read_document<LoadoutForm>(text);
        if (!read.ok()) return false;
        each(std::move(read).value());
    }
    return true;
}

bool check_value(const Schema& schema, const ConfigValue& value) {
    return std::visit(
        [&](const auto& s) -> bool {
            using S = std::decay_t<decltype(s)>;
            const auto& held = value.held;
            if constexpr (std::is_same_v<S, Schema::Dictionary>) {
                const auto* d = std::get_if<ConfigDictionary>(&held);
                return d != nullptr && dictionary_fits(s, *d);
            } else if constexpr (std::is_same_v<S, Schema::Bool>) {
                return std::holds_alternative<bool>(held);
            } else if constexpr (std::is_same_v<S, Schema::Integer>) {
                const auto* i = std::get_if<std::int64_t>(&held);
                return i != nullptr && integer_fits(s.min, s.max, *i);
            } else if constexpr (std::is_same_v<S, Schema::AutoInteger>) {
                return auto_fits(s, value);
            } else if constexpr (std::is_same_v<S, Schema::Float>) {
                const auto* f = std::get_if<double>(&held);
                return f != nullptr && float_fits(s, *f);
            } else if constexpr (std::is_same_v<S, Schema::Enum>) {
                const auto* t = std::get_if<std::string>(&held);
                return t != nullptr && one_of(s.values, *t);
            } else if constexpr (std::is_same_v<S, Schema::List>) {
                const auto* l = std::get_if<std::vector<std::string>>(&held);
                return l != nullptr && list_fits(s, *l);
            } else if constexpr (std::is_same_v<S, Schema::String>) {
                const auto* t = std::get_if<std::string>(&held);
                return t != nullptr && string_fits(s, *t);
            } else {
                static_assert(std::is_same_v<S, Schema::Loadouts>);
                const auto* l = std::get_if<std::vector<LoadoutDef>>(&held);
                return l != nullptr && loadouts_fit(*l);
            }
        },
        schema.variant);
}

// The schema's default against the schema, read where it is held. A
// default is never normalised: it is held in the form its schema reads.
bool default_fits(const Schema& schema) {
    return std::visit(
        [](const auto& s) -> bool {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Schema::Dictionary>) {
                return dictionary_fits(s, s.default_value);
            } else if constexpr (std::is_same_v<S, Schema::Bool>) {
                return true;
            } else if constexpr (std::is_same_v<S, Schema::Integer>) {
                return integer_fits(s.min, s.max, s.default_value);
            } else if constexpr (std::is_same_v<S, Schema::AutoInteger>) {
                return auto_fits(s, s.default_value);
            } else if constexpr (std::is_same_v<S, Schema::Float>) {
                return float_fits(s, s.default_value);
            } else if constexpr (std::is_same_v<S, Schema::Enum>) {
                return one_of(s.values, s.default_value);
            } else if constexpr (std::is_same_v<S, Schema::List>) {
                return list_fits(s, s.default_value);
            } else if constexpr (std::is_same_v<S, Schema::String>) {
                return string_fits(s, s.default_value);
            } else {
                static_assert(std::is_same_v<S, Schema::Loadouts>);
                return loadouts_fit(s.default_value);
            }
        },
        schema.variant);
}

// The check of a value in the form its schema reads it (an integer given
// to a float setting as that float; for a loadouts setting, a JSON array
// as the loadouts it reads as, an empty text list as no loadouts), made
// without building that form. True when the value is read as it is given.
core::Result<bool> check_as_read(const Schema& schema, const ConfigValue& value) {
    if (const auto* f = std::get_if<Schema::Float>(&schema.variant)) {
        if (const auto* i = std::get_if<std::int64_t>(&value.held)) {
            if (!float_fits(*f, static_cast<double>(*i))) return core::fail(mismatch());
            return false;
        }
    } else if (std::holds_alternative<Schema::Loadouts>(schema.variant)) {
        if (const auto* j = std::get_if<json::JsonValue>(&value.held)) {
            if (j->kind() != json::JsonValue::Kind::Array) return core::fail(refused(std::string(kBadLoadouts)));
            // Each loadout is dropped once checked; only the ids are kept.
            LoadoutListCheck<std::string> check;
            if (!read_loadouts(j->as_array(), [&](const LoadoutDef& d) { check.add(d); })) {
                return core::fail(refused(std::string(kBadLoadouts)));
            }
            if (!check.fits()) return core::fail(mismatch());
            return false;
        }
        if (const auto* l = std::get_if<std::vector<std::string>>(&value.held); l != nullptr && l->empty()) {
            if (!loadouts_fit({})) return core::fail(mismatch());
            return false;
        }
    }
    if (!check_value(schema, value)) return core::fail(mismatch());
    return true;
}

// The form that check_as_read found a value read as, when not as given:
// an integer (given to a float setting) as its float; a JSON array (given
// to a loadouts setting, and found to read) as its loadouts; an empty text
// list as no loadouts.
ConfigValue read_form(const ConfigValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value.held)) return ConfigValue{static_cast<double>(*i)};
    std::vector<LoadoutDef> loadouts;
    if (const auto* j = std::get_if<json::JsonValue>(&value.held)) {
        loadouts.reserve(j->as_array().size());
        read_loadouts(j->as_array(), [&](LoadoutDef&& d) { loadouts.push_back(std::move(d)); });
    }
    return ConfigValue{std::move(loadouts)};
}

// Every given name among the declared ones: the declared names are sorted
// once and each given name searched in them, not scanned for.
bool all_declared(std::span<const Config> declarations, const std::map<std::string, ConfigValue>& given) {
    if (given.empty()) return true;
    std::vector<std::string_view> names;
    names.reserve(declarations.size());
    for (const Config& c : declarations) names.push_back(c.name);
    std::sort(names.begin(), names.end());
    for (const auto& [name, value] : given) {
        if (!std::binary_search(names.begin(), names.end(), std::string_view(name))) return false;
    }
    return true;
}

core::Error named(const Config& c, const core::Error& e) { return refused(c.name + ": " + e.text()); }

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
    TOVEK_TRY(const bool as_given, check_as_read(schema, value));
    if (as_given) return value;
    return read_form(value);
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
    if (!default_fits(schema)) return core::fail(mismatch());
    return core::ok_unit;
}

core::Result<ResolvedConfig> validate_client_config(std::span<const Config> declarations,
                                                    const std::map<std::string, ConfigValue>& given) {
    if (!all_declared(declarations, given)) return core::fail(refused("unknown mod configuration key"));
    ResolvedConfig resolved;
    for (const Config& c : declarations) {
        const auto found = given.find(c.name);
        if (found == given.end()) {
            if (!default_fits(c.schema)) return core::fail(named(c, mismatch()));
            resolved.insert_or_assign(c.name, client_schema_default(c.schema));
            continue;
        }
        auto checked = check_client_config_value(c.schema, found->second);
        if (!checked.ok()) return core::fail(named(c, checked.error()));
        resolved.insert_or_assign(c.name, std::move(checked).value());
    }
    return resolved;
}

core::Result<bool> client_config_is_resolved(std::span<const Config> declarations,
                                             const std::map<std::string, ConfigValue>& given) {
    if (!all_declared(declarations, given)) return core::fail(refused("unknown mod configuration key"));
    bool resolved = true;
    for (const Config& c : declarations) {
        const auto found = given.find(c.name);
        if (found == given.end()) {
            if (!default_fits(c.schema)) return core::fail(named(c, mismatch()));
            resolved = false;
            continue;
        }
        auto as_given = check_as_read(c.schema, found->second);
        if (!as_given.ok()) return core::fail(named(c, as_given.error()));
        resolved = resolved && *as_given;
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

std::uint64_t client_metadata_check_bytes(const ClientMetadata& m) {
    // A tree node holds its value, three links and its colour.
    constexpr auto node = [](std::uint64_t value) -> std::uint64_t { return value + 4 * sizeof(void*); };
    std::uint64_t bytes = core::saturating_mul<std::uint64_t>(m.permissions.size(), node(sizeof(ClientPermission)));
    bytes = core::saturating_add(bytes, core::saturating_mul<std::uint64_t>(m.slots.size(), node(sizeof(PanelSlot))));
    return core::saturating_add(
        bytes, core::saturating_mul<std::uint64_t>(m.dependencies.size() + m.config.size(),
                                                   node(sizeof(std::string_view))));
}

}  // namespace tovek::defs
