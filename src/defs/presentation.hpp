/*
 * Plain value types that nest into Presentation, each with a defaulted equality and a write
 * overload for its JSON form. The types check nothing themselves: limits on lengths, counts and
 * ranges are applied by validate_presentation, and a default-built part may well fail them.
 * Equality matters beyond comparison, since Presentation::is_empty rests on it, so a new member
 * must be comparable too.
 */
#pragma once
// What a module contributes to the client's presentation of a match: HUD
// texts and screens, actions, team signals, chat channels and commands,
// events, terrain effects and the native build-colour palette.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/chat_commands.hpp"
#include "defs/events.hpp"
#include "defs/hud.hpp"
#include "defs/values.hpp"
#include "defs/weapon.hpp"

namespace tovek::defs {

enum class ActionTarget : std::uint8_t { Point };
enum class SignalGlyph : std::uint8_t { Chevron, Shield, Alert };
enum class SignalIntent : std::uint8_t { Attack, Defend, Attention };

// The text form of each value, as listed in the tables of the source file.
std::string_view name(ActionTarget v) noexcept;
std::string_view name(SignalGlyph v) noexcept;
std::string_view name(SignalIntent v) noexcept;

// Validation wants 100 to 2000 ms, an eye height from 0.1 to 1.8, and pitch and roll of at most
// 1.5 in either direction, so the zero defaults don't pass.
struct DeathView {
    std::uint16_t duration_ms = 0;
    float eye_height = 0;
    float pitch = 0;
    float roll = 0;
    friend bool operator==(const DeathView&, const DeathView&) = default;
};

// At least one of model and anchor_model must be set. Both are role names that may hold "{team}",
// and each expansion must be a declared model.
struct MarkerUi {
    bool black_key = false;
    std::optional<std::string> model;
    std::optional<std::string> anchor_model;
    // Each label may be empty and is limited to 16 bytes.
    std::array<std::string, 3> labels;
    float free_height = 0;
    Vector attached_offset{};
    Vector crouched_attached_offset{};
    friend bool operator==(const MarkerUi&, const MarkerUi&) = default;
};

// Unlike a marker's, this model is a single role name taken as it stands, with no team
// placeholder.
struct ControlPointUi {
    std::string model;
    bool black_key = false;
    Colour neutral_color{};
    std::string capturing;
    std::string neutralizing;
    std::string contested;
    friend bool operator==(const ControlPointUi&, const ControlPointUi&) = default;
};

struct SelectionUi {
    std::string team_title;
    std::string weapon_title;
    std::vector<WeaponMechanism> weapon_choices;  // empty offers every mechanism
    bool on_join = false;
    friend bool operator==(const SelectionUi&, const SelectionUi&) = default;
};

struct ScoreboardUi {
    std::string kills;
    std::string deaths;
    bool rounds = false;
    friend bool operator==(const ScoreboardUi&, const ScoreboardUi&) = default;
};

struct PhaseUi {
    std::string round_finished;
    std::string match_finished;
    std::string next_round;
    friend bool operator==(const PhaseUi&, const PhaseUi&) = default;
};

// The five texts at the top may be empty and hold up to 48 bytes each. The optional sections are
// validated only when set.
struct Ui {
    std::string title;
    std::string score_label;
    std::string rounds_label;
    std::string death_label;
    std::string respawn_label;
    std::optional<DeathView> death_view;
    std::optional<MarkerUi> markers;
    std::optional<ControlPointUi> control_points;
    std::optional<SelectionUi> selection;
    std::optional<ScoreboardUi> scoreboard;
    std::optional<PhaseUi> phase;
    std::vector<HudElement> elements;
    friend bool operator==(const Ui&, const Ui&) = default;
};

// The id must be unique among the actions of the presentation, and an action prompt on the HUD
// refers to it by this id.
struct ActionDef {
    std::string id;
    std::string label;
    std::optional<ActionTarget> target;
    friend bool operator==(const ActionDef&, const ActionDef&) = default;
};

struct SignalDef {
    std::string id;
    std::string label;
    SignalGlyph glyph = SignalGlyph::Chevron;
    SignalIntent intent = SignalIntent::Attack;
    friend bool operator==(const SignalDef&, const SignalDef&) = default;
};

struct ChannelDef {
    std::string id;
    std::string label;
    bool team_only = false;
    friend bool operator==(const ChannelDef&, const ChannelDef&) = default;
};

// Needs 1 to 256 colours, between 1 and that many columns, and a selected index below the count.
// With 8 colours, columns may be 1 to 8 and selected 0 to 7.
struct Palette {
    std::string label;
    std::vector<Colour> colors;
    std::uint8_t columns = 0;
    std::uint8_t selected = 0;
    friend bool operator==(const Palette&, const Palette&) = default;
};

// Ids are unique within each list, not across them: an action and an event may share one. Commands
// are told apart by their name.
struct Presentation {
    std::vector<ActionDef> actions;
    std::vector<SignalDef> signals;
    std::vector<EventDef> events;
    std::vector<ChannelDef> channels;
    std::vector<ChatCommand> commands;
    Ui ui;
    // Three states: true, false and not set, where not set differs from false in both equality and
    // the written form.
    std::optional<bool> player_black_key;
    std::optional<Palette> palette;
    std::optional<TerrainEffects> terrain_effects;
    friend bool operator==(const Presentation&, const Presentation&) = default;

    // True exactly for the default presentation (nothing set).
    bool is_empty() const;
};

void write(json::Writer& w, const DeathView& r);
void write(json::Writer& w, const MarkerUi& r);
void write(json::Writer& w, const ControlPointUi& r);
void write(json::Writer& w, const SelectionUi& r);
void write(json::Writer& w, const ScoreboardUi& r);
void write(json::Writer& w, const PhaseUi& r);
void write(json::Writer& w, const Ui& r);
void write(json::Writer& w, const ActionDef& r);
void write(json::Writer& w, const SignalDef& r);
void write(json::Writer& w, const ChannelDef& r);
void write(json::Writer& w, const Palette& r);
void write(json::Writer& w, const Presentation& r);

}  // namespace tovek::defs
