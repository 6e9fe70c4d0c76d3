#pragma once
// The hydrology of a map: where its water comes from and where it goes.
// Drag, an optional rain with the soils that take it up, an optional
// evaporation, a list of exchanges (sources, drains and boundaries held at a
// level) and named coasts. Cell coordinates count from the world's minimum
// corner. Reading checks the form only; the rules are applied by the
// hydrology validation.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/cursor.hpp"
#include "platform/json/writer.hpp"
#include "world/water_style.hpp"

namespace tovek::map {

struct Soil {
    float capacity = 0.0f;  // a depth in cells
    float infiltration = 0.0f;
    float drain_seconds = 0.0f;
    friend bool operator==(const Soil&, const Soil&) = default;
};

struct HydrologyRain {
    float rate = 0.0f;
    std::map<std::string, Soil> soils;  // by material id, in byte order
    world::WaterStyle water;
    friend bool operator==(const HydrologyRain&, const HydrologyRain&) = default;
};

struct Evaporation {
    float rate = 0.0f;
    float wind_response = 0.0f;
    friend bool operator==(const Evaporation&, const Evaporation&) = default;
};

// A height on the y axis: whole cells plus a fraction.
struct Level {
    std::uint64_t cell = 0;
    float offset = 0.0f;
    friend bool operator==(const Level&, const Level&) = default;
};

using Cells2 = std::array<std::uint64_t, 2>;  // x, z
using Cells3 = std::array<std::uint64_t, 3>;  // x, y, z

struct WaterSource {
    Cells3 position{};
    float rate = 0.0f;
    world::WaterStyle water;
    friend bool operator==(const WaterSource&, const WaterSource&) = default;
};

struct WaterDrain {
    Cells3 position{};
    float rate = 0.0f;
    friend bool operator==(const WaterDrain&, const WaterDrain&) = default;
};

// A strip on the world's edge held at a level; a coast has the same fields.
struct WaterBoundary {
    Cells2 min{};  // inclusive
    Cells2 max{};  // exclusive
    Level level;
    float response = 0.0f;
    world::WaterStyle water;
    friend bool operator==(const WaterBoundary&, const WaterBoundary&) = default;
};
using Coast = WaterBoundary;

using Exchange = std::variant<WaterSource, WaterDrain, WaterBoundary>;

struct Hydrology {
    float drag = 1.0f;
    std::optional<HydrologyRain> rain;
    std::optional<Evaporation> evaporation;
    std::vector<Exchange> exchanges;
    std::map<std::string, Coast> coasts;  // by name, in byte order
    friend bool operator==(const Hydrology&, const Hydrology&) = default;
};

// Drag exactly 1.0 and nothing else: what a map without a hydrology section
// carries, and what export leaves out.
bool is_default_hydrology(const Hydrology& h) noexcept;

struct HydrologyForm {
    using value_type = Hydrology;
    static json::JsonStatus read(json::Cursor& c, Hydrology& out);
};

// The canonical text: drag, rain (null when absent), evaporation only when
// present, exchanges, coasts only when there is one.
void write(json::Writer& w, const Hydrology& h);

}  // namespace tovek::map
