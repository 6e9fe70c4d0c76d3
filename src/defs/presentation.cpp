/*
 * Turns the presentation types into JSON, one write overload for each struct, with Presentation
 * and Ui reaching the nested ones through their fields. Each overload opens a Fields over the
 * writer, adds its keys in a fixed order and ends it. Whether a key goes through field or one of
 * the unless_ forms is part of the format, so changing a key's order or form changes the text
 * produced for the same value.
 */
#include "defs/presentation.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

namespace {
// The three tables list their names in the order of the enumerators in the header, one for each; a
// new or moved enumerator needs the same change here.
constexpr std::array<std::string_view, 1> kActionTargetNames{"point"};
constexpr std::array<std::string_view, 3> kSignalGlyphNames{"chevron", "shield", "alert"};
constexpr std::array<std::string_view, 3> kSignalIntentNames{"attack", "defend", "attention"};

}  // namespace

std::string_view name(ActionTarget v) noexcept { return name_of(v, kActionTargetNames); }
std::string_view name(SignalGlyph v) noexcept { return name_of(v, kSignalGlyphNames); }
std::string_view name(SignalIntent v) noexcept { return name_of(v, kSignalIntentNames); }

void write(json::Writer& w, const DeathView& r) {
    Fields f(w);
    f.field("duration_ms", r.duration_ms).field("eye_height", r.eye_height).field("pitch", r.pitch).field("roll", r.roll);
    f.end();
}

void write(json::Writer& w, const MarkerUi& r) {
    Fields f(w);
    // Here black_key goes through unless_false, while ControlPointUi writes its own black_key
    // through field; the two are not interchangeable.
    f.unless_false("black_key", r.black_key)
        .field("model", r.model)
        .field("anchor_model", r.anchor_model)
        .field("labels", r.labels)
        .field("free_height", r.free_height)
        .field("attached_offset", r.attached_offset)
        .field("crouched_attached_offset", r.crouched_attached_offset);
    f.end();
}

void write(json::Writer& w, const ControlPointUi& r) {
    Fields f(w);
    f.field("model", r.model)
        .field("black_key", r.black_key)
        .field("neutral_color", r.neutral_color)
        .field("capturing", r.capturing)
        .field("neutralizing", r.neutralizing)
        .field("contested", r.contested);
    f.end();
}

void write(json::Writer& w, const SelectionUi& r) {
    Fields f(w);
    f.field("team_title", r.team_title)
        .field("weapon_title", r.weapon_title)
        .field("weapon_choices", r.weapon_choices)
        .field("on_join", r.on_join);
    f.end();
}

void write(json::Writer& w, const ScoreboardUi& r) {
    Fields f(w);
    f.field("kills", r.kills).field("deaths", r.deaths).field("rounds", r.rounds);
    f.end();
}

void write(json::Writer& w, const PhaseUi& r) {
    Fields f(w);
    f.field("round_finished", r.round_finished)
        .field("match_finished", r.match_finished)
        .field("next_round", r.next_round);
    f.end();
}

// control_points is the one optional section here that uses unless_absent; death_view, markers,
// selection, scoreboard and phase go through field even when they hold nothing.
void write(json::Writer& w, const Ui& r) {
    Fields f(w);
    f.field("title", r.title)
        .field("score_label", r.score_label)
        .field("rounds_label", r.rounds_label)
        .field("death_label", r.death_label)
        .field("respawn_label", r.respawn_label)
        .field("death_view", r.death_view)
        .field("markers", r.markers)
        .unless_absent("control_points", r.control_points)
        .field("selection", r.selection)
        .field("scoreboard", r.scoreboard)
        .field("phase", r.phase)
        .field("elements", r.elements);
    f.end();
}

void write(json::Writer& w, const ActionDef& r) {
    Fields f(w);
    f.field("id", r.id).field("label", r.label).unless_absent("target", r.target);
    f.end();
}

void write(json::Writer& w, const SignalDef& r) {
    Fields f(w);
    f.field("id", r.id).field("label", r.label).field("glyph", r.glyph).field("intent", r.intent);
    f.end();
}

void write(json::Writer& w, const ChannelDef& r) {
    Fields f(w);
    f.field("id", r.id).field("label", r.label).field("team_only", r.team_only);
    f.end();
}

void write(json::Writer& w, const Palette& r) {
    Fields f(w);
    f.field("label", r.label).field("colors", r.colors).field("columns", r.columns).field("selected", r.selected);
    f.end();
}

// signals and commands use unless_empty, while actions, events and channels go through field even
// when their lists are empty.
void write(json::Writer& w, const Presentation& r) {
    Fields f(w);
    f.field("actions", r.actions)
        .unless_empty("signals", r.signals)
        .field("events", r.events)
        .field("channels", r.channels)
        .unless_empty("commands", r.commands)
        .field("ui", r.ui)
        .unless_absent("player_black_key", r.player_black_key)
        .unless_absent("palette", r.palette)
        .unless_absent("terrain_effects", r.terrain_effects);
    f.end();
}

// Compares every member with a default-built value, so an optional that is set counts as content
// whatever it holds: player_black_key set to false makes the presentation non-empty, and so does a
// death_view full of zeros.
bool Presentation::is_empty() const { return *this == Presentation{}; }

}  // namespace tovek::defs
