/*
 * Checks a map document in a fixed order and stops at the first broken rule: info, hydrology,
 * contracts, generator, sites, placement, scene, then editorial names. Positions are compared as a
 * whole cell plus an offset, with the cell deciding first. Placement names are looked up among the
 * document's sites, so they depend on the kind of site as well as on its name.
 */
#include "map/document_validation.hpp"

#include <cmath>

#include "defs/identifiers.hpp"
#include "map/hydrology_validation.hpp"
#include "map/validation_refusal.hpp"

namespace tovek::map {

namespace {

// A position at or above bound b on an axis: its cell above b, or equal
// with an offset of at least 0; at or below: its cell below b, or equal
// with an offset of at most 0.
bool at_or_above(const world::Position& p, int axis, std::int64_t b) noexcept {
    return p.cell[axis] > b || (p.cell[axis] == b && p.offset[axis] >= 0.0f);
}
bool at_or_below(const world::Position& p, int axis, std::int64_t b) noexcept {
    return p.cell[axis] < b || (p.cell[axis] == b && p.offset[axis] <= 0.0f);
}
bool in_bounds(const world::Position& p, const world::WorldBounds& w) noexcept {
    for (int axis = 0; axis < 3; ++axis) {
        // Both ends are inclusive. With a maximum of 100, cell 100 with offset 0 is inside and
        // cell 100 with offset 0.5 is not.
        if (!at_or_above(p, axis, w.min[axis]) || !at_or_below(p, axis, w.max[axis])) return false;
    }
    return true;
}
bool below(const world::Position& a, const world::Position& b, int axis) noexcept {
    return a.cell[axis] < b.cell[axis] || (a.cell[axis] == b.cell[axis] && a.offset[axis] < b.offset[axis]);
}

// A point with the same name does not count; placement needs an area.
bool names_area(const MapSites& sites, const std::string& name) {
    const auto it = sites.find(name);
    return it != sites.end() && std::holds_alternative<SiteArea>(it->second);
}

}  // namespace

bool validate_map_site(const MapSite& site, const world::WorldBounds& bounds) noexcept {
    if (const auto* p = std::get_if<SitePoint>(&site)) return in_bounds(p->position, bounds) && std::isfinite(p->yaw);
    const auto& a = std::get<SiteArea>(site);
    if (!in_bounds(a.min, bounds) || !in_bounds(a.max, bounds)) return false;
    // Strict on every axis, so an area that is flat in one direction is refused.
    return below(a.min, a.max, 0) && below(a.min, a.max, 1) && below(a.min, a.max, 2);
}

bool is_valid_editorial_section_name(std::string_view name) noexcept {
    // 23 bytes leave room for the closing zero in the container's 24-byte identifier, and the
    // prefix is kept for sections the reader knows by name.
    if (name.empty() || name.size() > 23 || name.starts_with("tovek.")) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

core::Status<> validate_map_document(const MapDocument& d, const world::WorldBounds& bounds) {
    if (auto s = defs::validate_artifact_info(d.info); !s) return s;
    WorldExtent extent{};
    for (int axis = 0; axis < 3; ++axis) {
        // Subtracting as unsigned gives the right extent even where the signed difference would
        // overflow; from -5 to 10 it wraps round to 15.
        extent[axis] = static_cast<std::uint64_t>(bounds.max[axis]) - static_cast<std::uint64_t>(bounds.min[axis]);
    }
    if (auto s = validate_hydrology(d.hydrology, extent); !s) return s;
    if (auto s = defs::validate_map_contracts(d.mod_data, d.requirements); !s) return s;
    if (d.generator) {
        // The text is built only to apply the recipe's rules and then dropped. It also depends on
        // the memory budget, so a shortage refuses the document too.
        auto text = format_generator_recipe(*d.generator);
        if (!text) return refuse_document(text.error().text);
    }
    for (const auto& [name, site] : d.sites) {
        if (!defs::is_valid_content_id(name) || !validate_map_site(site, bounds)) return refuse_document(kInvalidNamedSite);
    }
    if (d.placement) {
        for (const auto& name : d.placement->areas) {
            if (!names_area(d.sites, name)) return refuse_document(kMissingPlacementArea);
        }
        for (const auto& name : d.placement->excluded) {
            if (!names_area(d.sites, name)) return refuse_document(kMissingPlacementArea);
        }
    }
    if (d.scene) {
        if (auto s = defs::validate_map_scene(*d.scene); !s) return s;
    }
    // Only names are checked here; an empty editorial body is refused later, when its section is
    // built.
    for (const auto& entry : d.editorial) {
        if (!is_valid_editorial_section_name(entry.first)) return refuse_document(kInvalidEditorialName);
    }
    return core::ok_unit;
}

}  // namespace tovek::map
