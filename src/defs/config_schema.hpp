#pragma once
// The small type system in which server mods describe the JSON data a map
// carries for them (map-data contracts): booleans, bounded numbers and
// integers, byte-bounded strings, closed objects, tagged choices,
// dictionaries, bounded arrays and nullable values.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "defs/box.hpp"
#include "platform/json/value.hpp"

namespace tovek::defs {

struct ConfigSchema;

struct BoolSchema {
    friend bool operator==(const BoolSchema&, const BoolSchema&) = default;
};
struct NumberSchema {
    double min = 0;
    double max = 0;
    friend bool operator==(const NumberSchema&, const NumberSchema&) = default;
};
struct IntegerSchema {
    std::int64_t min = 0;
    std::int64_t max = 0;
    friend bool operator==(const IntegerSchema&, const IntegerSchema&) = default;
};
struct StringSchema {
    std::uint64_t max_bytes = 0;
    friend bool operator==(const StringSchema&, const StringSchema&) = default;
};
struct ObjectSchema {
    std::map<std::string, ConfigSchema> fields;
    friend bool operator==(const ObjectSchema&, const ObjectSchema&);
};
struct ChoiceSchema {
    std::string tag;
    std::map<std::string, ConfigSchema> variants;
    friend bool operator==(const ChoiceSchema&, const ChoiceSchema&);
};
struct DictionarySchema {
    Box<ConfigSchema> values;
    bool replace = false;  // carried unchanged; no check reads it
    friend bool operator==(const DictionarySchema&, const DictionarySchema&);
};
struct ArraySchema {
    Box<ConfigSchema> items;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    friend bool operator==(const ArraySchema&, const ArraySchema&);
};
struct NullableSchema {
    Box<ConfigSchema> value;
    friend bool operator==(const NullableSchema&, const NullableSchema&);
};

// Tagged by "type", in this variant order.
struct ConfigSchema {
    using Node = std::variant<BoolSchema, NumberSchema, IntegerSchema, StringSchema, ObjectSchema, ChoiceSchema,
                              DictionarySchema, ArraySchema, NullableSchema>;
    Node node;

    // A schema is any of its variants.
    ConfigSchema() = default;
    ConfigSchema(BoolSchema n) : node(n) {}                  // NOLINT
    ConfigSchema(NumberSchema n) : node(n) {}                // NOLINT
    ConfigSchema(IntegerSchema n) : node(n) {}               // NOLINT
    ConfigSchema(StringSchema n) : node(n) {}                // NOLINT
    ConfigSchema(ObjectSchema n) : node(std::move(n)) {}     // NOLINT
    ConfigSchema(ChoiceSchema n) : node(std::move(n)) {}     // NOLINT
    ConfigSchema(DictionarySchema n) : node(std::move(n)) {} // NOLINT
    ConfigSchema(ArraySchema n) : node(std::move(n)) {}      // NOLINT
    ConfigSchema(NullableSchema n) : node(std::move(n)) {}   // NOLINT

    friend bool operator==(const ConfigSchema&, const ConfigSchema&) = default;
};


struct Contract {
    std::string id;
    std::vector<std::string> features;
    ConfigSchema schema;
    json::JsonValue defaults;
    friend bool operator==(const Contract&, const Contract&) = default;
};

inline constexpr std::uint64_t kConfigByteBudget = 201326592;

// Bounds, names and closed choice variants, checked node by node before the
// children in key order.
core::Status<> validate_config_schema(const ConfigSchema& schema);

// Canonical writers.
void write(json::Writer& w, const ConfigSchema& r);
void write(json::Writer& w, const Contract& r);

}  // namespace tovek::defs
