/*
 * Turns presentation events, particle bursts and terrain effects into JSON fields, and enum values
 * into their text. Each writer wraps the JSON writer in a Fields object, chains its members in
 * output order and finishes with end. The enum texts come from fixed tables that the name
 * overloads pair with their type. No state is kept between calls.
 */
#include "defs/events.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {

namespace {

// The size is written out, so a surplus entry does not compile, but a missing one would leave an
// empty name at the end without an error.
constexpr std::array<std::string_view, 7> kSoundKindNames{"other",  "movement",  "gunfire",  "impact",
                                                         "bounce", "explosion", "near_pass"};
constexpr std::array<std::string_view, 5> kMarkerEventNames{"taken", "dropped", "returned", "captured", "reset"};
constexpr std::array<std::string_view, 4> kAudienceNames{"all", "actor", "target", "team"};
constexpr std::array<std::string_view, 3> kFeedKindNames{"none", "combat", "game"};
// Two-word cues are spelled with an underscore: ReloadCancel has the value 4 and finds
// "reload_cancel" at index 4.
constexpr std::array<std::string_view, 10> kLocalCueNames{"fire",  "secondary", "prime", "reload",  "reload_cancel",
                                                         "empty", "equip",     "chat",  "confirm", "cancel"};
constexpr std::array<std::string_view, 3> kBurstAnchorNames{"event", "muzzle", "grip"};

}  // namespace

// Overloading on the enum type lets callers write name(v) for any of these enums, while the choice
// of table stays here.
std::string_view name(SoundKind v) noexcept { return name_of(v, kSoundKindNames); }
std::string_view name(MarkerEvent v) noexcept { return name_of(v, kMarkerEventNames); }
std::string_view name(Audience v) noexcept { return name_of(v, kAudienceNames); }
std::string_view name(FeedKind v) noexcept { return name_of(v, kFeedKindNames); }
std::string_view name(LocalCue v) noexcept { return name_of(v, kLocalCueNames); }
std::string_view name(BurstAnchor v) noexcept { return name_of(v, kBurstAnchorNames); }

// Plain field is used for every member, so values left at their defaults, such as a count of 0,
// are handed to the output as well.
void write(json::Writer& w, const Burst& r) {
    Fields f(w);
    f.field("model", r.model)
        .field("anchor", r.anchor)
        .field("count", r.count)
        .field("lifetime_ms", r.lifetime_ms)
        .field("size", r.size)
        .field("speed", r.speed)
        .field("lift", r.lift)
        .field("gravity", r.gravity)
        .field("drag", r.drag)
        .field("bounce", r.bounce)
        .field("spread", r.spread)
        .field("offset", r.offset)
        .field("velocity", r.velocity)
        .field("voxel_color", r.voxel_color)
        .field("settle", r.settle);
    f.end();
}

// Optional members take two routes: weapons, water_variant and marker_notice use unless_absent,
// while sound, notice and local use plain field even when unset. Changing the route of a member
// changes the written form.
void write(json::Writer& w, const EventDef& r) {
    Fields f(w);
    f.field("id", r.id)
        .field("text", r.text)
        .field("sound", r.sound)
        .unless_absent("weapons", r.weapons)
        .unless_absent("water_variant", r.water_variant)
        .unless_zero("water_min_depth", r.water_min_depth)
        .unless_empty("ground_variants", r.ground_variants)
        .unless_empty("impact_variants", r.impact_variants)
        .field("sound_kind", r.sound_kind)
        .unless_absent("marker_notice", r.marker_notice)
        .field("spatial", r.spatial)
        .field("audience", r.audience)
        .field("feed", r.feed)
        .field("notice", r.notice)
        .field("local", r.local)
        .field("camera_kick", r.camera_kick)
        .field("flash_ms", r.flash_ms)
        .unless_empty("particles", r.particles);
    f.end();
}

// The four lists go through plain field, not unless_empty as particles does above.
void write(json::Writer& w, const TerrainEffects& r) {
    Fields f(w);
    f.field("remove", r.remove).field("collapse", r.collapse).field("damage", r.damage).field("place", r.place);
    f.end();
}

}  // namespace tovek::defs
