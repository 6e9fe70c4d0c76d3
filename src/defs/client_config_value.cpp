/*
 * Gives a permission its text and writes a configuration value as JSON, chosen by its shape, which
 * is the index of the alternative it holds.
 */
#include "defs/client_config_value.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {

std::string_view name(ClientPermission v) noexcept {
    constexpr std::array<std::string_view, 2> kNames{"public_match", "hud_panels"};
    const auto i = static_cast<std::size_t>(v);
    // An out-of-range value, such as 2 cast to the enum, gives an empty view instead of reading
    // past the table.
    return i < kNames.size() ? kNames[i] : std::string_view();
}

void write(json::Writer& w, const ConfigValue& v) {
    switch (v.shape()) {
        // Each std::get number is the shape's position in the variant; a mismatched pair would
        // throw std::bad_variant_access.
        case ConfigValue::Shape::Bool: w.boolean(std::get<0>(v)); return;
        case ConfigValue::Shape::Integer: w.i64(std::get<1>(v)); return;
        case ConfigValue::Shape::Float: w.f64(std::get<2>(v)); return;
        case ConfigValue::Shape::String: w.string(std::get<3>(v)); return;
        case ConfigValue::Shape::List: value(w, std::get<4>(v)); return;
        case ConfigValue::Shape::Loadouts: value(w, std::get<5>(v)); return;
        case ConfigValue::Shape::Dictionary: value(w, std::get<6>(v)); return;
        case ConfigValue::Shape::Json: json::write_json_value(w, std::get<7>(v)); return;
    }
}

}  // namespace tovek::defs
