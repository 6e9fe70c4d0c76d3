/*
 * Reads and writes the water settings of a map as JSON. Reading is driven by constant tables that
 * bind each JSON name to a struct member and a value form; small records are nested into larger
 * ones up to kHydrology, which HydrologyForm::read passes to json::read_record. Writing is done by
 * hand in functions that mirror those tables, so a field name or kind has to be changed on both
 * sides. is_default_hydrology tells whether the settings differ from the plain defaults.
 */
#include "map/hydrology.hpp"

#include "platform/json/kit/forms.hpp"

namespace tovek::map {

namespace {

using json::field;
using json::FieldDesc;
using json::Presence;
using json::RecordOf;
namespace form = json::form;

// Shared by rain, sources, boundaries and coasts through StyleForm. write_style must emit the same
// four names.
constexpr FieldDesc kWaterStyleFields[] = {
    field<&world::WaterStyle::color, form::Fixed<form::U8, 3>>("color"),
    field<&world::WaterStyle::opacity, form::U8>("opacity"),
    field<&world::WaterStyle::allow_building, form::Bool>("allow_building"),
    field<&world::WaterStyle::body, form::U32>("body"),
};
constexpr RecordOf<world::WaterStyle> kWaterStyle{{"WaterStyle", {}, kWaterStyleFields}};
using StyleForm = form::Rec<&kWaterStyle>;

constexpr FieldDesc kSoilFields[] = {
    field<&Soil::capacity, form::F32>("capacity"),
    field<&Soil::infiltration, form::F32>("infiltration"),
    field<&Soil::drain_seconds, form::F32>("drain_seconds"),
};
constexpr RecordOf<Soil> kSoil{{"Soil", {}, kSoilFields}};

// Soils are a JSON object keyed by soil id, not an array; write_rain produces the same shape.
constexpr FieldDesc kRainFields[] = {
    field<&HydrologyRain::rate, form::F32>("rate"),
    field<&HydrologyRain::soils, form::Map<form::Rec<&kSoil>>>("soils"),
    field<&HydrologyRain::water, StyleForm>("water"),
};
constexpr RecordOf<HydrologyRain> kRain{{"Rain", {}, kRainFields}};

constexpr FieldDesc kEvaporationFields[] = {
    field<&Evaporation::rate, form::F32>("rate"),
    field<&Evaporation::wind_response, form::F32>("wind_response"),
};
constexpr RecordOf<Evaporation> kEvaporation{{"Evaporation", {}, kEvaporationFields}};

// A level is a cell number plus a fractional offset, kept as two fields so that the cell stays an
// exact integer.
constexpr FieldDesc kLevelFields[] = {
    field<&Level::cell, form::U64>("cell"),
    field<&Level::offset, form::F32>("offset"),
};
constexpr RecordOf<Level> kLevel{{"Level", {}, kLevelFields}};

constexpr FieldDesc kSourceFields[] = {
    field<&WaterSource::position, form::Fixed<form::U64, 3>>("position"),
    field<&WaterSource::rate, form::F32>("rate"),
    field<&WaterSource::water, StyleForm>("water"),
};
constexpr RecordOf<WaterSource> kSource{{"Source", "Exchange", kSourceFields}};

constexpr FieldDesc kDrainFields[] = {
    field<&WaterDrain::position, form::Fixed<form::U64, 3>>("position"),
    field<&WaterDrain::rate, form::F32>("rate"),
};
constexpr RecordOf<WaterDrain> kDrain{{"Drain", "Exchange", kDrainFields}};

constexpr FieldDesc kBoundaryFields[] = {
    field<&WaterBoundary::min, form::Fixed<form::U64, 2>>("min"),
    field<&WaterBoundary::max, form::Fixed<form::U64, 2>>("max"),
    field<&WaterBoundary::level, form::Rec<&kLevel>>("level"),
    field<&WaterBoundary::response, form::F32>("response"),
    field<&WaterBoundary::water, StyleForm>("water"),
};
constexpr RecordOf<WaterBoundary> kBoundary{{"Boundary", "Exchange", kBoundaryFields}};
// Coasts reuse the boundary's field table, just as write passes them to write_boundary_fields. A
// field added for one therefore appears in the other.
constexpr RecordOf<Coast> kCoast{{"Coast", {}, kBoundaryFields}};

// The numbers 0, 1 and 2 are the positions of the alternatives in the Exchange variant. Reordering
// that variant without this table would pair a kind with the wrong record. The names must equal
// the strings write_exchange emits.
constexpr json::VariantDesc kExchangeVariants[] = {
    {"source", &json::variant_record<Exchange, 0, &kSource>,
     &json::variant_record_after_tag<Exchange, 0, &kSource>},
    {"drain", &json::variant_record<Exchange, 1, &kDrain>,
     &json::variant_record_after_tag<Exchange, 1, &kDrain>},
    {"boundary", &json::variant_record<Exchange, 2, &kBoundary>,
     &json::variant_record_after_tag<Exchange, 2, &kBoundary>},
};
constexpr json::TaggedOf<Exchange> kExchange{{"Exchange", "kind", kExchangeVariants}};

// All five fields may be absent. The writer depends on this, as it leaves out evaporation and
// coasts when they are not set.
constexpr FieldDesc kHydrologyFields[] = {
    field<&Hydrology::drag, form::F32>("drag", Presence::Default),
    field<&Hydrology::rain, form::Opt<form::Rec<&kRain>>>("rain", Presence::Default),
    field<&Hydrology::evaporation, form::Opt<form::Rec<&kEvaporation>>>("evaporation", Presence::Default),
    field<&Hydrology::exchanges, form::List<form::Tagged<&kExchange>>>("exchanges", Presence::Default),
    field<&Hydrology::coasts, form::Map<form::Rec<&kCoast>>>("coasts", Presence::Default),
};
constexpr RecordOf<Hydrology> kHydrology{{"Hydrology", {}, kHydrologyFields}};

// Takes a span so that the two-number corners of a boundary and the three-number positions of
// sources and drains share it.
void write_cells(json::Writer& w, std::span<const std::uint64_t> cells) {
    w.begin_array();
    for (std::uint64_t c : cells) w.u64(c);
    w.end_array();
}

void write_style(json::Writer& w, const world::WaterStyle& s) {
    w.begin_object();
    w.key("color");
    w.begin_array();
    for (std::uint8_t c : s.color) w.u64(c);
    w.end_array();
    w.key("opacity");
    w.u64(s.opacity);
    w.key("allow_building");
    w.boolean(s.allow_building);
    w.key("body");
    w.u64(s.body);
    w.end_object();
}

// The fields of a boundary or a coast, without braces.
void write_boundary_fields(json::Writer& w, const WaterBoundary& b) {
    // The caller must have an object open: write_exchange has already put the kind into it, while
    // a coast starts with these fields.
    w.key("min");
    write_cells(w, b.min);
    w.key("max");
    write_cells(w, b.max);
    w.key("level");
    w.begin_object();
    w.key("cell");
    w.u64(b.level.cell);
    w.key("offset");
    w.f32(b.level.offset);
    w.end_object();
    w.key("response");
    w.f32(b.response);
    w.key("water");
    write_style(w, b.water);
}

void write_exchange(json::Writer& w, const Exchange& e) {
    w.begin_object();
    w.key("kind");
    // The order of the tests does not matter, since a variant holds one alternative. The last
    // branch takes whatever is neither source nor drain to be a boundary; for another alternative
    // std::get would throw.
    if (const auto* s = std::get_if<WaterSource>(&e)) {
        w.string("source");
        w.key("position");
        write_cells(w, s->position);
        w.key("rate");
        w.f32(s->rate);
        w.key("water");
        write_style(w, s->water);
    } else if (const auto* d = std::get_if<WaterDrain>(&e)) {
        w.string("drain");
        w.key("position");
        write_cells(w, d->position);
        w.key("rate");
        w.f32(d->rate);
    } else {
        w.string("boundary");
        write_boundary_fields(w, std::get<WaterBoundary>(e));
    }
    w.end_object();
}

void write_rain(json::Writer& w, const HydrologyRain& r) {
    w.begin_object();
    w.key("rate");
    w.f32(r.rate);
    w.key("soils");
    // The object is opened even when there are no soils, so an empty map is written as {} and the
    // key is still present.
    w.begin_object();
    for (const auto& [id, soil] : r.soils) {
        w.key(id);
        w.begin_object();
        w.key("capacity");
        w.f32(soil.capacity);
        w.key("infiltration");
        w.f32(soil.infiltration);
        w.key("drain_seconds");
        w.f32(soil.drain_seconds);
        w.end_object();
    }
    w.end_object();
    w.key("water");
    write_style(w, r.water);
    w.end_object();
}

}  // namespace

// Compares drag exactly, so 1.0 passes and 1.01 does not. Rain that is present with a rate of 0
// still counts as a setting. A new member of Hydrology has to be tested here too, or a value set
// in it would go unnoticed.
bool is_default_hydrology(const Hydrology& h) noexcept {
    return h.drag == 1.0f && !h.rain && !h.evaporation && h.exchanges.empty() && h.coasts.empty();
}

json::JsonStatus HydrologyForm::read(json::Cursor& c, Hydrology& out) { return json::read_record(c, kHydrology, &out); }

// Drag, rain and exchanges are written in every case, evaporation and coasts only when set.
// Default settings thus give an object with three keys: the drag, a null rain and an empty
// exchanges array.
void write(json::Writer& w, const Hydrology& h) {
    w.begin_object();
    w.key("drag");
    w.f32(h.drag);
    w.key("rain");
    if (h.rain) {
        write_rain(w, *h.rain);
    } else {
        w.null();
    }
    // Unlike rain, missing evaporation leaves out the key instead of writing null.
    if (h.evaporation) {
        w.key("evaporation");
        w.begin_object();
        w.key("rate");
        w.f32(h.evaporation->rate);
        w.key("wind_response");
        w.f32(h.evaporation->wind_response);
        w.end_object();
    }
    w.key("exchanges");
    w.begin_array();
    for (const Exchange& e : h.exchanges) write_exchange(w, e);
    w.end_array();
    if (!h.coasts.empty()) {
        w.key("coasts");
        w.begin_object();
        for (const auto& [name, coast] : h.coasts) {
            w.key(name);
            w.begin_object();
            // A coast has no kind, because its name is the key and every entry of this object has
            // the same form.
            write_boundary_fields(w, coast);
            w.end_object();
        }
        w.end_object();
    }
    w.end_object();
}

}  // namespace tovek::map
