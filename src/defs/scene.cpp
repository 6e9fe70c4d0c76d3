/*
 * Checks the scene records, builds the asset name of a map sound, weighs an ambience at a listener
 * and writes the records as JSON. validate_map_scene runs the environment check and then, for each
 * ambience, the id check and validate_ambience, and returns the first failure. ambience_weight_at
 * checks nothing itself: it divides by the fade and clamps to the box, so the ambience must have
 * passed validate_ambience first. No state is kept between calls.
 */
#include "defs/scene.hpp"

#include <cmath>

#include "core/numeric.hpp"
#include "defs/canonical.hpp"
#include "defs/compact_run.hpp"
#include "defs/identifiers.hpp"
#include "defs/refusal.hpp"

namespace tovek::defs {

namespace {

bool within(float v, float lo, float hi) noexcept { return v >= lo && v <= hi; }  // NaN fails
bool positive(float v) noexcept { return std::isfinite(v) && v > 0.0f; }

// a below b on one axis: cell first, then offset.
bool below(const world::Position& a, const world::Position& b, int axis) noexcept {
    // Cell 4 with offset 0.9 is below cell 5 with offset 0.1, since offsets count only within the
    // same cell. Equal positions are not below each other.
    return a.cell[axis] < b.cell[axis] || (a.cell[axis] == b.cell[axis] && a.offset[axis] < b.offset[axis]);
}

bool box_ordered(const world::Position& min, const world::Position& max) noexcept {
    // Strict on all three axes, so a box that is flat on one axis is refused.
    return below(min, max, 0) && below(min, max, 1) && below(min, max, 2);
}

}  // namespace

core::Status<> validate_scene_environment(const Environment& e) {
    if (e.acoustics) {
        const Acoustics& a = *e.acoustics;
        // The sound speed has no upper limit, so infinity must be ruled out by itself; the closed
        // ranges of the other values already exclude it.
        const bool ok = std::isfinite(a.sound_speed) && a.sound_speed >= 1.0f &&
                        within(a.reflection_range, 1.0f, 80.0f) && within(a.echo_gain, 0.0f, 1.0f) &&
                        within(a.reverb_gain, 0.0f, 1.0f) && within(a.decay_seconds, 0.1f, 10.0f) &&
                        within(a.damping_hz, 100.0f, 20000.0f);
        if (!ok) return refuse(kInvalidAcoustics);
    }
    // The comparisons chain: a fog_end of 16 needs a fog_start under 16 and a render_distance of
    // at least 16. An infinite render_distance would pass the chain, hence its own test.
    const bool ok = within(e.light, 0.25f, 1.0f) && std::isfinite(e.fog_start) && std::isfinite(e.fog_end) &&
                    e.fog_end <= e.render_distance && e.fog_end >= 16.0f && e.fog_start < e.fog_end &&
                    e.fog_start >= 0.0f && std::isfinite(e.render_distance);
    if (!ok) return refuse(kInvalidEnvironment);
    return core::ok_unit;
}

core::Status<> validate_ambience(const Ambience& a) {
    // Body 0 counts as no body. Water together with a box is refused here, before the box itself
    // is looked at.
    if (a.water && (!positive(a.water->fade) || a.water->body == 0 || a.region)) return refuse(kInvalidWaterAmbience);
    if (!(std::isfinite(a.gain) && a.gain >= 0.0f && a.gain <= 1.0f)) return refuse(kInvalidAmbienceGain);
    if (a.region && (!positive(a.region->fade) || !box_ordered(a.region->min, a.region->max)))
        return refuse(kInvalidAmbienceRegion);
    return core::ok_unit;
}

core::Status<> validate_map_scene(const Scene& scene) {
    if (auto s = validate_scene_environment(scene.atmosphere); !s) return s;
    for (const auto& [id, ambience] : scene.ambience) {
        if (!is_valid_content_id(id)) return refuse(kInvalidAmbienceId);
        if (auto s = validate_ambience(ambience); !s) return s;
    }
    return core::ok_unit;
}

core::Status<> write_map_audio_asset_id(std::string_view ambience_id, std::string& out) {
    if (!is_valid_content_id(ambience_id)) return refuse(kInvalidAmbienceId);
    // Reached with a valid id only, so a refused call leaves the old text in `out`.
    out.assign(kMapAudioPrefix);
    out.append(ambience_id);
    return core::ok_unit;
}

core::Result<std::string> map_audio_asset_id(std::string_view ambience_id) {
    std::string out;
    if (auto s = write_map_audio_asset_id(ambience_id, out); !s) return core::fail(s.error());
    return out;
}

AmbienceWeight ambience_weight_at(const Ambience& a, const world::Position& listener) noexcept {
    // Without a box the full gain applies wherever the listener is; a water tie does not change
    // the result here.
    if (!a.region) return {a.gain, std::nullopt};
    const SoundRegion& r = *a.region;
    world::Position nearest = listener;
    double squares[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Clamps the listener to the box one axis at a time. With min below max at most one of the
        // two tests applies, and an axis already inside the box adds no distance.
        if (below(nearest, r.min, axis)) nearest = nearest.with_axis(axis, r.min);
        if (below(r.max, nearest, axis)) nearest = nearest.with_axis(axis, r.max);
        // The cell difference is formed exactly, even where it leaves the
        // signed 64-bit range, then widened.
        const core::i128 cells = static_cast<core::i128>(nearest.cell[axis]) - listener.cell[axis];
        // Subtracting whole cells before adding offsets keeps short distances accurate far from
        // the origin. Listener cell 10 offset 0.25 against a box maximum of cell 8 offset 0.75
        // gives -2 + 0.75 - 0.25 = -1.5.
        const double d = core::i128_to_double(cells) + static_cast<double>(nearest.offset[axis]) -
                         static_cast<double>(listener.offset[axis]);
        squares[axis] = d * d;
    }
    const double distance = std::sqrt(squares[2] + (squares[1] + squares[0]));
    double n = 1.0 - distance / static_cast<double>(r.fade);
    n = n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n);
    const float f = static_cast<float>(n);
    // The cubic is level at both ends, so the sound has no audible kink at the box or at the fade
    // limit. With gain 0.8, fade 10 and distance 5, f is 0.5 and the weight 0.8 * 0.25 * 2 = 0.4.
    return {a.gain * f * f * (3.0f - 2.0f * f), nearest};
}

void write(json::Writer& w, const Acoustics& r) {
    Fields(w)
        .field("propagation", r.propagation)
        .field("sound_speed", r.sound_speed)
        .field("reflection_range", r.reflection_range)
        .field("echo_gain", r.echo_gain)
        .field("reverb_gain", r.reverb_gain)
        .field("decay_seconds", r.decay_seconds)
        .field("damping_hz", r.damping_hz)
        .end();
}

void write(json::Writer& w, const Environment& r) {
    Fields(w)
        .field("sky", r.sky)
        .field("horizon", r.horizon)
        .field("light", r.light)
        .field("fog_start", r.fog_start)
        .field("fog_end", r.fog_end)
        .field("render_distance", r.render_distance)
        .unless_absent("acoustics", r.acoustics)
        .end();
}

// One run per region: a map may hold thousands of ambience sounds.
void write(json::Writer& w, const SoundRegion& r) {
    // At most 7 + 183 + 7 + 183 + 8 + 32 + 1 = 421 bytes.
    CompactRun<432> run;
    // Keys and punctuation are spelled out by hand, so a new field needs its own text here and a
    // new count of the byte bound.
    run.text(R"({"min":)").position(world::EncodedPosition::from_position(r.min));
    run.text(R"(,"max":)").position(world::EncodedPosition::from_position(r.max));
    run.text(R"(,"fade":)").f32(r.fade).text("}");
    run.write(w);
}

void write(json::Writer& w, const WaterSound& r) { Fields(w).field("body", r.body).field("fade", r.fade).end(); }

void write(json::Writer& w, const Ambience& r) {
    Fields(w).field("gain", r.gain).field("region", r.region).unless_absent("water", r.water).end();
}

void write(json::Writer& w, const Scene& r) { Fields(w).field("atmosphere", r.atmosphere).field("ambience", r.ambience).end(); }

}  // namespace tovek::defs
