#pragma once
// Named sites of a map (points with a yaw, and boxes between two positions)
// and the placement lists that name area sites. Reading checks the form and
// the positions' offsets; names and bounds are checked with the document.

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/cursor.hpp"
#include "platform/json/writer.hpp"
#include "world/position.hpp"

namespace tovek::map {

struct SitePoint {
    world::Position position;
    float yaw = 0.0f;
    friend bool operator==(const SitePoint&, const SitePoint&) = default;
};

struct SiteArea {
    world::Position min;
    world::Position max;
    friend bool operator==(const SiteArea&, const SiteArea&) = default;
};

using MapSite = std::variant<SitePoint, SiteArea>;
using MapSites = std::map<std::string, MapSite>;  // by name, in byte order

struct Placement {
    std::vector<std::string> areas;
    std::vector<std::string> excluded;
    friend bool operator==(const Placement&, const Placement&) = default;
};

struct MapSitesForm {
    using value_type = MapSites;
    static json::JsonStatus read(json::Cursor& c, MapSites& out);
};
struct PlacementForm {
    using value_type = Placement;
    static json::JsonStatus read(json::Cursor& c, Placement& out);
};

// Canonical texts: "kind" first, then the variant's fields; both placement
// lists always.
void write_map_sites(json::Writer& w, const MapSites& sites);
void write_map_site(json::Writer& w, const MapSite& site);
void write_placement(json::Writer& w, const Placement& placement);

}  // namespace tovek::map
