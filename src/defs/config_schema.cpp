/*
 * Compares, checks and writes the schema tree that describes map data. Each operation handles one
 * node by its variant alternative, then recurses into the fields, variants or boxed child below
 * it. Validation stops at the first refusal, while writing assumes nothing about validity and
 * emits the node as it stands. The writer takes its type names from a table laid out in the order
 * of the variant, so the two must change together.
 */
#include "defs/config_schema.hpp"

#include <cmath>

#include "defs/canonical.hpp"
#include "defs/identifiers.hpp"
#include "defs/refusal.hpp"

namespace tovek::defs {

// Defined here rather than defaulted in the struct, because ConfigSchema is still incomplete at
// that point in the header. The map comparison goes through ConfigSchema's own equality and so
// descends into nested schemas.
bool operator==(const ObjectSchema& a, const ObjectSchema& b) { return a.fields == b.fields; }
bool operator==(const ChoiceSchema& a, const ChoiceSchema& b) { return a.tag == b.tag && a.variants == b.variants; }
bool operator==(const DictionarySchema& a, const DictionarySchema& b) {
    return a.values == b.values && a.replace == b.replace;
}
bool operator==(const ArraySchema& a, const ArraySchema& b) {
    return a.items == b.items && a.min == b.min && a.max == b.max;
}
bool operator==(const NullableSchema& a, const NullableSchema& b) { return a.value == b.value; }

namespace {

// Indexed by the variant's index(), so the order must match ConfigSchema::Node: index 4 is
// ObjectSchema and gives "object".
constexpr std::string_view kTypeNames[] = {"bool",   "number",     "integer", "string",  "object",
                                           "choice", "dictionary", "array",   "nullable"};
// Stops the build when an alternative is added without a name. It compares counts only, so keeping
// the order right is up to whoever edits either list.
static_assert(std::size(kTypeNames) == std::variant_size_v<ConfigSchema::Node>);

}  // namespace


core::Status<> validate_config_schema(const ConfigSchema& schema) {
    return std::visit(
        [](const auto& n) -> core::Status<> {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, NumberSchema>) {
                // Equal bounds are accepted and admit a single value. NaN and infinities are
                // refused here, so value checks can compare against plain finite limits.
                if (!(std::isfinite(n.min) && std::isfinite(n.max) && n.min <= n.max)) {
                    return refuse("invalid number schema bounds");
                }
            } else if constexpr (std::is_same_v<N, IntegerSchema>) {
                if (n.min > n.max) return refuse("invalid integer schema bounds");
            } else if constexpr (std::is_same_v<N, StringSchema>) {
                if (n.max_bytes < 1 || n.max_bytes > kConfigByteBudget) return refuse("invalid string schema budget");
            } else if constexpr (std::is_same_v<N, ObjectSchema>) {
                for (const auto& [name, field] : n.fields) {
                    if (!is_valid_content_id(name)) return refuse("invalid schema field name");
                    TOVEK_TRY_STATUS(validate_config_schema(field));
                }
            } else if constexpr (std::is_same_v<N, ChoiceSchema>) {
                if (!is_valid_content_id(n.tag) || n.variants.empty()) {
                    return refuse("invalid choice schema tag or variants");
                }
                for (const auto& [name, variant] : n.variants) {
                    const auto* object = std::get_if<ObjectSchema>(&variant.node);
                    // A variant may not declare the tag as a field: check_object passes over the
                    // tag member, so a required field of that name would be reported missing even
                    // when present.
                    if (!is_valid_content_id(name) || !object || object->fields.contains(n.tag)) {
                        return refuse("choice variants must be closed objects without their tag");
                    }
                    TOVEK_TRY_STATUS(validate_config_schema(variant));
                }
            } else if constexpr (std::is_same_v<N, DictionarySchema>) {
                return validate_config_schema(*n.values);
            } else if constexpr (std::is_same_v<N, ArraySchema>) {
                // The element count is capped by the same constant as string bytes. Equal bounds
                // fix the length, and 0 to 0 admits only the empty array.
                if (n.min > n.max || n.max > kConfigByteBudget) return refuse("invalid array schema budget");
                return validate_config_schema(*n.items);
            } else if constexpr (std::is_same_v<N, NullableSchema>) {
                return validate_config_schema(*n.value);
            }
            // Reached by a BoolSchema, which has nothing to check, and by the alternatives above
            // whose checks passed.
            return core::ok_unit;
        },
        schema.node);
}

void write(Writer& w, const ConfigSchema& r) {
    Fields f(w);
    // The type name goes in before the alternative's own members. An integer schema from 0 to 5
    // gives type "integer", min 0, max 5; a bool schema gives the type alone.
    f.field("type", kTypeNames[r.node.index()]);
    std::visit(
        [&f](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, NumberSchema> || std::is_same_v<N, IntegerSchema>) {
                f.field("min", n.min).field("max", n.max);
            } else if constexpr (std::is_same_v<N, StringSchema>) {
                f.field("max_bytes", n.max_bytes);
            } else if constexpr (std::is_same_v<N, ObjectSchema>) {
                f.field("fields", n.fields);
            } else if constexpr (std::is_same_v<N, ChoiceSchema>) {
                f.field("tag", n.tag).field("variants", n.variants);
            } else if constexpr (std::is_same_v<N, DictionarySchema>) {
                f.field("values", *n.values).field("replace", n.replace);
            } else if constexpr (std::is_same_v<N, ArraySchema>) {
                f.field("items", *n.items).field("min", n.min).field("max", n.max);
            } else if constexpr (std::is_same_v<N, NullableSchema>) {
                f.field("value", *n.value);
            }
        },
        r.node);
    f.end();
}

void write(Writer& w, const Contract& r) {
    Fields f(w);
    f.field("id", r.id).field("features", r.features).field("schema", r.schema);
    // The defaults are raw JSON, so they are written straight to the underlying writer instead of
    // through Fields. This has to stay before f.end().
    w.key("defaults");
    json::write_json_value(w, r.defaults);
    f.end();
}

}  // namespace tovek::defs
