#include "map/hydrology_validation.hpp"
#include "map/validation_refusal.hpp"

#include <cmath>
#include <vector>

namespace tovek::map {

namespace {

bool not_negative(float v) noexcept { return std::isfinite(v) && v >= 0.0f; }
bool positive(float v) noexcept { return std::isfinite(v) && v > 0.0f; }

bool is_name_byte(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}
bool is_name(std::string_view name) noexcept {
    if (name.empty()) return false;
    for (char c : name) {
        if (!is_name_byte(c)) return false;
    }
    return true;
}

struct Footprint {
    Cells2 min, max;
};

bool overlaps(const Footprint& a, const Footprint& b) noexcept {
    return a.min[0] < b.max[0] && b.min[0] < a.max[0] && a.min[1] < b.max[1] && b.min[1] < a.max[1];
}

bool inside(const Cells3& p, const WorldExtent& e) noexcept { return p[0] < e[0] && p[1] < e[1] && p[2] < e[2]; }

bool valid_boundary(const WaterBoundary& b, const WorldExtent& e) noexcept {
    const std::uint64_t ex = e[0], ey = e[1], ez = e[2];
    if (!(b.min[0] < b.max[0] && b.min[1] < b.max[1])) return false;
    if (!(b.max[0] <= ex && b.max[1] <= ez)) return false;
    if (b.water.opacity == 0) return false;
    if (!not_negative(b.response)) return false;
    const float offset = b.level.offset;
    if (!(std::isfinite(offset) && offset >= 0.0f && offset < 1.0f)) return false;
    if (!(b.level.cell < ey || (b.level.cell == ey && offset == 0.0f))) return false;
    const bool x_strip = b.max[0] - b.min[0] == 1 && (b.min[0] == 0 || b.max[0] == ex);
    const bool z_strip = b.max[1] - b.min[1] == 1 && (b.min[1] == 0 || b.max[1] == ez);
    return x_strip || z_strip;
}

}  // namespace

core::Status<> validate_hydrology(const Hydrology& h, const WorldExtent& extent) {
    if (!not_negative(h.drag)) return refuse_document(kInvalidHydrologyRates);
    if (h.evaporation && !(not_negative(h.evaporation->rate) && not_negative(h.evaporation->wind_response)))
        return refuse_document(kInvalidHydrologyRates);
    if (h.rain) {
        const HydrologyRain& rain = *h.rain;
        if (!not_negative(rain.rate) || rain.water.opacity == 0) return refuse_document(kInvalidHydrologyRates);
        const double height = static_cast<double>(extent[1]);
        for (const auto& [id, soil] : rain.soils) {
            const bool ok = is_name(id) && positive(soil.capacity) && static_cast<double>(soil.capacity) <= height &&
                            not_negative(soil.infiltration) && positive(soil.drain_seconds);
            if (!ok) return refuse_document(kInvalidHydrologyRates);
        }
    }
    std::vector<Footprint> footprints;
    for (const Exchange& e : h.exchanges) {
        bool ok = true;
        if (const auto* s = std::get_if<WaterSource>(&e)) {
            ok = inside(s->position, extent) && not_negative(s->rate) && s->water.opacity != 0;
        } else if (const auto* d = std::get_if<WaterDrain>(&e)) {
            ok = inside(d->position, extent) && not_negative(d->rate);
        } else {
            const auto& b = std::get<WaterBoundary>(e);
            footprints.push_back({b.min, b.max});
            ok = valid_boundary(b, extent);
        }
        if (!ok) return refuse_document(kInvalidHydrologyExchange);
    }
    for (const auto& [name, coast] : h.coasts) {
        if (name.size() > 64 || !is_name(name)) return refuse_document(kInvalidCoastName);
        if (!valid_boundary(coast, extent)) return refuse_document(kInvalidHydrologyExchange);
        if (!(coast.response > 0.0f)) return refuse_document(kInvalidCoast);
        const Footprint mine{coast.min, coast.max};
        for (const Footprint& other : footprints) {
            if (overlaps(mine, other)) return refuse_document(kInvalidCoast);
        }
        footprints.push_back(mine);
    }
    return core::ok_unit;
}

}  // namespace tovek::map
