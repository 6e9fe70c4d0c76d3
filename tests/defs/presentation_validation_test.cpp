/*
 * Checks the limits of presentation validation by damaging a known good value and comparing the
 * outcome. The main table starts each row from a fresh rich presentation, applies one change,
 * validates the whole and compares the message, with "ok" standing for acceptance. Bursts get a
 * table of their own that calls their validator directly, and the text helpers are tested without
 * any presentation. Because one message comes back even when several things are wrong, some rows
 * also fix the order in which checks run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "defs/presentation_validation.hpp"
#include "presentation_fixtures.hpp"

namespace tovek::defs::presentation_validation_test {
namespace {

using testing::rich_presentation;
using testing::valid_burst;
using testing::valid_event;

// Comparisons with NaN are false, so a range check written as "refuse if below or above" would let
// it through; the rows using this value guard against that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Folds success and failure into one string, so a single comparison covers both and a mismatch
// prints the message that was actually produced. A row that expects "ok" therefore shows the
// reason for an unexpected refusal.
std::string message_of(const Presentation& p) {
    auto r = validate_presentation(p);
    return r.ok() ? std::string("ok") : std::string(r.error().message());
}

// The index of an event of the rich presentation.
EventDef& event(Presentation& p, std::string_view id) {
    // Linear search that yields a reference into p.events, so the caller edits the presentation in
    // place. The reference must not be kept across a push_back on that vector, which may move the
    // elements. With a repeated id the first match wins.
    for (auto& e : p.events) {
        if (e.id == id) return e;
    }
    // A mistyped id ends the test with an exception instead of leaving the presentation unchanged,
    // which would make an "ok" row pass for nothing.
    throw std::logic_error("no such event");
}

// One table row. The change edits a presentation in place, and the message must match exactly, so
// a refusal for another reason fails the row too.
struct Case {
    const char* what;
    std::function<void(Presentation&)> change;
    const char* message;
};

// The ground the table below stands on: if the rich presentation were refused as it is, rows there
// would fail for reasons unrelated to their own change. The default value shows that a
// presentation with nothing filled in is accepted as well.
TEST(PresentationValidation, DefaultAndRichPresentationsPass) {
    EXPECT_EQ(message_of(Presentation{}), "ok");
    EXPECT_EQ(message_of(rich_presentation()), "ok");
}

// Rows often come in pairs on either side of a limit, such as a death view of 2000 ms accepted and
// 2001 ms refused, so moving the limit or changing an inclusive comparison to a strict one breaks
// a row. When a limit changes on purpose, both rows of the pair have to move.
TEST(PresentationValidation, RefusedAndAcceptedChanges) {
    // Text limits count bytes, not characters. For the syntax, "/vote " takes 6 bytes, so 234 more
    // give the accepted 240 and 235 more give the refused 241. Escaped bytes spell UTF-8: C2 A0 is
    // a no-break space, which counts as blank in a help line, and C2 85 and C2 9F are control
    // characters two bytes long, which a test of single bytes below 0x20 would miss.
    const std::vector<Case> cases = {
        {"control point model", [](Presentation& p) { p.ui.control_points->model = "Point"; },
         "invalid control-point presentation"},
        {"control point label", [](Presentation& p) { p.ui.control_points->contested = ""; },
         "invalid control-point presentation"},
        {"four terrain bursts", [](Presentation& p) { p.terrain_effects->remove.assign(4, valid_burst()); },
         "terrain particle burst budget exceeded"},
        {"three terrain bursts", [](Presentation& p) { p.terrain_effects->collapse.assign(3, valid_burst()); }, "ok"},
        {"terrain muzzle anchor", [](Presentation& p) { p.terrain_effects->place[2].anchor = BurstAnchor::Muzzle; },
         "terrain particles require an event anchor"},
        {"terrain burst count 0 before anchor",
         [](Presentation& p) {
             // Two faults at once on the same burst: the muzzle anchor is refused for terrain and
             // the count of 0 is out of bounds. The expected message is the burst's, so the bounds
             // must be checked before the anchor.
             p.terrain_effects->place[2].anchor = BurstAnchor::Muzzle;
             p.terrain_effects->place[2].count = 0;
         },
         "invalid bounded particle burst"},
        {"death view 99 ms", [](Presentation& p) { p.ui.death_view->duration_ms = 99; },
         "invalid death view presentation"},
        {"death view 2001 ms", [](Presentation& p) { p.ui.death_view->duration_ms = 2001; },
         "invalid death view presentation"},
        {"death view 100 ms", [](Presentation& p) { p.ui.death_view->duration_ms = 100; }, "ok"},
        {"death view 2000 ms", [](Presentation& p) { p.ui.death_view->duration_ms = 2000; }, "ok"},
        {"eye height 1.81", [](Presentation& p) { p.ui.death_view->eye_height = 1.81f; },
         "invalid death view presentation"},
        {"eye height 0.1", [](Presentation& p) { p.ui.death_view->eye_height = 0.1f; }, "ok"},
        {"pitch 1.5", [](Presentation& p) { p.ui.death_view->pitch = 1.5f; }, "ok"},
        {"pitch 1.51", [](Presentation& p) { p.ui.death_view->pitch = 1.51f; }, "invalid death view presentation"},
        {"roll -1.51", [](Presentation& p) { p.ui.death_view->roll = -1.51f; }, "invalid death view presentation"},
        {"pitch NaN", [](Presentation& p) { p.ui.death_view->pitch = kNaN; }, "invalid death view presentation"},
        {"palette columns 5 of 4",
         [](Presentation& p) {
             // Selected stays at 1 from the fixture, which is a valid index into four colours, so
             // the fifth column is the sole fault.
             p.palette->colors.assign(4, Colour{});
             p.palette->columns = 5;
         },
         "invalid native colour palette"},
        {"palette columns 4 selected 3",
         [](Presentation& p) {
             // Selected is a zero-based index, so 3 is the last of four colours, and a column
             // count equal to the number of colours is still allowed.
             p.palette->colors.assign(4, Colour{});
             p.palette->columns = 4;
             p.palette->selected = 3;
         },
         "ok"},
        {"palette selected 4 of 4",
         [](Presentation& p) {
             // Index 4 is one past the end of four colours. The fixture's two columns remain
             // valid, so the refusal comes from the index.
             p.palette->colors.assign(4, Colour{});
             p.palette->selected = 4;
         },
         "invalid native colour palette"},
        {"palette 256 colours", [](Presentation& p) { p.palette->colors.assign(256, Colour{}); }, "ok"},
        {"palette 257 colours", [](Presentation& p) { p.palette->colors.assign(257, Colour{}); },
         "invalid native colour palette"},
        {"palette no colours",
         [](Presentation& p) {
             p.palette->colors.clear();
             p.palette->columns = 0;
             p.palette->selected = 0;
         },
         "invalid native colour palette"},
        {"palette columns 0", [](Presentation& p) { p.palette->columns = 0; }, "invalid native colour palette"},
        {"palette empty label", [](Presentation& p) { p.palette->label = ""; }, "invalid native colour palette"},
        {"33 actions before ids",
         [](Presentation& p) { p.actions.assign(33, ActionDef{"Bad", "", std::nullopt}); },
         "presentation handles exceed wire representation"},
        {"255 channels", [](Presentation& p) { p.channels.assign(255, ChannelDef{"c", "C", false}); },
         "presentation handles exceed wire representation"},
        {"254 channels",
         [](Presentation& p) {
             // The two fixture channels are removed first so that the total is exactly 254, and
             // the counter makes each id distinct. The row with 255 repeats one id yet expects the
             // message about handles, which shows that the count is checked before duplicates. The
             // row with 33 actions does the same with a bad id and an empty label.
             p.channels.clear();
             for (int i = 0; i < 254; ++i) p.channels.push_back({"c" + std::to_string(i), "C", false});
         },
         "ok"},
        {"32 actions",
         [](Presentation& p) {
             // The fixture already holds two actions, so counting from 2 up to 31 adds thirty and
             // reaches the limit of 32. Clearing the list instead would remove "push", which the
             // HUD prompt refers to.
             for (int i = 2; i < 32; ++i) p.actions.push_back({"a" + std::to_string(i), "A", std::nullopt});
         },
         "ok"},
        {"two events with one id", [](Presentation& p) { p.events.push_back(valid_event("shot")); },
         "duplicate or invalid presentation ID"},
        {"action and channel share an id", [](Presentation& p) { p.channels.push_back({"push", "Push", false}); },
         "ok"},
        {"signal id not a content id", [](Presentation& p) { p.signals[0].id = "Attack"; },
         "duplicate or invalid presentation ID"},
        {"two commands of one name", [](Presentation& p) { p.commands.push_back(p.commands[0]); },
         "duplicate or invalid presentation ID"},
        {"command without syntax, description x",
         [](Presentation& p) {
             // Syntax is optional, and leaving it out is not the same as setting it to an empty
             // string, which a later row shows is refused. The one-letter description is the
             // shortest accepted.
             p.commands[0].syntax.reset();
             p.commands[0].description = "x";
         },
         "ok"},
        {"empty description", [](Presentation& p) { p.commands[0].description = ""; },
         "invalid chat command description/arguments"},
        {"description of 121 bytes", [](Presentation& p) { p.commands[0].description.assign(121, 'd'); },
         "invalid chat command description/arguments"},
        {"syntax with a leading space", [](Presentation& p) { p.commands[0].syntax = " /vote"; },
         "invalid chat command description/arguments"},
        {"syntax /Vote", [](Presentation& p) { p.commands[0].syntax = "/Vote <map>"; },
         "invalid chat command description/arguments"},
        {"syntax without slash", [](Presentation& p) { p.commands[0].syntax = "vote <map>"; },
         "invalid chat command description/arguments"},
        {"syntax /vote alone", [](Presentation& p) { p.commands[0].syntax = "/vote"; }, "ok"},
        {"empty syntax", [](Presentation& p) { p.commands[0].syntax = ""; },
         "invalid chat command description/arguments"},
        {"syntax of 241 bytes", [](Presentation& p) { p.commands[0].syntax = "/vote " + std::string(235, 'x'); },
         "invalid chat command description/arguments"},
        {"syntax of 240 bytes", [](Presentation& p) { p.commands[0].syntax = "/vote " + std::string(234, 'x'); },
         "ok"},
        {"blank help line", [](Presentation& p) { p.commands[0].help.push_back(" \xC2\xA0"); },
         "invalid chat command description/arguments"},
        {"help line of 240 bytes", [](Presentation& p) { p.commands[0].help.push_back(std::string(240, 'h')); }, "ok"},
        {"help line of 241 bytes", [](Presentation& p) { p.commands[0].help.push_back(std::string(241, 'h')); },
         "invalid chat command description/arguments"},
        {"argument names repeat", [](Presentation& p) { p.commands[0].arguments[1].name = "map"; },
         "invalid chat command description/arguments"},
        {"required after optional",
         [](Presentation& p) {
             // The first flag marks an argument as optional and the second as rest. This one is
             // required but follows the fixture's optional player, and that order is refused.
             p.commands[0].arguments.push_back({"third", ArgumentKind::Text, false, false, {}, std::nullopt});
         },
         "invalid chat argument order or rest completion"},
        {"rest not last", [](Presentation& p) { p.commands[0].arguments[0].rest = true; },
         "invalid chat argument order or rest completion"},
        {"rest text last",
         [](Presentation& p) {
             // A rest argument is accepted here because it is of kind Text and stands last. The
             // rows around it break one condition each: rest on the first of two arguments, and
             // rest on a player.
             p.commands[0].arguments.push_back({"reason", ArgumentKind::Text, true, true, {}, std::nullopt});
         },
         "ok"},
        {"rest of kind player", [](Presentation& p) { p.commands[0].arguments[1].rest = true; },
         "invalid chat argument order or rest completion"},
        {"choices on a player",
         [](Presentation& p) { p.commands[0].arguments[1].choices = {"a"}; },
         "invalid chat argument choices or condition"},
        {"repeated choice", [](Presentation& p) { p.commands[0].arguments[0].choices = {"a", "a"}; },
         "invalid chat argument choices or condition"},
        {"untrimmed choice", [](Presentation& p) { p.commands[0].arguments[0].choices = {" a"}; },
         "invalid chat argument choices or condition"},
        {"after on the first argument", [](Presentation& p) { p.commands[0].arguments[0].after = "x"; },
         "invalid chat argument choices or condition"},
        {"empty action label", [](Presentation& p) { p.actions[1].label = ""; }, "invalid action label"},
        {"signal label of 65 bytes", [](Presentation& p) { p.signals[0].label.assign(65, 's'); },
         "invalid team signal label"},
        {"depth without water variant",
         [](Presentation& p) {
             // The shot event has no water variant, so any depth above zero has nothing to apply
             // to. The next row passes because -0.0 compares equal to zero.
             event(p, "shot").water_min_depth = 0.5f;
         },
         "invalid water contact depth"},
        {"depth -0.0", [](Presentation& p) { event(p, "shot").water_min_depth = -0.0f; }, "ok"},
        {"depth -1", [](Presentation& p) { event(p, "step").water_min_depth = -1.0f; },
         "invalid water contact depth"},
        {"depth 65536", [](Presentation& p) { event(p, "step").water_min_depth = 65536.0f; },
         "invalid water contact depth"},
        {"depth 65535", [](Presentation& p) { event(p, "step").water_min_depth = 65535.0f; }, "ok"},
        {"ground map on an impact sound",
         [](Presentation& p) {
             // All three events change together, since a variant must agree with its parent on the
             // sound kind. Changing step alone would also make its variants differ from it, and
             // the row is meant to show that an Impact sound may not carry a ground map.
             for (auto id : {"step", "step.sand", "step.water"}) event(p, id).sound_kind = SoundKind::Impact;
         },
         "material variants require the matching sound kind and valid material IDs"},
        {"upper-case material", [](Presentation& p) { event(p, "step").ground_variants = {{"Sand", "step.sand"}}; },
         "material variants require the matching sound kind and valid material IDs"},
        {"undeclared variant", [](Presentation& p) { event(p, "step").ground_variants = {{"sand", "nothing"}}; },
         "contact variant references an undeclared event"},
        {"variant names its event", [](Presentation& p) { event(p, "step").ground_variants = {{"sand", "step"}}; },
         "contact variant changes event semantics or forms a chain"},
        {"variant with a different text", [](Presentation& p) { event(p, "step.sand").text = "x"; },
         "contact variant changes event semantics or forms a chain"},
        {"variant that has its own variant",
         [](Presentation& p) { event(p, "step.water").ground_variants = {{"mud", "step.sand"}}; },
         "contact variant changes event semantics or forms a chain"},
        {"variant differing in sound and particles",
         [](Presentation& p) {
             // Sound and particles are what a variant may change. The text is not, as the row that
             // alters it on "step.sand" shows.
             event(p, "step.sand").sound = "other.sound";
             event(p, "step.sand").particles = {valid_burst()};
         },
         "ok"},
        {"four event bursts", [](Presentation& p) { event(p, "shot").particles.assign(4, valid_burst()); },
         "event particle burst budget exceeded"},
        {"event burst size reversed", [](Presentation& p) { event(p, "shot").particles[0].size = {1.0f, 0.5f}; },
         "invalid bounded particle burst"},
        {"gunfire not spatial", [](Presentation& p) { event(p, "shot").spatial = false; },
         "invalid event text/sound role/feedback"},
        {"gunfire without sound", [](Presentation& p) { event(p, "shot").sound.reset(); },
         "invalid event text/sound role/feedback"},
        {"flash 201", [](Presentation& p) { event(p, "shot").flash_ms = 201; },
         "invalid event text/sound role/feedback"},
        {"flash 200", [](Presentation& p) { event(p, "shot").flash_ms = 200; }, "ok"},
        {"camera kick 5.01", [](Presentation& p) { event(p, "shot").camera_kick = 5.01f; },
         "invalid event text/sound role/feedback"},
        {"sound role with upper case", [](Presentation& p) { event(p, "shot").sound = "Weapon.{weapon}"; },
         "invalid event text/sound role/feedback"},
        {"text of 121 bytes", [](Presentation& p) { event(p, "shot").text.assign(121, 't'); },
         "invalid event text/sound role/feedback"},
        {"text of 120 bytes", [](Presentation& p) { event(p, "shot").text.assign(120, 't'); }, "ok"},
        {"marker notice to the team only", [](Presentation& p) { event(p, "flag.taken").audience = Audience::Team; },
         "invalid event text/sound role/feedback"},
        {"unknown template field", [](Presentation& p) { event(p, "shot").text = "{player} joined"; },
         "unknown event template field"},
        {"unterminated template", [](Presentation& p) { event(p, "shot").text = "score {value"; },
         "unterminated event template"},
        {"channel label with a control", [](Presentation& p) { p.channels[0].label = "A\x7F"; },
         "invalid channel label"},
        {"empty title", [](Presentation& p) { p.ui.title = ""; }, "ok"},
        {"title of 48 bytes", [](Presentation& p) { p.ui.title.assign(48, 't'); }, "ok"},
        {"title of 49 bytes", [](Presentation& p) { p.ui.title.assign(49, 't'); }, "invalid UI label"},
        {"respawn label with C1 control", [](Presentation& p) { p.ui.respawn_label = "\xC2\x85"; },
         "invalid UI label"},
        {"marker without roles",
         [](Presentation& p) {
             // One of the two roles is enough, and the fixture sets just one. Resetting both
             // guarantees that neither is left, whichever of them the fixture fills in.
             p.ui.markers->model.reset();
             p.ui.markers->anchor_model.reset();
         },
         "invalid marker presentation"},
        {"marker weapon placeholder", [](Presentation& p) { p.ui.markers->model = "flag.{weapon}"; },
         "invalid marker presentation"},
        {"marker label of 17 bytes", [](Presentation& p) { p.ui.markers->labels[1].assign(17, 'l'); },
         "invalid marker presentation"},
        {"marker label of 16 bytes", [](Presentation& p) { p.ui.markers->labels[1].assign(16, 'l'); }, "ok"},
        {"marker free height 4.01", [](Presentation& p) { p.ui.markers->free_height = 4.01f; },
         "invalid marker presentation"},
        {"marker offset infinite",
         [](Presentation& p) { p.ui.markers->attached_offset[2] = std::numeric_limits<float>::infinity(); },
         "invalid marker presentation"},
        {"repeated weapon choice",
         [](Presentation& p) {
             // Hitscan is a valid choice by itself; it is the repetition that is refused. The
             // fixture's list of two different mechanisms passes.
             p.ui.selection->weapon_choices = {WeaponMechanism::Hitscan, WeaponMechanism::Hitscan};
         },
         "invalid selection UI"},
        {"empty team title", [](Presentation& p) { p.ui.selection->team_title = ""; }, "invalid selection UI"},
        {"kills of 13 bytes", [](Presentation& p) { p.ui.scoreboard->kills.assign(13, 'k'); },
         "invalid scoreboard UI"},
        {"next round of 49 bytes", [](Presentation& p) { p.ui.phase->next_round.assign(49, 'n'); },
         "invalid phase UI"},
        {"counter field 3", [](Presentation& p) { p.ui.elements[1] = HudElement{hud::PlayerCounter{"X", 3}}; },
         "invalid custom HUD primitive"},
        {"counter field 0", [](Presentation& p) { p.ui.elements[1] = HudElement{hud::PlayerCounter{"X", 0}}; },
         "invalid custom HUD primitive"},
        {"loadout label of 17 bytes",
         [](Presentation& p) { p.ui.elements[3] = HudElement{hud::Loadout{"HP", std::string(17, 'a'), "B", "N"}}; },
         "invalid custom HUD primitive"},
        {"loadout health label of 17 bytes",
         [](Presentation& p) { p.ui.elements[3] = HudElement{hud::Loadout{std::string(17, 'h'), "A", "B", "N"}}; },
         "invalid custom HUD primitive"},
        {"loadout projectiles label of 17 bytes",
         [](Presentation& p) { p.ui.elements[3] = HudElement{hud::Loadout{"HP", "A", "B", std::string(17, 'n')}}; },
         "invalid custom HUD primitive"},
        {"loadout labels of 16 bytes",
         [](Presentation& p) {
             // Puts all four labels at the limit together, so a stricter limit on any one of them
             // fails this row. The rows above take the health, second and last labels to 17 bytes
             // one at a time, which shows that those are checked separately.
             const std::string l(16, 'l');
             p.ui.elements[3] = HudElement{hud::Loadout{l, l, l, l}};
         },
         "ok"},
        // A control character is refused wherever it stands, the first byte included.
        {"title starting with a tab", [](Presentation& p) { p.ui.title = "\tCapture"; }, "invalid UI label"},
        {"title ending with U+009F", [](Presentation& p) { p.ui.title = "Capture\xC2\x9F"; }, "invalid UI label"},
        {"prompt naming no action",
         [](Presentation& p) { p.ui.elements[2] = HudElement{hud::ActionPrompt{"nope", "P", {}}}; },
         "invalid custom HUD primitive"},
        {"text element of 97 bytes",
         [](Presentation& p) { p.ui.elements[0] = HudElement{hud::Text{std::string(97, 't')}}; },
         "invalid custom HUD primitive"},
        {"air label of 17 bytes",
         [](Presentation& p) { p.ui.elements[4] = HudElement{hud::Air{std::string(17, 'a')}}; },
         "invalid custom HUD primitive"},
    };
    for (const auto& c : cases) {
        // Rebuilt for each row, so changes never add up and rows can be reordered, added or
        // removed freely.
        Presentation p = rich_presentation();
        c.change(p);
        // The row's name is printed on a mismatch, as the line number is the same for the whole
        // table. The check does not stop the loop, so one run reports all the failing rows.
        EXPECT_EQ(message_of(p), c.message) << c.what;
    }
}

// Lists field numbers a player counter may show. The table above covers the other side with 0 and
// 3, both refused.
TEST(PresentationValidation, CounterFieldsAccepted) {
    for (std::uint8_t field : {2, 6, 7, 8, 9, 16, 17, 56}) {
        // Starting from the default presentation leaves the counter as the one part filled in, so
        // a refusal can come from nothing else.
        Presentation p;
        p.ui.elements = {HudElement{hud::PlayerCounter{"X", field}}};
        // The cast matters because a std::uint8_t streams as a character: 56 would be printed as
        // "8", and small values as control characters.
        EXPECT_EQ(message_of(p), "ok") << int(field);
    }
}

// Calls the burst validator directly, without an event or terrain list around it, so neither the
// burst budget nor the anchor rule can interfere.
TEST(PresentationValidation, BurstBoundsAtBothEdges) {
    // A flag is enough here in place of a message, because refused bursts share one message,
    // checked in the loop.
    struct BurstCase {
        const char* what;
        std::function<void(Burst&)> change;
        bool ok;
    };
    // Limits are inclusive: a count of 96 passes and 97 fails, a lift of -4 passes and -4.01
    // fails. For size both ends count, with 0.01 as the smallest and 1.2 as the largest, and the
    // two may be equal but not reversed. Offset and velocity are checked per component, so a
    // single value such as 2.01 is enough to refuse the burst.
    const std::vector<BurstCase> cases = {
        {"count 1", [](Burst& b) { b.count = 1; }, true},
        {"count 96", [](Burst& b) { b.count = 96; }, true},
        {"count 97", [](Burst& b) { b.count = 97; }, false},
        {"lifetime 50", [](Burst& b) { b.lifetime_ms = 50; }, true},
        {"lifetime 49", [](Burst& b) { b.lifetime_ms = 49; }, false},
        {"lifetime 6001", [](Burst& b) { b.lifetime_ms = 6001; }, false},
        {"size equal", [](Burst& b) { b.size = {0.5f, 0.5f}; }, true},
        {"size 0.01..1.2", [](Burst& b) { b.size = {0.01f, 1.2f}; }, true},
        {"size 1.21", [](Burst& b) { b.size = {0.5f, 1.21f}; }, false},
        {"lift -4", [](Burst& b) { b.lift = -4; }, true},
        {"lift -4.01", [](Burst& b) { b.lift = -4.01f; }, false},
        {"gravity 30", [](Burst& b) { b.gravity = 30; }, true},
        {"gravity 30.01", [](Burst& b) { b.gravity = 30.01f; }, false},
        {"speed 16", [](Burst& b) { b.speed = 16; }, true},
        {"speed 16.01", [](Burst& b) { b.speed = 16.01f; }, false},
        {"size below 0.01", [](Burst& b) { b.size = {0.0099f, 0.5f}; }, false},
        {"size both 0.01", [](Burst& b) { b.size = {0.01f, 0.01f}; }, true},
        {"bounce 0.6", [](Burst& b) { b.bounce = 0.6f; }, true},
        {"bounce 0.61", [](Burst& b) { b.bounce = 0.61f; }, false},
        {"speed NaN", [](Burst& b) { b.speed = kNaN; }, false},
        {"offset -2", [](Burst& b) { b.offset = {-2, 2, 0}; }, true},
        {"offset 2.01", [](Burst& b) { b.offset = {0, 2.01f, 0}; }, false},
        {"velocity 16.5", [](Burst& b) { b.velocity = {16.5f, 0, 0}; }, false},
        {"model with a capital", [](Burst& b) { b.model = "Spark"; }, false},
    };
    for (const auto& c : cases) {
        // A new valid burst per row keeps the tested field as the one difference from a burst that
        // passes.
        Burst b = valid_burst();
        c.change(b);
        const auto r = validate_burst(b);
        EXPECT_EQ(r.ok(), c.ok) << c.what;
        // The message is read just on refusal, since a successful result carries no error. A wrong
        // outcome has already been reported by the check above.
        if (!r.ok()) {
            EXPECT_EQ(r.error().message(), "invalid bounded particle burst");
        }
    }
}

TEST(PresentationValidation, TextRules) {
    // The limit itself is allowed, so three bytes fit into 3, and an empty text is fine even with
    // a limit of 0.
    EXPECT_TRUE(is_bounded_text("", 0));
    EXPECT_TRUE(is_bounded_text("abc", 3));
    EXPECT_FALSE(is_bounded_text("abcd", 3));
    // Exactly three bytes long, so the length is within the limit and the tab must be the cause of
    // the refusal.
    EXPECT_FALSE(is_bounded_text("a\tb", 3));
    // Spaces inside the text are allowed; the rule concerns its two ends. Empty text does not
    // count as trimmed, so this check also serves to demand that something is there.
    EXPECT_TRUE(is_trimmed_text("a b"));
    EXPECT_FALSE(is_trimmed_text(""));
    EXPECT_FALSE(is_trimmed_text("a\xE3\x80\x80"));  // ideographic space at the end
    // The literal is split on purpose: a hex escape takes as many hex digits as follow, so "\xA8a"
    // would be read as one oversized escape instead of the byte A8 and the letter a. The bytes
    // encode U+2028, the line separator, here at the start of the text.
    EXPECT_FALSE(is_trimmed_text("\xE2\x80\xA8" "a"));
}

}  // namespace
}  // namespace tovek::defs::presentation_validation_test
