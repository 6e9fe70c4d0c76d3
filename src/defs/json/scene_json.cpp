/*
 * Reads scene records through field tables that nest from the innermost record outwards, and
 * writes a scene back as canonical text. Position forms turn the encoded cell and offset into a
 * world position under the offset rule. Sound regions and ambiences have two tables each, one for
 * a map's scene and one for the ambience form used alone, which differ in how a refused corner is
 * positioned.
 */
#include "defs/json/scene_json.hpp"

#include "defs/canonical.hpp"
#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"

namespace tovek::defs {

json::JsonStatus PositionForm::read(json::Cursor& c, world::Position& out) {
    world::EncodedPosition p;
    TOVEK_TRY_STATUS(jsonform::ValidPosition::read(c, p));
    // Reached only after validation succeeds, so a refused position leaves the caller's value as
    // it was.
    out = {p.cell, p.offset};
    return core::ok_unit;
}

json::JsonStatus PositionForm::read(json::BufferedRef v, world::Position& out) {
    world::EncodedPosition p;
    TOVEK_TRY_STATUS(jsonform::ValidPosition::read(v, p));
    out = {p.cell, p.offset};
    return core::ok_unit;
}

namespace {
// Shared by both corner overloads. Reading and admission are separate steps here, so a refused
// offset leaves without the position that the validated form would have given it.
template <class Source>
json::JsonStatus read_region_corner(Source source, world::Position& out) {
    world::EncodedPosition p;
    TOVEK_TRY_STATUS(jsonform::EncodedPositionForm::read(source, p));
    // Must come before the assignment: an offset of 0.25 passes, but 1.0 returns here and never
    // reaches the caller's value.
    TOVEK_TRY_STATUS(jsonform::admit_position_offsets(p));
    out = {p.cell, p.offset};
    return core::ok_unit;
}
}  // namespace

json::JsonStatus RegionCornerForm::read(json::Cursor& c, world::Position& out) {
    // The reference type is spelled out because deduction would give a plain Cursor, and the
    // helper would then take its parameter by value instead of working on the caller's cursor.
    return read_region_corner<json::Cursor&>(c, out);
}
json::JsonStatus RegionCornerForm::read(json::BufferedRef v, world::Position& out) {
    return read_region_corner(v, out);
}

namespace {

using namespace tables;
using Colour = form::Fixed<form::U8, 3>;

// The macro turns the member's name into the JSON key, so renaming a member here also changes the
// accepted document.
constexpr FieldDesc kAcousticsFields[] = {
    TOVEK_KEY(Acoustics, propagation, form::Bool, kRequired),
    TOVEK_KEY(Acoustics, sound_speed, form::F32, kRequired),
    TOVEK_KEY(Acoustics, reflection_range, form::F32, kRequired),
    TOVEK_KEY(Acoustics, echo_gain, form::F32, kRequired),
    TOVEK_KEY(Acoustics, reverb_gain, form::F32, kRequired),
    TOVEK_KEY(Acoustics, decay_seconds, form::F32, kRequired),
    TOVEK_KEY(Acoustics, damping_hz, form::F32, kRequired),
};
constexpr RecordOf<Acoustics> kAcoustics{{"Acoustics", {}, kAcousticsFields}};

// Each colour is exactly three 8-bit numbers, such as [255, 128, 0]; 256 does not fit. Acoustics
// may be null, and as the excused last row it may also be missing from the end of an array.
constexpr FieldDesc kEnvironmentFields[] = {
    TOVEK_KEY(Environment, sky, Colour, kRequired),
    TOVEK_KEY(Environment, horizon, Colour, kRequired),
    TOVEK_KEY(Environment, light, form::F32, kRequired),
    TOVEK_KEY(Environment, fog_start, form::F32, kRequired),
    TOVEK_KEY(Environment, fog_end, form::F32, kRequired),
    TOVEK_KEY(Environment, render_distance, form::F32, kRequired),
    TOVEK_KEY(Environment, acoustics, OptRec<&kAcoustics>, kExcused),
};
constexpr RecordOf<Environment> kEnvironment{{"Environment", {}, kEnvironmentFields}};

// A session manifest admits a sound region's corners in the region's reader
// (a refused offset is positioned by the region's closing step); a map's
// scene reads them as validated positions (positioned at the position).
constexpr FieldDesc kSoundRegionFields[] = {
    TOVEK_KEY(SoundRegion, min, RegionCornerForm, kRequired),
    TOVEK_KEY(SoundRegion, max, RegionCornerForm, kRequired),
    TOVEK_KEY(SoundRegion, fade, form::F32, kRequired),
};
constexpr RecordOf<SoundRegion> kSoundRegion{{"SoundRegion", {}, kSoundRegionFields}};
// Same record name, keys and order as the table above; only the corner form differs. A field added
// to one table must be added to the other, or the two readers will accept different regions.
constexpr FieldDesc kMapSoundRegionFields[] = {
    TOVEK_KEY(SoundRegion, min, PositionForm, kRequired),
    TOVEK_KEY(SoundRegion, max, PositionForm, kRequired),
    TOVEK_KEY(SoundRegion, fade, form::F32, kRequired),
};
constexpr RecordOf<SoundRegion> kMapSoundRegion{{"SoundRegion", {}, kMapSoundRegionFields}};

constexpr FieldDesc kWaterSoundFields[] = {
    TOVEK_KEY(WaterSound, body, form::U32, kRequired),
    TOVEK_KEY(WaterSound, fade, form::F32, kRequired),
};
constexpr RecordOf<WaterSound> kWaterSound{{"WaterSound", {}, kWaterSoundFields}};

// The array [0.5, null] reads as gain 0.5 with neither region nor water, since water is excused at
// the end. [0.5] alone is too short, because region is optional but not excused.
constexpr FieldDesc kAmbienceFields[] = {
    TOVEK_KEY(Ambience, gain, form::F32, kRequired),
    TOVEK_KEY(Ambience, region, OptRec<&kSoundRegion>, kOptional),
    TOVEK_KEY(Ambience, water, OptRec<&kWaterSound>, kExcused),
};
constexpr RecordOf<Ambience> kAmbience{{"Ambience", {}, kAmbienceFields}};
constexpr FieldDesc kMapAmbienceFields[] = {
    TOVEK_KEY(Ambience, gain, form::F32, kRequired),
    TOVEK_KEY(Ambience, region, OptRec<&kMapSoundRegion>, kOptional),
    TOVEK_KEY(Ambience, water, OptRec<&kWaterSound>, kExcused),
};
constexpr RecordOf<Ambience> kMapAmbience{{"Ambience", {}, kMapAmbienceFields}};

// Ambience entries use the map table rather than the one behind AmbienceForm; swapping them would
// move the reported place of a bad corner.
constexpr FieldDesc kSceneFields[] = {
    TOVEK_KEY(Scene, atmosphere, Rec<&kEnvironment>, kRequired),
    TOVEK_KEY(Scene, ambience, form::Map<Rec<&kMapAmbience>>, kRequired),
};
constexpr RecordOf<Scene> kScene{{"Scene", {}, kSceneFields}};

}  // namespace

json::JsonStatus EnvironmentForm::read(json::Cursor& c, Environment& out) { return json::read_record(c, kEnvironment, &out); }
json::JsonStatus EnvironmentForm::read(json::BufferedRef v, Environment& out) {
    return json::read_record(v, kEnvironment, &out);
}
json::JsonStatus AmbienceForm::read(json::Cursor& c, Ambience& out) { return json::read_record(c, kAmbience, &out); }
json::JsonStatus AmbienceForm::read(json::BufferedRef v, Ambience& out) { return json::read_record(v, kAmbience, &out); }
json::JsonStatus SceneForm::read(json::Cursor& c, Scene& out) { return json::read_record(c, kScene, &out); }
json::JsonStatus SceneForm::read(json::BufferedRef v, Scene& out) { return json::read_record(v, kScene, &out); }

json::JsonResult<Scene> read_scene(std::string_view text) { return json::read_document<SceneForm>(text); }

// Writing does not go through the field tables, so a row added above changes what is read but not,
// by itself, what is written.
std::string write_scene(const Scene& scene) { return canonical_json_text(scene); }

}  // namespace tovek::defs
