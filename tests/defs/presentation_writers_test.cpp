/*
 * Pins the exact text canonical_json_text gives for presentation records, from small ones such as
 * an action up to a whole Presentation. Small values are compared in full, so a change in key
 * order, number form or null handling fails a test. Larger ones are probed with starts_with,
 * ends_with and find, which fixes the part in question and leaves the rest free. An absent value
 * has two written forms, null or no key at all, and much of the file settles which one applies
 * where. Fixtures from testing:: supply a burst and a filled presentation whose values some
 * expected texts repeat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "defs/canonical.hpp"
#include "defs/presentation.hpp"
#include "presentation_fixtures.hpp"

namespace tovek::defs {
namespace {

// Top-level keys such as signals, commands and player_black_key are missing here, while absent
// parts of ui such as death_view and markers are written as null. Giving one of the missing keys a
// null would change the text of a presentation that never used it.
constexpr std::string_view kDefaultPresentation =
    R"({"actions":[],"events":[],"channels":[],"ui":{"title":"","score_label":"","rounds_label":"",)"
    R"("death_label":"","respawn_label":"","death_view":null,"markers":null,"selection":null,"scoreboard":null,)"
    R"("phase":null,"elements":[]}})";

TEST(PresentationWriters, DefaultPresentationIsEmptyAndWritesItsFixedText) {
    const Presentation p;
    EXPECT_EQ(canonical_json_text(p), kDefaultPresentation);
    EXPECT_TRUE(p.is_empty());
}

TEST(PresentationWriters, SettingAnyOneFieldMakesItNonEmpty) {
    std::vector<Presentation> cases(5);
    cases[0].actions.push_back({"push", "Push", std::nullopt});
    // False counts as content: the default text has no player_black_key, while a presentation
    // holding false does write it.
    cases[1].player_black_key = false;
    cases[2].ui.death_view = DeathView{};
    // The label is empty, yet the list now has one element, and that is enough to make the
    // presentation non-empty.
    cases[3].ui.elements.push_back(HudElement{hud::Air{""}});
    cases[4].ui.title = "T";
    for (const auto& p : cases) EXPECT_FALSE(p.is_empty()) << canonical_json_text(p);
}

TEST(PresentationWriters, SmallRecords) {
    EXPECT_EQ(canonical_json_text(ActionDef{"push", "Push", std::nullopt}), R"({"id":"push","label":"Push"})");
    // The target key appears once a target is set; without one it is left out, not written as
    // null.
    EXPECT_EQ(canonical_json_text(ActionDef{"push", "Push", ActionTarget::Point}),
              R"({"id":"push","label":"Push","target":"point"})");
    EXPECT_EQ(canonical_json_text(SignalDef{"push", "Push", SignalGlyph::Chevron, SignalIntent::Attack}),
              R"({"id":"push","label":"Push","glyph":"chevron","intent":"attack"})");
    EXPECT_EQ(canonical_json_text(SignalDef{"s", "S", SignalGlyph::Alert, SignalIntent::Attention}),
              R"({"id":"s","label":"S","glyph":"alert","intent":"attention"})");
    EXPECT_EQ(canonical_json_text(ChannelDef{"team", "Team", true}), R"({"id":"team","label":"Team","team_only":true})");
    // A colour becomes an array of three integers. The columns and selected values differ, so
    // writing one in place of the other would show.
    EXPECT_EQ(canonical_json_text(Palette{"Blocks", {Colour{255, 0, 0}, Colour{0, 0, 255}}, 2, 1}),
              R"({"label":"Blocks","colors":[[255,0,0],[0,0,255]],"columns":2,"selected":1})");
    // The duration is an integer and gets no fraction. The other three values are exact in binary,
    // so rounding plays no part in their text.
    EXPECT_EQ(canonical_json_text(DeathView{1000, 1.5f, 0.25f, -0.5f}),
              R"({"duration_ms":1000,"eye_height":1.5,"pitch":0.25,"roll":-0.5})");
    EXPECT_EQ(canonical_json_text(ScoreboardUi{"K", "D", false}), R"({"kills":"K","deaths":"D","rounds":false})");
    EXPECT_EQ(canonical_json_text(PhaseUi{"a", "b", "c"}), R"({"round_finished":"a","match_finished":"b","next_round":"c"})");
    EXPECT_EQ(canonical_json_text(ControlPointUi{"cp", true, Colour{1, 2, 3}, "a", "b", "c"}),
              R"({"model":"cp","black_key":true,"neutral_color":[1,2,3],"capturing":"a","neutralizing":"b",)"
              R"("contested":"c"})");
}

TEST(PresentationWriters, SelectionWritesMechanismNamesInListOrder) {
    SelectionUi s{"T", "W", {WeaponMechanism::Hitscan, WeaponMechanism::Ballistic}, true};
    EXPECT_EQ(canonical_json_text(s),
              R"({"team_title":"T","weapon_title":"W","weapon_choices":["hitscan","ballistic"],"on_join":true})");
    // An emptied list is still written, as [], and a false on_join keeps its key.
    s.weapon_choices.clear();
    s.on_join = false;
    EXPECT_EQ(canonical_json_text(s), R"({"team_title":"T","weapon_title":"W","weapon_choices":[],"on_join":false})");
}

TEST(PresentationWriters, MarkerBlackKeyIsFirstOnlyWhenSet) {
    // The "{team}" in the anchor model is ordinary text to the writer, which copies it without
    // filling anything in.
    MarkerUi m{false, std::nullopt, std::string("flag.{team}"), {"a", "b", "c"}, 1.0f, Vector{0, 1, 0}, Vector{}};
    // Lacks its opening brace so that one tail serves both cases: "{" goes before it when
    // black_key is false, and the black_key entry when it is true.
    constexpr std::string_view kRest =
        R"("model":null,"anchor_model":"flag.{team}","labels":["a","b","c"],"free_height":1.0,)"
        R"("attached_offset":[0.0,1.0,0.0],"crouched_attached_offset":[0.0,0.0,0.0]})";
    EXPECT_EQ(canonical_json_text(m), "{" + std::string(kRest));
    m.black_key = true;
    EXPECT_EQ(canonical_json_text(m), R"({"black_key":true,)" + std::string(kRest));
}

TEST(PresentationWriters, UiLeavesOutAbsentControlPointsButWritesOtherAbsentsAsNull) {
    Ui ui;
    EXPECT_EQ(canonical_json_text(ui).find("control_points"), std::string::npos);
    EXPECT_NE(canonical_json_text(ui).find(R"("selection":null)"), std::string::npos);
    ui.control_points = ControlPointUi{"cp", false, Colour{}, "a", "b", "c"};
    // The searched text spans two neighbours, so it also proves that control_points comes directly
    // after markers.
    EXPECT_NE(canonical_json_text(ui).find(R"("markers":null,"control_points":{"model":"cp")"), std::string::npos);
}

TEST(PresentationWriters, HudElementsWriteTheirKindFirst) {
    // Text and Air each hold a single string, so the kind and the key name are what tell their
    // texts apart.
    const std::pair<HudElement, std::string_view> cases[] = {
        {{hud::Text{"A"}}, R"({"kind":"text","text":"A"})"},
        {{hud::PlayerCounter{"X", 56}}, R"({"kind":"player_counter","label":"X","field":56})"},
        {{hud::ActionPrompt{"push", "P", PromptCondition::HasAttachedMarker}},
         R"({"kind":"action_prompt","action":"push","text":"P","when":"has_attached_marker"})"},
        {{hud::Loadout{"h", "a", "b", "p"}},
         R"({"kind":"loadout","health":"h","ammo":"a","blocks":"b","projectiles":"p"})"},
        {{hud::Air{"Air"}}, R"({"kind":"air","label":"Air"})"},
    };
    for (const auto& [element, text] : cases) EXPECT_EQ(canonical_json_text(element), text);
}

TEST(PresentationWriters, EventLeavesOutZeroDepthEmptyMapsAndParticles) {
    EventDef e;
    e.id = "shot";
    e.text = "t";
    // With just id and text set, sound, notice and local are written as null, while weapons, the
    // water fields, both variant maps, marker_notice and particles have no key.
    constexpr std::string_view kBare =
        R"({"id":"shot","text":"t","sound":null,"sound_kind":"other","spatial":false,"audience":"all",)"
        R"("feed":"none","notice":null,"local":null,"camera_kick":0.0,"flash_ms":0})";
    EXPECT_EQ(canonical_json_text(e), kBare);
    // Negative zero compares equal to zero, so the depth still counts as unset. A test on the sign
    // bit would add a water_min_depth key here.
    e.water_min_depth = -0.0f;
    EXPECT_EQ(canonical_json_text(e), kBare);
}

TEST(PresentationWriters, EventWritesEveryFieldInOrder) {
    EventDef e;
    e.id = "step";
    e.text = "t";
    e.sound = "s";
    e.weapons = WeaponClass::NonBuilding;
    e.water_variant = "w";
    e.water_min_depth = 0.5f;
    // Sand is given first but dirt is expected first: the map is written in key order, whatever
    // the order of the initialiser.
    e.ground_variants = {{"sand", "step"}, {"dirt", "step"}};
    e.impact_variants = {{"metal", "m"}};
    e.sound_kind = SoundKind::NearPass;
    e.marker_notice = MarkerEvent::Captured;
    e.spatial = true;
    e.audience = Audience::Team;
    e.feed = FeedKind::Game;
    // The audience and notice fields both take an Audience, so they get different values, Team and
    // Actor, to expose a swap.
    e.notice = Audience::Actor;
    e.local = LocalCue::ReloadCancel;
    e.camera_kick = 5;
    e.flash_ms = 200;
    // The particle text expected below repeats this fixture's values, such as a count of 8 and a
    // lifetime of 400, so a change to valid_burst must be matched there.
    e.particles = {testing::valid_burst()};
    EXPECT_EQ(canonical_json_text(e),
              R"({"id":"step","text":"t","sound":"s","weapons":"non_building","water_variant":"w",)"
              R"("water_min_depth":0.5,"ground_variants":{"dirt":"step","sand":"step"},)"
              R"("impact_variants":{"metal":"m"},"sound_kind":"near_pass","marker_notice":"captured",)"
              R"("spatial":true,"audience":"team","feed":"game","notice":"actor","local":"reload_cancel",)"
              R"("camera_kick":5.0,"flash_ms":200,"particles":[{"model":"effect.spark","anchor":"event",)"
              R"("count":8,"lifetime_ms":400,"size":[0.05,0.1],"speed":2.0,"lift":1.0,"gravity":9.0,"drag":0.5,)"
              R"("bounce":0.25,"spread":0.5,"offset":[0.0,0.5,0.0],"velocity":[0.0,1.0,0.0],"voxel_color":false,)"
              R"("settle":false}]})");
}

TEST(PresentationWriters, TerrainEffectsWriteEveryList) {
    // All four lists are written even when empty, unlike the optional lists of a Presentation.
    EXPECT_EQ(canonical_json_text(TerrainEffects{}), R"({"remove":[],"collapse":[],"damage":[],"place":[]})");
    Burst b = testing::valid_burst();
    // These three settings differ from the burst text in the event test (anchor "event", both
    // flags false), so the writer has to take them from the value.
    b.anchor = BurstAnchor::Grip;
    b.voxel_color = true;
    b.settle = true;
    TerrainEffects t;
    t.damage = {b};
    const std::string text = canonical_json_text(t);
    // The burst was put in damage alone. Empty remove and collapse before it, and an empty place
    // after it, show that no list is written under another's key.
    EXPECT_TRUE(text.starts_with(R"({"remove":[],"collapse":[],"damage":[{"model":"effect.spark",)")) << text;
    EXPECT_NE(text.find(R"("anchor":"grip")"), std::string::npos);
    EXPECT_NE(text.find(R"("voxel_color":true,"settle":true}],"place":[]})"), std::string::npos);
}

TEST(PresentationWriters, PresentationWritesOptionalTailOnlyWhenPresent) {
    Presentation p;
    p.player_black_key = false;
    std::string text = canonical_json_text(p);
    // With no other optional part set, player_black_key directly follows ui and closes the object.
    EXPECT_TRUE(text.ends_with(R"("elements":[]},"player_black_key":false})")) << text;
    p.signals = {{"s", "S", SignalGlyph::Shield, SignalIntent::Defend}};
    // Three members after the description are empty, yet they yield a single key, arguments, as an
    // empty list.
    p.commands = {ChatCommand{"c", "d", std::nullopt, {}, {}}};
    text = canonical_json_text(p);
    EXPECT_TRUE(text.starts_with(
        R"({"actions":[],"signals":[{"id":"s","label":"S","glyph":"shield","intent":"defend"}],"events":[],)"))
        << text;
    // Fixes the place of commands between channels and ui, just as the check above puts signals
    // between actions and events.
    EXPECT_NE(text.find(R"("channels":[],"commands":[{"name":"c","description":"d","arguments":[]}],"ui":{)"),
              std::string::npos);
}

TEST(PresentationWriters, RichPresentationRoundTripsThroughItsCopy) {
    const Presentation p = testing::rich_presentation();
    // The copy is compared by value; no text is read back in this test.
    const Presentation copy = p;
    EXPECT_EQ(copy, p);
    EXPECT_FALSE(p.is_empty());
    const std::string text = canonical_json_text(p);
    // These searches need the fixture to keep a palette labelled Blocks and at least one burst in
    // the remove list.
    EXPECT_NE(text.find(R"("palette":{"label":"Blocks")"), std::string::npos);
    EXPECT_NE(text.find(R"("terrain_effects":{"remove":[{)"), std::string::npos);
}

}  // namespace
}  // namespace tovek::defs
