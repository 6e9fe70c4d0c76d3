#pragma once
// Client-mod settings: the value a setting holds (untagged, recognised by
// its JSON shape) and the schema that states a setting's kind, default and
// limits (tagged by "type"). Both are held as read; whether a value fits
// its schema is decided by the mod checks, not here.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "defs/loadout.hpp"
#include "platform/json/value.hpp"

namespace tovek::defs {

// Text to text, held in ascending byte order of the keys.
using ConfigDictionary = std::map<std::string, std::string>;

// A setting's value in the first of eight shapes that its JSON fits, tried
// in this order: a boolean; an integer within the signed 64-bit range; any
// other number; a string; an array of strings (the empty array included);
// an array of loadouts; an object of strings (the empty object included);
// any other JSON value.
struct ConfigValue {
    enum class Shape : std::uint8_t { Bool, Integer, Float, String, List, Loadouts, Dictionary, Json };
    using Held = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>,
                              std::vector<LoadoutDef>, ConfigDictionary, json::JsonValue>;
    Held held = json::JsonValue();

    Shape shape() const noexcept { return static_cast<Shape>(held.index()); }
    friend bool operator==(const ConfigValue&, const ConfigValue&) = default;
};

// The schema of one client-mod setting. Every key of every variant is
// required; no relation between keys is checked when reading.
struct ClientConfigSchema {
    struct Loadouts {
        std::vector<LoadoutDef> default_value;
        friend bool operator==(const Loadouts&, const Loadouts&) = default;
    };
    struct Dictionary {
        ConfigDictionary default_value;
        std::uint64_t key_max_bytes = 0;
        std::uint64_t value_max_bytes = 0;
        std::string purpose;
        friend bool operator==(const Dictionary&, const Dictionary&) = default;
    };
    struct Bool {
        bool default_value = false;
        friend bool operator==(const Bool&, const Bool&) = default;
    };
    struct Integer {
        std::int64_t default_value = 0;
        std::int64_t min = 0;
        std::int64_t max = 0;
        friend bool operator==(const Integer&, const Integer&) = default;
    };
    // An integer or the text "auto", held as any configuration value.
    struct AutoInteger {
        ConfigValue default_value;
        std::int64_t min = 0;
        std::int64_t max = 0;
        friend bool operator==(const AutoInteger&, const AutoInteger&) = default;
    };
    struct Float {
        double default_value = 0;
        double min = 0;
        double max = 0;
        friend bool operator==(const Float&, const Float&) = default;
    };
    struct Enum {
        std::string default_value;
        std::vector<std::string> values;
        friend bool operator==(const Enum&, const Enum&) = default;
    };
    struct List {
        std::vector<std::string> default_value;
        std::vector<std::string> values;
        std::uint64_t min = 0;
        std::uint64_t max = 0;
        friend bool operator==(const List&, const List&) = default;
    };
    struct String {
        std::string default_value;
        std::uint64_t max_bytes = 0;
        std::string purpose;
        friend bool operator==(const String&, const String&) = default;
    };

    // In the order of the "type" names.
    using Variant = std::variant<Loadouts, Dictionary, Bool, Integer, AutoInteger, Float, Enum, List, String>;
    Variant variant;

    friend bool operator==(const ClientConfigSchema&, const ClientConfigSchema&) = default;
};


// Canonical writers. A value is written in its shape (objects with keys in
// byte order, a non-finite float as null); a schema as "type" first, then
// its variant's keys in declaration order.
void write(json::Writer& w, const ConfigValue& r);
void write(json::Writer& w, const ClientConfigSchema& r);

}  // namespace tovek::defs
