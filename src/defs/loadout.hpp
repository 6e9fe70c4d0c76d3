#pragma once
// A loadout: the equipment profile a player picks before spawning.

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/json/error.hpp"
#include "defs/values.hpp"

namespace tovek::defs {

struct LoadoutItem {
    std::string weapon;
    std::optional<std::uint8_t> stock;     // absent: the weapon's magazine
    std::optional<std::uint16_t> reserve;  // absent: the weapon's own reserve
    // Field index of a key (0 weapon, 1 stock, 2 reserve), or the reader's
    // unknown-field error naming the key and the expected keys.
    static json::JsonResult<std::size_t> visit_field_str(std::string_view key);
    friend bool operator==(const LoadoutItem&, const LoadoutItem&) = default;
};

struct LoadoutDef {
    std::string id;
    std::string label;
    std::optional<std::vector<std::string>> teams;  // absent: every team
    std::uint8_t health = 100;
    std::uint8_t blocks = 50;
    float speed_multiplier = 1;
    std::vector<LoadoutItem> items;
    // The record on its own: teams, identity, health, speed and items.
    // Stock and reserve are checked against the weapons when resolved.
    core::Status<> is_valid() const;
    // Field index 0 to 6 in declaration order, or the unknown-field error.
    static json::JsonResult<std::size_t> visit_field_str(std::string_view key);
    static json::JsonResult<std::size_t> visit_field_bytes(std::span<const std::uint8_t> key);
    friend bool operator==(const LoadoutDef&, const LoadoutDef&) = default;
};

// Canonical writers. The plain form of a loadout (configuration values)
// is `write`; inside a definition the fields follow the "kind" tag.
void write(json::Writer& w, const LoadoutItem& r);
void write(json::Writer& w, const LoadoutDef& r);
void write_fields(Fields& f, const LoadoutDef& r);

}  // namespace tovek::defs
