/*
 * Checks JSON values against a schema tree and refuses with the path of the first mismatch.
 * validate_config_value dispatches on the schema node and hands objects and choices to helpers,
 * which call back into it for nested values. A partial flag travels down with the path and lets
 * objects omit declared fields. validate_map_data_contract sits on top: it validates a contract's
 * schema first, then checks its defaults against that schema in partial mode.
 */
#include "defs/config_value.hpp"

#include <cmath>
#include <string>

#include "defs/identifiers.hpp"
#include "defs/refusal.hpp"

namespace tovek::defs {

namespace {

using json::JsonValue;
using Kind = JsonValue::Kind;

core::Status<> unsatisfied(std::string_view path) {
    return refuse(std::string(path) + ": value does not satisfy its schema");
}

std::string child_path(std::string_view path, std::string_view key) {
    std::string out(path);
    out.append(".").append(key);
    return out;
}

bool is_number(Kind k) noexcept { return k == Kind::Unsigned || k == Kind::Negative || k == Kind::Float; }

// Call only after is_number has accepted the kind, since the default branch reads the value as a
// float. Integers beyond 2^53 may be rounded by the conversion, so a bounds check sees the rounded
// number.
double number_value(const JsonValue& v) noexcept {
    switch (v.kind()) {
        case Kind::Unsigned: return static_cast<double>(v.as_unsigned());
        case Kind::Negative: return static_cast<double>(v.as_negative());
        default: return v.as_float();
    }
}

// The object check; `skip` names an entry that is not part of the value (the
// tag of a choice, which the variant's schema never declares).
core::Status<> check_object(const ObjectSchema& schema, const JsonValue::Object& members, bool partial,
                            std::string_view path, std::string_view skip) {
    // Present members are checked first, even in partial mode, so an unknown or ill-typed member
    // is reported ahead of a missing one.
    for (const json::JsonMember& m : members) {
        if (m.key == skip) continue;
        const auto field = schema.fields.find(m.key);
        if (field == schema.fields.end()) return refuse(child_path(path, m.key) + ": unknown field");
        TOVEK_TRY_STATUS(validate_config_value(field->second, m.value, partial, child_path(path, m.key)));
    }
    if (partial) return core::ok_unit;
    // Members and fields are both in ascending key order: one merge walk
    // finds the first declared field the value lacks.
    auto member = members.begin();
    // The member position is kept between fields and only moves forward, which is why both sides
    // must be sorted. With fields a and c and the sole member a, the walk stops at a for the first
    // field, runs to the end for c and refuses c as missing.
    for (const auto& [name, field] : schema.fields) {
        while (member != members.end() && (member->key < name || member->key == skip)) ++member;
        if (member == members.end() || member->key != name) {
            return refuse(child_path(path, name) + ": missing required field");
        }
    }
    return core::ok_unit;
}

// Takes no partial flag: a choice must be complete even inside a partial value, as its variant is
// checked with partial set to false.
core::Status<> check_choice(const ChoiceSchema& schema, const JsonValue& value, std::string_view path) {
    if (value.kind() != Kind::Object) return refuse(std::string(path) + ": expected tagged object");
    const JsonValue* tag = value.find(schema.tag);
    // An absent tag, a tag that is not a string and a name without a variant all end up as end(),
    // so one refusal covers the three cases.
    const auto variant = tag && tag->kind() == Kind::String ? schema.variants.find(tag->as_string())
                                                             : schema.variants.end();
    if (variant == schema.variants.end()) return refuse(child_path(path, schema.tag) + ": missing or unknown choice");
    if (const auto* object = std::get_if<ObjectSchema>(&variant->second.node)) {
        return check_object(*object, value.as_object(), false, path, schema.tag);
    }
    // A variant that is not an object (a schema that was never validated):
    // check the value without its tag as it stands.
    JsonValue rest = value;
    // Works on a copy because the caller's value is const; the members are moved out of that copy,
    // filtered and wrapped in a new object.
    JsonValue::Object members = rest.take_object();
    std::erase_if(members, [&](const json::JsonMember& m) { return m.key == schema.tag; });
    return validate_config_value(variant->second, JsonValue::object(std::move(members)), false, path);
}

}  // namespace

// The path serves only the refusal text. Partial lifts nothing but the missing-field refusal: for
// required fields a and b, the value {"a": 3} passes when partial and is otherwise refused at b,
// while a wrong type for a is refused either way. Dictionaries, objects and nullables pass the
// flag on; arrays and choices check their contents in full.
core::Status<> validate_config_value(const ConfigSchema& schema, const JsonValue& value, bool partial,
                                     std::string_view path) {
    const Kind kind = value.kind();
    return std::visit(
        [&](const auto& n) -> core::Status<> {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, BoolSchema>) {
                if (kind != Kind::Bool) return unsatisfied(path);
            } else if constexpr (std::is_same_v<N, NumberSchema>) {
                // Integer kinds satisfy a number schema too, so 3 is as good as 3.0 here.
                if (!is_number(kind)) return unsatisfied(path);
                const double x = number_value(value);
                if (!(std::isfinite(x) && n.min <= x && x <= n.max)) return unsatisfied(path);
            } else if constexpr (std::is_same_v<N, IntegerSchema>) {
                std::int64_t x;
                if (kind == Kind::Unsigned) {
                    // Must come before the cast: 9223372036854775808 does not fit and would turn
                    // negative, which could then fall inside the schema's range.
                    if (value.as_unsigned() > static_cast<std::uint64_t>(INT64_MAX)) return unsatisfied(path);
                    x = static_cast<std::int64_t>(value.as_unsigned());
                } else if (kind == Kind::Negative) {
                    x = value.as_negative();
                } else {
                    // Floats are refused by kind, even when their value is whole.
                    return unsatisfied(path);
                }
                if (x < n.min || x > n.max) return unsatisfied(path);
            } else if constexpr (std::is_same_v<N, StringSchema>) {
                // The limit counts bytes, not characters, so a two-byte UTF-8 letter uses up two.
                if (kind != Kind::String || value.as_string().size() > n.max_bytes) return unsatisfied(path);
            } else if constexpr (std::is_same_v<N, ObjectSchema>) {
                if (kind != Kind::Object) return refuse(std::string(path) + ": expected object");
                return check_object(n, value.as_object(), partial, path, {});
            } else if constexpr (std::is_same_v<N, ChoiceSchema>) {
                return check_choice(n, value, path);
            } else if constexpr (std::is_same_v<N, DictionarySchema>) {
                if (kind != Kind::Object) return refuse(std::string(path) + ": expected dictionary");
                for (const json::JsonMember& m : value.as_object()) {
                    // Dictionary keys are free but must be valid content ids. The refusal names
                    // the dictionary's path, not the offending key.
                    if (!is_valid_content_id(m.key)) return refuse(std::string(path) + ": invalid dictionary key");
                    TOVEK_TRY_STATUS(validate_config_value(*n.values, m.value, partial, child_path(path, m.key)));
                }
            } else if constexpr (std::is_same_v<N, ArraySchema>) {
                if (kind != Kind::Array) return refuse(std::string(path) + ": expected array");
                const auto& elements = value.as_array();
                // The length is settled before any element is visited, so an oversized array is
                // refused without walking it.
                if (elements.size() < n.min || elements.size() > n.max) {
                    return refuse(std::string(path) + ": array bounds");
                }
                for (std::size_t i = 0; i < elements.size(); ++i) {
                    std::string element_path(path);
                    element_path.append("[").append(std::to_string(i)).append("]");
                    // Elements are checked in full even when the surrounding value is partial. The
                    // path gains the index, so the third element of "x.list" is reported as
                    // "x.list[2]".
                    TOVEK_TRY_STATUS(validate_config_value(*n.items, elements[i], false, element_path));
                }
            } else if constexpr (std::is_same_v<N, NullableSchema>) {
                // Null passes at once; anything else must satisfy the inner schema.
                if (kind != Kind::Null) return validate_config_value(*n.value, value, partial, path);
            }
            return core::ok_unit;
        },
        schema.node);
}

// The root must be an object schema, so the defaults are a set of named fields.
core::Status<> validate_map_data_contract(const Contract& contract) {
    if (!is_valid_versioned_identity(contract.id) || !std::holds_alternative<ObjectSchema>(contract.schema.node)) {
        return refuse("invalid map data contract identity/root");
    }
    // The schema has to pass before the defaults are measured against it, since the value checks
    // take its bounds and variants as given.
    TOVEK_TRY_STATUS(validate_config_schema(contract.schema));
    // Partial, so defaults may leave out fields at the root or in nested objects; those present
    // must fit. Refusal paths start with the contract id.
    return validate_config_value(contract.schema, contract.defaults, true, contract.id);
}

}  // namespace tovek::defs
