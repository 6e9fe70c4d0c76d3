#pragma once
// Client-mod records that the session manifest and the settings file share:
// the permissions a player grants a client mod, and a configuration value,
// whose JSON shape alone says what it holds.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "defs/loadout.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs {

enum class ClientPermission : std::uint8_t {
    PublicMatch,  // teams, scores and the match phase
    HudPanels,    // text in the HUD panels reserved for the mod
};
std::string_view name(ClientPermission v) noexcept;

// The shapes in the order a reader tries them; the first that fits wins.
struct ConfigValue : std::variant<bool,                                // BoolValue
                                  std::int64_t,                        // IntegerValue
                                  double,                              // FloatValue
                                  std::string,                         // StringValue
                                  std::vector<std::string>,            // ListValue
                                  std::vector<LoadoutDef>,             // LoadoutsValue
                                  std::map<std::string, std::string>,  // DictionaryValue
                                  json::JsonValue> {                   // JsonValue: anything else
    enum class Shape : std::uint8_t { Bool, Integer, Float, String, List, Loadouts, Dictionary, Json };
    using variant::variant;
    ConfigValue() : variant(json::JsonValue()) {}
    Shape shape() const noexcept { return static_cast<Shape>(index()); }
    const variant& base() const noexcept { return *this; }
    friend bool operator==(const ConfigValue& a, const ConfigValue& b) { return a.base() == b.base(); }
};

// Each shape by its own text: integers in decimal, floats as float64 text
// (null when not finite), dictionaries and objects with keys in byte order.
// The layout (compact or pretty) is the writer's.
void write(json::Writer& w, const ConfigValue& v);

}  // namespace tovek::defs
