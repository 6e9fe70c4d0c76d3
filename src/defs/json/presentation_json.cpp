/*
 * Reads the client-facing presentation of a mod: actions, signals, events with their particle
 * bursts, channels, chat commands, HUD elements, interface texts and the palette. The tables are
 * built from the leaves up, since a record can name only descriptions declared before it, and they
 * end in kPresentation. HUD elements are the one tagged variant; the rest are records with fixed
 * keys. PresentationForm is the way in from a mod's metadata, and the functions at the end read
 * single parts as documents of their own through the same tables.
 */
#include "defs/json/presentation_json.hpp"

#include "defs/json/record_tables.hpp"
#include "defs/json/value_forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

using jsonform::NamedEnum;

using ActionTargetForm = NamedEnum<ActionTarget, 1>;
using SignalGlyphForm = NamedEnum<SignalGlyph, 3>;
using SignalIntentForm = NamedEnum<SignalIntent, 3>;
using WeaponClassForm = NamedEnum<WeaponClass, 9>;
using WeaponMechanismForm = NamedEnum<WeaponMechanism, 6>;
using SoundKindForm = NamedEnum<SoundKind, 7>;
using MarkerEventForm = NamedEnum<MarkerEvent, 5>;
using AudienceForm = NamedEnum<Audience, 4>;
using FeedKindForm = NamedEnum<FeedKind, 3>;
using LocalCueForm = NamedEnum<LocalCue, 10>;
using BurstAnchorForm = NamedEnum<BurstAnchor, 3>;
using PromptConditionForm = NamedEnum<PromptCondition, 4>;
using ArgumentKindForm = NamedEnum<ArgumentKind, 5>;

// --- actions, signals, channels ---------------------------------------------

constexpr FieldDesc kActionFields[] = {
    field<&ActionDef::id, form::Str>("id"),
    field<&ActionDef::label, form::Str>("label"),
    field<&ActionDef::target, form::Opt<ActionTargetForm>>("target", kExcused),
};
// kAsDocument leaves the counting of a short array to the document being read, which is what
// ModMetadataForm::read sets on the cursor. Records without it are not affected by that switch.
constexpr RecordOf<ActionDef> kAction{{"ActionDef", {}, kActionFields, kAsDocument}};

// All four keys are required, and glyph and intent have to be names known to their enums. With no
// omissible key before a missing one, both ways of counting agree: two elements held also means
// that position 2 is missing.
constexpr FieldDesc kSignalFields[] = {
    field<&SignalDef::id, form::Str>("id"),
    field<&SignalDef::label, form::Str>("label"),
    field<&SignalDef::glyph, SignalGlyphForm>("glyph"),
    field<&SignalDef::intent, SignalIntentForm>("intent"),
};
constexpr RecordOf<SignalDef> kSignal{{"SignalDef", {}, kSignalFields, kAsDocument}};

// team_only has to be written out even when false, as it carries no default mark.
constexpr FieldDesc kChannelFields[] = {
    field<&ChannelDef::id, form::Str>("id"),
    field<&ChannelDef::label, form::Str>("label"),
    field<&ChannelDef::team_only, form::Bool>("team_only"),
};
constexpr RecordOf<ChannelDef> kChannel{{"ChannelDef", {}, kChannelFields, kAsDocument}};

// --- events and bursts ----------------------------------------------------------

constexpr FieldDesc kBurstFields[] = {
    field<&Burst::model, form::Str>("model"),
    field<&Burst::anchor, BurstAnchorForm>("anchor", kDefault),
    field<&Burst::count, form::U16>("count"),
    field<&Burst::lifetime_ms, form::U16>("lifetime_ms"),
    field<&Burst::size, jsonform::Pair2>("size"),
    field<&Burst::speed, form::F32>("speed"),
    field<&Burst::lift, form::F32>("lift"),
    field<&Burst::gravity, form::F32>("gravity"),
    field<&Burst::drag, form::F32>("drag"),
    field<&Burst::bounce, form::F32>("bounce"),
    field<&Burst::spread, form::F32>("spread"),
    field<&Burst::offset, jsonform::Vector3>("offset"),
    field<&Burst::velocity, jsonform::Vector3>("velocity"),
    field<&Burst::voxel_color, form::Bool>("voxel_color"),
    field<&Burst::settle, form::Bool>("settle"),
};
// Here the two counts differ. An array holding only the model has one element, but anchor at
// position 1 has a default, so the first missing required key is count at position 2. Inside a
// mod's metadata the error says 1; counting by position says 2.
constexpr RecordOf<Burst> kBurst{{"Burst", {}, kBurstFields, kAsDocument}};
using Bursts = form::List<form::Rec<&kBurst>>;

// Required are id, text, spatial, audience and feed. Of the optional values, sound, notice and
// local carry kOptional, while weapons, water_variant and marker_notice carry kExcused, so check
// the mark when copying a line. The two variant maps take any key with a text value. Both audience
// and notice use AudienceForm and accept the same names, but only notice may be absent.
constexpr FieldDesc kEventFields[] = {
    field<&EventDef::id, form::Str>("id"),
    field<&EventDef::text, form::Str>("text"),
    field<&EventDef::sound, form::Opt<form::Str>>("sound", kOptional),
    field<&EventDef::weapons, form::Opt<WeaponClassForm>>("weapons", kExcused),
    field<&EventDef::water_variant, form::Opt<form::Str>>("water_variant", kExcused),
    field<&EventDef::water_min_depth, form::F32>("water_min_depth", kDefault),
    field<&EventDef::ground_variants, form::Map<form::Str>>("ground_variants", kDefault),
    field<&EventDef::impact_variants, form::Map<form::Str>>("impact_variants", kDefault),
    field<&EventDef::sound_kind, SoundKindForm>("sound_kind", kDefault),
    field<&EventDef::marker_notice, form::Opt<MarkerEventForm>>("marker_notice", kExcused),
    field<&EventDef::spatial, form::Bool>("spatial"),
    field<&EventDef::audience, AudienceForm>("audience"),
    field<&EventDef::feed, FeedKindForm>("feed"),
    field<&EventDef::notice, form::Opt<AudienceForm>>("notice", kOptional),
    field<&EventDef::local, form::Opt<LocalCueForm>>("local", kOptional),
    field<&EventDef::camera_kick, form::F32>("camera_kick", kDefault),
    field<&EventDef::flash_ms, form::U16>("flash_ms", kDefault),
    field<&EventDef::particles, Bursts>("particles", kDefault),
};
// An event's particles and the four terrain lists below share kBurst, so a key added to a burst is
// accepted in all five places.
constexpr RecordOf<EventDef> kEvent{{"EventDef", {}, kEventFields, kAsDocument}};

// None of the four lists has a default: a mod without an effect for one of them still writes that
// key, with an empty list. Only the whole record may be left out, as kPresentation marks it.
constexpr FieldDesc kTerrainFields[] = {
    field<&TerrainEffects::remove, Bursts>("remove"),
    field<&TerrainEffects::collapse, Bursts>("collapse"),
    field<&TerrainEffects::damage, Bursts>("damage"),
    field<&TerrainEffects::place, Bursts>("place"),
};
constexpr RecordOf<TerrainEffects> kTerrain{{"TerrainEffects", {}, kTerrainFields, kAsDocument}};

// --- chat commands --------------------------------------------------------------

constexpr FieldDesc kArgumentFields[] = {
    field<&ChatArgument::name, form::Str>("name"),
    field<&ChatArgument::kind, ArgumentKindForm>("kind", kDefault),
    field<&ChatArgument::optional, form::Bool>("optional", kDefault),
    field<&ChatArgument::rest, form::Bool>("rest", kDefault),
    field<&ChatArgument::choices, form::List<form::Str>>("choices", kDefault),
    field<&ChatArgument::after, form::Opt<form::Str>>("after", kExcused),
};
// Neither this record nor ChatCommand carries kAsDocument, so their short arrays are counted the
// same way inside a mod's metadata as outside it.
constexpr RecordOf<ChatArgument> kArgument{{"ChatArgument", {}, kArgumentFields}};

// Only name and description are required; a command without arguments can leave out the key. The
// order of the arguments list is the order in which they are written.
constexpr FieldDesc kCommandFields[] = {
    field<&ChatCommand::name, form::Str>("name"),
    field<&ChatCommand::description, form::Str>("description"),
    field<&ChatCommand::syntax, form::Opt<form::Str>>("syntax", kExcused),
    field<&ChatCommand::help, form::List<form::Str>>("help", kDefault),
    field<&ChatCommand::arguments, form::List<form::Rec<&kArgument>>>("arguments", kDefault),
};
constexpr RecordOf<ChatCommand> kCommand{{"ChatCommand", {}, kCommandFields}};

// --- HUD elements ------------------------------------------------------------------

constexpr FieldDesc kTextFields[] = {field<&hud::Text::text, form::Str>("text")};
// The second name is that of the variant the record belongs to; the other HUD records give the
// same one.
constexpr RecordOf<hud::Text> kText{{"Text", "HudElement", kTextFields}};

// field is a number from 0 to 255, not a name. Reading does not check that it refers to anything.
constexpr FieldDesc kCounterFields[] = {
    field<&hud::PlayerCounter::label, form::Str>("label"),
    field<&hud::PlayerCounter::field, form::U8>("field"),
};
constexpr RecordOf<hud::PlayerCounter> kCounter{{"PlayerCounter", "HudElement", kCounterFields}};

// The action is kept as text and is not compared here with the ids in the presentation's actions
// list. A prompt that leaves out when gets the default condition.
constexpr FieldDesc kPromptFields[] = {
    field<&hud::ActionPrompt::action, form::Str>("action"),
    field<&hud::ActionPrompt::text, form::Str>("text"),
    field<&hud::ActionPrompt::when, PromptConditionForm>("when", kDefault),
};
constexpr RecordOf<hud::ActionPrompt> kPrompt{{"ActionPrompt", "HudElement", kPromptFields}};

// These are four required texts for the HUD. The table shares its name with one in
// loadout_json.cpp, but each sits in an unnamed namespace, and the record there is LoadoutDef with
// numbers for health and blocks.
constexpr FieldDesc kLoadoutFields[] = {
    field<&hud::Loadout::health, form::Str>("health"),
    field<&hud::Loadout::ammo, form::Str>("ammo"),
    field<&hud::Loadout::blocks, form::Str>("blocks"),
    field<&hud::Loadout::projectiles, form::Str>("projectiles"),
};
constexpr RecordOf<hud::Loadout> kLoadout{{"Loadout", "HudElement", kLoadoutFields}};

constexpr FieldDesc kAirFields[] = {field<&hud::Air::label, form::Str>("label")};
constexpr RecordOf<hud::Air> kAir{{"Air", "HudElement", kAirFields}};

using HudVariant = decltype(HudElement::value);
// The index in each row is the position in the variant inside HudElement, not in HudElement
// itself. For {"kind":"air","label":"Air"} the last row is chosen, alternative 4 is made and kAir
// fills its label. Reordering the alternatives means renumbering both functions of the rows
// concerned.
constexpr json::VariantDesc kHudVariants[] = {
    {"text", &json::variant_record<HudVariant, 0, &kText>,
     &json::variant_record_after_tag<HudVariant, 0, &kText>},
    {"player_counter", &json::variant_record<HudVariant, 1, &kCounter>,
     &json::variant_record_after_tag<HudVariant, 1, &kCounter>},
    {"action_prompt", &json::variant_record<HudVariant, 2, &kPrompt>,
     &json::variant_record_after_tag<HudVariant, 2, &kPrompt>},
    {"loadout", &json::variant_record<HudVariant, 3, &kLoadout>,
     &json::variant_record_after_tag<HudVariant, 3, &kLoadout>},
    {"air", &json::variant_record<HudVariant, 4, &kAir>,
     &json::variant_record_after_tag<HudVariant, 4, &kAir>},
};
// Typed on the inner variant, which is why the readers below pass the address of out.value.
constexpr json::TaggedOf<HudVariant> kHud{{"HudElement", "kind", kHudVariants}};

// --- user interface ----------------------------------------------------------------

constexpr FieldDesc kDeathViewFields[] = {
    field<&DeathView::duration_ms, form::U16>("duration_ms"),
    field<&DeathView::eye_height, form::F32>("eye_height"),
    field<&DeathView::pitch, form::F32>("pitch"),
    field<&DeathView::roll, form::F32>("roll"),
};
// All four values are required once a death view is given, though the interface may have none.
constexpr RecordOf<DeathView> kDeathView{{"DeathView", {}, kDeathViewFields, kAsDocument}};

// labels is a fixed array of three texts, so its length is part of the format and not a choice of
// the mod. Both offsets are required, including the crouched one; it does not fall back to
// attached_offset.
constexpr FieldDesc kMarkerFields[] = {
    field<&MarkerUi::black_key, form::Bool>("black_key", kDefault),
    field<&MarkerUi::model, form::Opt<form::Str>>("model", kOptional),
    field<&MarkerUi::anchor_model, form::Opt<form::Str>>("anchor_model", kOptional),
    field<&MarkerUi::labels, form::Fixed<form::Str, 3>>("labels"),
    field<&MarkerUi::free_height, form::F32>("free_height"),
    field<&MarkerUi::attached_offset, jsonform::Vector3>("attached_offset"),
    field<&MarkerUi::crouched_attached_offset, jsonform::Vector3>("crouched_attached_offset"),
};
// The one interface record here without kAsDocument: its short arrays keep their own way of
// counting even inside a mod's metadata, unlike those of its neighbours in Ui.
constexpr RecordOf<MarkerUi> kMarker{{"MarkerUi", {}, kMarkerFields}};

// black_key is required here, while the marker table gives it a default.
constexpr FieldDesc kControlPointFields[] = {
    field<&ControlPointUi::model, form::Str>("model"),
    field<&ControlPointUi::black_key, form::Bool>("black_key"),
    field<&ControlPointUi::neutral_color, jsonform::Colour3>("neutral_color"),
    field<&ControlPointUi::capturing, form::Str>("capturing"),
    field<&ControlPointUi::neutralizing, form::Str>("neutralizing"),
    field<&ControlPointUi::contested, form::Str>("contested"),
};
constexpr RecordOf<ControlPointUi> kControlPoint{{"ControlPointUi", {}, kControlPointFields, kAsDocument}};

// Only the two titles are required. weapon_choices lists weapon mechanisms by name, and an unknown
// name fails the read instead of being skipped.
constexpr FieldDesc kSelectionFields[] = {
    field<&SelectionUi::team_title, form::Str>("team_title"),
    field<&SelectionUi::weapon_title, form::Str>("weapon_title"),
    field<&SelectionUi::weapon_choices, form::List<WeaponMechanismForm>>("weapon_choices", kDefault),
    field<&SelectionUi::on_join, form::Bool>("on_join", kDefault),
};
constexpr RecordOf<SelectionUi> kSelection{{"SelectionUi", {}, kSelectionFields, kAsDocument}};

// rounds is a switch, true or false, while the keys beside it are texts.
constexpr FieldDesc kScoreboardFields[] = {
    field<&ScoreboardUi::kills, form::Str>("kills"),
    field<&ScoreboardUi::deaths, form::Str>("deaths"),
    field<&ScoreboardUi::rounds, form::Bool>("rounds"),
};
constexpr RecordOf<ScoreboardUi> kScoreboard{{"ScoreboardUi", {}, kScoreboardFields, kAsDocument}};

// The three texts come together: a mod either omits phase in its interface or gives all of them.
constexpr FieldDesc kPhaseFields[] = {
    field<&PhaseUi::round_finished, form::Str>("round_finished"),
    field<&PhaseUi::match_finished, form::Str>("match_finished"),
    field<&PhaseUi::next_round, form::Str>("next_round"),
};
constexpr RecordOf<PhaseUi> kPhase{{"PhaseUi", {}, kPhaseFields, kAsDocument}};

// The five texts and elements are required; the nested records are each optional as a whole. A
// nested record that is present must still be complete by its own table, so an empty scoreboard
// object fails while a missing scoreboard does not. The marks differ here too: markers and
// selection carry kOptional, the others kExcused.
constexpr FieldDesc kUiFields[] = {
    field<&Ui::title, form::Str>("title"),
    field<&Ui::score_label, form::Str>("score_label"),
    field<&Ui::rounds_label, form::Str>("rounds_label"),
    field<&Ui::death_label, form::Str>("death_label"),
    field<&Ui::respawn_label, form::Str>("respawn_label"),
    field<&Ui::death_view, form::Opt<form::Rec<&kDeathView>>>("death_view", kExcused),
    field<&Ui::markers, form::Opt<form::Rec<&kMarker>>>("markers", kOptional),
    field<&Ui::control_points, form::Opt<form::Rec<&kControlPoint>>>("control_points", kExcused),
    field<&Ui::selection, form::Opt<form::Rec<&kSelection>>>("selection", kOptional),
    field<&Ui::scoreboard, form::Opt<form::Rec<&kScoreboard>>>("scoreboard", kExcused),
    field<&Ui::phase, form::Opt<form::Rec<&kPhase>>>("phase", kExcused),
    field<&Ui::elements, form::List<HudElementForm>>("elements"),
};
// The elements list goes through HudElementForm, declared in the header, so this table does not
// depend on where kHud stands.
constexpr RecordOf<Ui> kUi{{"Ui", {}, kUiFields, kAsDocument}};

// --- the presentation ----------------------------------------------------------------

constexpr FieldDesc kPaletteFields[] = {
    field<&Palette::label, form::Str>("label"),
    field<&Palette::colors, form::List<jsonform::Colour3>>("colors"),
    field<&Palette::columns, form::U8>("columns"),
    field<&Palette::selected, form::U8>("selected"),
};
// columns and selected are bounded only by their 8 bits, 0 to 255; the read does not compare
// selected with the number of colors.
constexpr RecordOf<Palette> kPalette{{"Palette", {}, kPaletteFields, kAsDocument}};

// Required are actions, events, channels and ui. In the array form, four elements reach as far as
// channels; commands at position 4 has a default, so the missing key is ui at position 5, while
// the count of elements held is 4. player_black_key is an optional flag, so absent can be told
// apart from false.
constexpr FieldDesc kPresentationFields[] = {
    field<&Presentation::actions, form::List<form::Rec<&kAction>>>("actions"),
    field<&Presentation::signals, form::List<form::Rec<&kSignal>>>("signals", kDefault),
    field<&Presentation::events, form::List<form::Rec<&kEvent>>>("events"),
    field<&Presentation::channels, form::List<form::Rec<&kChannel>>>("channels"),
    field<&Presentation::commands, form::List<form::Rec<&kCommand>>>("commands", kDefault),
    field<&Presentation::ui, form::Rec<&kUi>>("ui"),
    field<&Presentation::player_black_key, form::Opt<form::Bool>>("player_black_key", kExcused),
    field<&Presentation::palette, form::Opt<form::Rec<&kPalette>>>("palette", kExcused),
    field<&Presentation::terrain_effects, form::Opt<form::Rec<&kTerrain>>>("terrain_effects", kExcused),
};
// The metadata table gives the presentation itself a default, so the required keys above apply
// only when a mod writes one.
constexpr RecordOf<Presentation> kPresentation{{"Presentation", {}, kPresentationFields, kAsDocument}};

}  // namespace

// Lists of elements are read through this overload one element at a time, so a single interface
// can mix kinds in any order.
json::JsonStatus HudElementForm::read(json::Cursor& c, HudElement& out) {
    return json::read_tagged(c, kHud, &out.value);
}
// Used when the element was buffered first, for example inside an object whose tag came late; the
// same table keeps both routes alike.
json::JsonStatus HudElementForm::read(json::BufferedRef v, HudElement& out) {
    return json::read_tagged(v, kHud, &out.value);
}

// Does not touch the cursor's counting flag, so the setting made by ModMetadataForm::read carries
// through to the records marked kAsDocument.
json::JsonStatus PresentationForm::read(json::Cursor& c, Presentation& out) {
    return json::read_record(c, kPresentation, &out);
}
json::JsonStatus PresentationForm::read(json::BufferedRef v, Presentation& out) {
    return json::read_record(v, kPresentation, &out);
}

// A presentation read on its own does not pass through ModMetadataForm::read, so the flag is not
// raised for it and a short array can report another number than it does inside metadata.
json::JsonResult<Presentation> read_presentation_json(std::string_view text) {
    return json::read_document<PresentationForm>(text);
}

json::JsonResult<HudElement> read_hud_element_json(std::string_view text) {
    return json::read_document<HudElementForm>(text);
}
// The descriptions are private to this source, so this function and those below are how other code
// reads such a part alone. They name the record directly through form::Rec, with no form struct of
// their own.
json::JsonResult<SelectionUi> read_selection_ui_json(std::string_view text) {
    return json::read_document<form::Rec<&kSelection>>(text);
}
json::JsonResult<ScoreboardUi> read_scoreboard_ui_json(std::string_view text) {
    return json::read_document<form::Rec<&kScoreboard>>(text);
}
json::JsonResult<ControlPointUi> read_control_point_ui_json(std::string_view text) {
    return json::read_document<form::Rec<&kControlPoint>>(text);
}
json::JsonResult<PhaseUi> read_phase_ui_json(std::string_view text) {
    return json::read_document<form::Rec<&kPhase>>(text);
}
json::JsonResult<DeathView> read_death_view_json(std::string_view text) {
    return json::read_document<form::Rec<&kDeathView>>(text);
}
// Takes the marker record itself; the optional wrapper belongs to the interface table and is not
// part of this document.
json::JsonResult<MarkerUi> read_marker_ui_json(std::string_view text) {
    return json::read_document<form::Rec<&kMarker>>(text);
}
json::JsonResult<Palette> read_palette_json(std::string_view text) {
    return json::read_document<form::Rec<&kPalette>>(text);
}
// Expects one burst, not the list form that events and terrain effects use.
json::JsonResult<Burst> read_burst_json(std::string_view text) {
    return json::read_document<form::Rec<&kBurst>>(text);
}
// The document must hold all four lists, even when some are empty.
json::JsonResult<TerrainEffects> read_terrain_effects_json(std::string_view text) {
    return json::read_document<form::Rec<&kTerrain>>(text);
}

}  // namespace tovek::defs
