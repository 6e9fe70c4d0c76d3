/*
 * Reads and writes map sites and placement lists as JSON. On the reading side the constexpr tables
 * do the work: field lists feed records, the two site records feed the variant table, and the read
 * methods hand these tables to the JSON kit. The writing side is spelled out by hand, so its keys
 * must match the tables. Their order matters too, because a section is accepted only when writing
 * it back gives the same bytes.
 */
#include "map/sites.hpp"

#include "defs/json/scene_json.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::map {

namespace {

using json::field;
using json::FieldDesc;
using json::Presence;
using json::RecordOf;
namespace form = json::form;

constexpr FieldDesc kPointFields[] = {
    field<&SitePoint::position, defs::PositionForm>("position"),
    field<&SitePoint::yaw, form::F32>("yaw"),
};
constexpr RecordOf<SitePoint> kPoint{{"Point", "MapSite", kPointFields}};

constexpr FieldDesc kAreaFields[] = {
    field<&SiteArea::min, defs::PositionForm>("min"),
    field<&SiteArea::max, defs::PositionForm>("max"),
};
constexpr RecordOf<SiteArea> kArea{{"Area", "MapSite", kAreaFields}};

// The number in each row is the alternative's index in MapSite, so these rows must follow the
// order of the variant's declaration.
constexpr json::VariantDesc kSiteVariants[] = {
    {"point", &json::variant_record<MapSite, 0, &kPoint>,
     &json::variant_record_after_tag<MapSite, 0, &kPoint>},
    {"area", &json::variant_record<MapSite, 1, &kArea>,
     &json::variant_record_after_tag<MapSite, 1, &kArea>},
};
constexpr json::TaggedOf<MapSite> kSite{{"MapSite", "kind", kSiteVariants}};

// A list left out of the text is still readable, but write_placement writes both keys. A section
// that omits one therefore parses and then fails the canonical check.
constexpr FieldDesc kPlacementFields[] = {
    field<&Placement::areas, form::List<form::Str>>("areas", Presence::Default),
    field<&Placement::excluded, form::List<form::Str>>("excluded", Presence::Default),
};
constexpr RecordOf<Placement> kPlacement{{"Placement", {}, kPlacementFields}};

void write_position(json::Writer& w, const world::Position& p) {
    w.begin_object();
    w.key("cell");
    w.begin_array();
    for (std::int64_t c : p.cell) w.i64(c);
    w.end_array();
    w.key("offset");
    w.begin_array();
    for (float o : p.offset) w.f32(o);
    w.end_array();
    w.end_object();
}

void write_names(json::Writer& w, const std::vector<std::string>& names) {
    w.begin_array();
    for (const auto& n : names) w.string(n);
    w.end_array();
}

}  // namespace

json::JsonStatus MapSitesForm::read(json::Cursor& c, MapSites& out) {
    return form::Map<form::Tagged<&kSite>>::read(c, out);
}

json::JsonStatus PlacementForm::read(json::Cursor& c, Placement& out) {
    return json::read_record(c, kPlacement, &out);
}

void write_map_site(json::Writer& w, const MapSite& site) {
    w.begin_object();
    w.key("kind");
    // MapSite has two alternatives, so whatever is not a point must be an area. With a third
    // alternative, std::get in the other branch would throw.
    if (const auto* p = std::get_if<SitePoint>(&site)) {
        w.string("point");
        w.key("position");
        write_position(w, p->position);
        w.key("yaw");
        w.f32(p->yaw);
    } else {
        const auto& a = std::get<SiteArea>(site);
        w.string("area");
        w.key("min");
        write_position(w, a.min);
        w.key("max");
        write_position(w, a.max);
    }
    w.end_object();
}

void write_map_sites(json::Writer& w, const MapSites& sites) {
    w.begin_object();
    // Map order fixes the key order, so equal maps give equal text whatever order the sites were
    // inserted in.
    for (const auto& [name, site] : sites) {
        w.key(name);
        write_map_site(w, site);
    }
    w.end_object();
}

void write_placement(json::Writer& w, const Placement& placement) {
    w.begin_object();
    w.key("areas");
    write_names(w, placement.areas);
    w.key("excluded");
    write_names(w, placement.excluded);
    w.end_object();
}

}  // namespace tovek::map
