/*
 * Writes a setting's value and a setting's schema as canonical JSON. Both writers visit the held
 * variant and choose the output from the alternative's static type at compile time. A schema's
 * "type" text comes from the variant's index, its other keys from the alternative itself.
 */
#include "defs/client_config.hpp"

#include <iterator>
#include <type_traits>

#include "defs/canonical.hpp"

namespace tovek::defs {
namespace {

// Looked up by variant index, so the order must follow ClientConfigSchema::Variant: AutoInteger is
// index 4 and gives "auto_integer". Swapping two entries on one side only would still compile and
// mislabel both kinds.
constexpr std::string_view kTypeNames[] = {"loadouts", "dictionary", "bool", "integer", "auto_integer",
                                           "float",    "enum",       "list", "string"};
// Stops a kind added on one side only; it compares counts, not order.
static_assert(std::size(kTypeNames) == std::variant_size_v<ClientConfigSchema::Variant>);

}  // namespace


void write(Writer& w, const ConfigValue& r) {
    std::visit(
        [&w](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, json::JsonValue>) {
                json::write_json_value(w, v);
            } else {
                value(w, v);
            }
        },
        r.held);
}

void write(Writer& w, const ClientConfigSchema& r) {
    Fields f(w);
    f.field("type", kTypeNames[r.variant.index()]);
    std::visit(
        [&f](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            // Every alternative names this member default_value, so one line serves them all;
            // Loadouts and Bool have no further keys and match no branch below.
            f.field("default", s.default_value);
            if constexpr (std::is_same_v<S, ClientConfigSchema::Dictionary>) {
                f.field("key_max_bytes", s.key_max_bytes)
                    .field("value_max_bytes", s.value_max_bytes)
                    .field("purpose", s.purpose);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Integer> ||
                                 std::is_same_v<S, ClientConfigSchema::AutoInteger> ||
                                 std::is_same_v<S, ClientConfigSchema::Float>) {
                f.field("min", s.min).field("max", s.max);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::Enum>) {
                f.field("values", s.values);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::List>) {
                f.field("values", s.values).field("min", s.min).field("max", s.max);
            } else if constexpr (std::is_same_v<S, ClientConfigSchema::String>) {
                f.field("max_bytes", s.max_bytes).field("purpose", s.purpose);
            }
        },
        r.variant);
    f.end();
}

}  // namespace tovek::defs
