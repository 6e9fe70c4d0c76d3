/*
 * Turns a loadout or item key into its field index by an exact search through a name table, or
 * into an unknown-field error that lists the table.
 */
#include <algorithm>
#include <array>

#include "defs/loadout.hpp"

namespace tovek::defs {

namespace {

// The position is the result, so the order must follow the struct: "teams" gives 2.
constexpr std::array<std::string_view, 7> kLoadoutFields = {"id",    "label",            "teams", "health",
                                                            "blocks", "speed_multiplier", "items"};
constexpr std::array<std::string_view, 3> kItemFields = {"weapon", "stock", "reserve"};

template <std::size_t N>
json::JsonResult<std::size_t> visit(std::string_view key, const std::array<std::string_view, N>& names) {
    const auto found = std::find(names.begin(), names.end(), key);
    if (found == names.end()) return core::fail(json::unknown_field(key, names));
    return static_cast<std::size_t>(found - names.begin());
}

}  // namespace

json::JsonResult<std::size_t> LoadoutDef::visit_field_str(std::string_view key) { return visit(key, kLoadoutFields); }

json::JsonResult<std::size_t> LoadoutDef::visit_field_bytes(std::span<const std::uint8_t> key) {
    // The bytes are viewed in place, so both key forms give the same index.
    return visit(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), kLoadoutFields);
}

json::JsonResult<std::size_t> LoadoutItem::visit_field_str(std::string_view key) { return visit(key, kItemFields); }

}  // namespace tovek::defs
