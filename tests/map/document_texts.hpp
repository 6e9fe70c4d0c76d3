#pragma once
// Canonical texts of real document sections for container tests.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::map::test {

// A valid information record.
inline constexpr std::string_view kInfoText =
    R"({"name":"hills","title":"Hills","description":"","authors":[],"license":null,"origins":[]})";
// A scene that reads but fails validation (light below 0.25).
inline constexpr std::string_view kInvalidSceneText =
    R"({"atmosphere":{"sky":[0,0,0],"horizon":[0,0,0],"light":0.2,"fog_start":0.0,"fog_end":16.0,)"
    R"("render_distance":16.0},"ambience":{}})";
// A rain whose only soil is "clay".
inline constexpr std::string_view kClaySoilHydrologyText =
    R"({"drag":1.0,"rain":{"rate":1.0,"soils":{"clay":{"capacity":1.0,"infiltration":0.0,"drain_seconds":1.0}},)"
    R"("water":{"color":[0,0,255],"opacity":128,"allow_building":false,"body":1}},"exchanges":[]})";

// Materials with the given ids and plain values.
inline std::string materials_text(std::initializer_list<std::string_view> ids) {
    std::string out = "[";
    for (std::string_view id : ids) {
        if (out.size() > 1) out += ',';
        out += R"({"id":")";
        out += id;
        out += R"(","resistance":1,"speed":256,"restitution":0,"friction":0})";
    }
    out += ']';
    return out;
}

inline std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace tovek::map::test
