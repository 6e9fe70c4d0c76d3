#include "defs/json/presentation_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "defs/canonical.hpp"
#include "../presentation_fixtures.hpp"

namespace tovek::defs::presentation_json_test {
namespace {

// A row passes only on an exact match, so the wording of a message and its column are both fixed
// here.
struct Case {
    std::string text;    // put on line 2 of a presentation, see below
    std::string result;  // the part of the canonical text written back, or the error
};

// Folds success and failure into one string, so a row can expect either. If the wrong one happens,
// the failed comparison shows the message or the text that came instead.
std::string outcome(std::string_view text) {
    auto r = read_presentation_json(text);
    return r.ok() ? canonical_json_text(*r) : r.error().to_string();
}

// Has neither a closing brace nor a trailing comma; the helpers below add them. Its 87 characters
// count towards the columns expected in many messages.
constexpr std::string_view kUiHead =
    R"({"title":"t","score_label":"s","rounds_label":"r","death_label":"d","respawn_label":"p")";
// These five are written as null when unset. control_points is not among them because the writer
// leaves it out instead. The text is 80 characters long.
constexpr std::string_view kUiNulls = R"("death_view":null,"markers":null,"selection":null,"scoreboard":null,"phase":null)";

// A presentation whose `ui` stands alone on line 2, so that positions in
// the messages count from the start of the Ui.
std::string with_ui(std::string_view ui) {
    // To the reader the newline is mere whitespace, but it restarts the column count, so the first
    // character of `ui` is column 1.
    return std::string(R"({"actions":[],"events":[],"channels":[],"ui":)") + "\n" + std::string(ui) + "}";
}
// The canonical text of a presentation holding only this `ui` text.
std::string written_ui(std::string_view ui) {
    // The same document without the newline, as the writer puts no whitespace between values.
    return std::string(R"({"actions":[],"events":[],"channels":[],"ui":)") + std::string(ui) + "}";
}
// A Ui holding `key_values` after the labels and the default nulls.
std::string ui_with(std::string_view key_values) {
    return std::string(kUiHead) + "," + std::string(kUiNulls) + "," + std::string(key_values) + "}";
}
// A Ui with one of the nullable values given and no elements.
std::string ui_replacing(std::string_view key, std::string_view value) {
    std::string ui = ui_with(R"("elements":[])");
    // `key` must be one of the five in kUiNulls: for another, find() gives npos and replace()
    // throws std::out_of_range. `value` goes in as raw JSON, so a string has to bring its own
    // quotes.
    const std::string from = "\"" + std::string(key) + "\":null";
    ui.replace(ui.find(from), from.size(), "\"" + std::string(key) + "\":" + std::string(value));
    return ui;
}
// The list's first element starts at column 182: before it stand 87 characters of head, 80 of
// nulls, two commas and 12 for the key with its colon and bracket.
std::string elements(std::string_view list) { return ui_with(std::string(R"("elements":[)") + std::string(list) + "]"); }

// A presentation whose only event stands alone on line 2.
std::string with_event(std::string_view event) {
    // The events come after `ui` here, though the writer puts them before `channels`, so these
    // cases also need a reader that takes keys in any order.
    return std::string(R"({"actions":[],"channels":[],"ui":)") + ui_with(R"("elements":[])") + R"(,"events":[)" +
           "\n" + std::string(event) + "]}";
}
std::string written_event(std::string_view event) {
    return std::string(R"({"actions":[],"events":[)") + std::string(event) + R"(],"channels":[],"ui":)" +
           ui_with(R"("elements":[])") + "}";
}

// A presentation whose command list stands alone on line 2.
std::string with_commands(std::string_view commands) {
    // Here too the input order differs from the written one: commands follow `ui` in the input and
    // precede it in the canonical text.
    return std::string(R"({"actions":[],"events":[],"channels":[],"ui":)") + ui_with(R"("elements":[])") +
           R"(,"commands":)" + "\n" + std::string(commands) + "}";
}
std::string written_commands(std::string_view commands) {
    return std::string(R"({"actions":[],"events":[],"channels":[],"commands":)") + std::string(commands) +
           R"(,"ui":)" + ui_with(R"("elements":[])") + "}";
}

TEST(PresentationJson, RichPresentationRoundTrip) {
    const Presentation rich = testing::rich_presentation();
    const std::string text = canonical_json_text(rich);
    auto r = read_presentation_json(text);
    // Stops the test before *r is used, as there is no value to look at after a failed read.
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(*r, rich);
    EXPECT_EQ(canonical_json_text(*r), text);
}

// Each record read alone gives the value the presentation holds, and a
// document with more than the one value is refused.
template <class T, class Reader>
void expect_alone(const T& value, Reader read, const char* name) {
    const std::string text = canonical_json_text(value);
    auto r = read(text);
    // An ASSERT leaves only the function it stands in, so after a failed read the calling test
    // still goes on to the next record.
    ASSERT_TRUE(r.ok()) << name << ": " << r.error().to_string();
    EXPECT_EQ(*r, value) << name;
    // The space alone would be harmless; the second value after it is what must be refused, which
    // shows that the reader looks beyond the end of its record.
    EXPECT_FALSE(read(text + " 1").ok()) << name;
    // Records may also be spelled as arrays of their fields, so [] is a record with nothing in it.
    // It is refused because something is required, so a record whose fields could all be left off
    // would not fit this helper.
    EXPECT_FALSE(read("[]").ok()) << name;
}

TEST(PresentationJson, RecordsReadAlone) {
    const Presentation rich = testing::rich_presentation();
    // The calls below dereference these optionals, so each must be set. The check also fails
    // loudly if the fixture ever loses one of the parts.
    ASSERT_TRUE(rich.ui.death_view && rich.ui.markers && rich.ui.control_points && rich.ui.selection &&
                rich.ui.scoreboard && rich.ui.phase && rich.palette && rich.terrain_effects);
    // front() on an empty list is undefined, hence the checks on both lists before it is used.
    ASSERT_FALSE(rich.ui.elements.empty());
    ASSERT_FALSE(rich.terrain_effects->remove.empty());
    expect_alone(rich.ui.elements.front(), read_hud_element_json, "hud element");
    expect_alone(*rich.ui.selection, read_selection_ui_json, "selection");
    expect_alone(*rich.ui.scoreboard, read_scoreboard_ui_json, "scoreboard");
    expect_alone(*rich.ui.control_points, read_control_point_ui_json, "control point");
    expect_alone(*rich.ui.phase, read_phase_ui_json, "phase");
    expect_alone(*rich.ui.death_view, read_death_view_json, "death view");
    expect_alone(*rich.ui.markers, read_marker_ui_json, "markers");
    expect_alone(*rich.palette, read_palette_json, "palette");
    expect_alone(rich.terrain_effects->remove.front(), read_burst_json, "burst");
    expect_alone(*rich.terrain_effects, read_terrain_effects_json, "terrain effects");
}

TEST(PresentationJson, EmptyPresentationRoundTrip) {
    const std::string text = canonical_json_text(Presentation{});
    // One comparison covers both steps: outcome() can return the same text only if the read
    // succeeded and the writer repeated it.
    EXPECT_EQ(outcome(text), text);
}

// A length error in the array form names the first required place that is missing, counted from
// zero. Five labels fill places 0 to 4, death_view at 5 may be absent and markers at 6 may not, so
// the message says length 6.
TEST(PresentationJson, UiAndHudElements) {
    // Elements start at column 182, so the 12 characters of the one without `kind` end at 193,
    // where the error is placed. A bad value is reported at its closing quote: `meter` ends 15
    // characters in, at 196. The unknown `label` comes out later, at 209 on the list's closing
    // bracket, although its element ends at 208. 65536 is one more than 16 bits hold and ends at
    // 121: 88 for head and comma, 13 for the key with its colon, 20 within the object.
    const Case cases[] = {
        // control_points null is left out on writing, selection null stays.
        {ui_with(R"("control_points":null,"elements":[])"), written_ui(ui_with(R"("elements":[])"))},
        // kind after the other keys is written first; an absent `when` reads "always".
        {elements(R"({"text":"go","action":"a","kind":"action_prompt"})"),
         written_ui(elements(R"({"kind":"action_prompt","action":"a","text":"go","when":"always"})"))},
        {elements(R"(["player_counter","n",3])"),
         written_ui(elements(R"({"kind":"player_counter","label":"n","field":3})"))},
        {elements(R"({"text":"x"})"), "missing field `kind` at line 2 column 193"},
        {elements(R"({"kind":"meter"})"),
         "unknown variant `meter`, expected one of `text`, `player_counter`, `action_prompt`, `loadout`, `air` "
         "at line 2 column 196"},
        {elements(R"({"kind":"text","kind":"text"})"), "duplicate field `kind` at line 2 column 202"},
        {elements(R"({"kind":"text","label":"x"})"), "unknown field `label`, expected `text` at line 2 column 209"},
        {elements(R"("text")"), "invalid type: string \"text\", expected internally tagged enum HudElement at line 2 column 187"},
        {elements(R"({"kind":"action_prompt","action":"a","text":"t","when":"dead"})"),
         written_ui(elements(R"({"kind":"action_prompt","action":"a","text":"t","when":"dead"})"))},
        // Five labels: death_view takes none, markers cannot be left off.
        {R"(["t","s","r","d","p"])", "invalid length 6, expected struct Ui with 12 elements at line 2 column 21"},
        {ui_replacing("death_view", R"({"duration_ms":65536,"eye_height":1,"pitch":0,"roll":0})"), "invalid value: integer `65536`, expected u16 at line 2 column 121"},
    };
    // EXPECT lets the remaining rows run after a bad one, and the row's text tells which one it
    // was.
    for (const auto& c : cases) EXPECT_EQ(outcome(with_ui(c.text)), c.result) << c.text;
}

TEST(PresentationJson, MarkersAndSelection) {
    // The second half of a markers object, with its closing brace. Its floats are already in
    // canonical form, so the same text serves as input and as expected output.
    const std::string marker_tail =
        R"("labels":["a","b","c"],"free_height":1.5,"attached_offset":[0.0,1.0,0.0],"crouched_attached_offset":[0.0,0.5,0.0]})";
    // A false black_key is dropped on writing, while a true one is moved to the front. selection
    // does the opposite with its defaults: an empty weapon_choices and a false on_join are written
    // out even if the input had neither. The two labels are refused at their closing bracket,
    // column 166, because that array has a fixed length of three.
    const Case cases[] = {
        {ui_replacing("markers", R"({"black_key":false,"model":null,"anchor_model":null,)" + marker_tail), written_ui(ui_replacing("markers", R"({"model":null,"anchor_model":null,)" + marker_tail))},
        {ui_replacing("markers", R"({"model":"m","black_key":true,"anchor_model":"n",)" + marker_tail), written_ui(ui_replacing("markers", R"({"black_key":true,"model":"m","anchor_model":"n",)" + marker_tail))},
        {ui_replacing("markers", R"({"model":"m","anchor_model":"n","labels":["a","b"]})"), "invalid length 2, expected an array of length 3 at line 2 column 166"},
        {ui_replacing("selection", R"({"team_title":"a","weapon_title":"b"})"), written_ui(ui_replacing("selection", R"({"team_title":"a","weapon_title":"b","weapon_choices":[],"on_join":false})"))},
        {ui_replacing("selection", R"({"team_title":"a","weapon_title":"b","weapon_choices":["melee","laser"]})"), "unknown variant `laser`, expected one of `hitscan`, `ballistic`, `melee`, `build`, `projectile`, `utility` "
         "at line 2 column 203"},
        {ui_replacing("scoreboard", R"({"kills":"k","deaths":"d","rounds":true})"), written_ui(ui_replacing("scoreboard", R"({"kills":"k","deaths":"d","rounds":true})"))},
        {ui_replacing("phase", R"(["a","b"])"), "invalid length 2, expected struct PhaseUi with 3 elements at line 2 column 173"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(with_ui(c.text)), c.result) << c.text;
}

// Fields left off take defaults, and the writer then spells some of them out (sound_kind, notice,
// local, camera_kick, flash_ms) and omits others, such as weapons and water_min_depth. A
// water_min_depth of -0.0 is omitted as well, since it equals zero.
TEST(PresentationJson, Events) {
    // An enum without data may be a string or an object holding null, so {"gunfire":null} is read
    // and written back as "gunfire". An array is refused at its opening bracket, column 32 for
    // `weapons`. In the array form ["e","t",null] fills places 0 to 2, places 3 to 9 have defaults
    // and `spatial` at 10 has none, hence length 10. Whole numbers given for float fields come
    // back with a decimal part, so 1 becomes 1.0, while counts and times stay integers.
    const Case cases[] = {
        {R"({"id":"e","text":"t","spatial":false,"audience":"all","feed":"none"})",
         written_event(
             R"({"id":"e","text":"t","sound":null,"sound_kind":"other","spatial":false,"audience":"all","feed":"none","notice":null,"local":null,"camera_kick":0.0,"flash_ms":0})")},
        {R"({"id":"e","text":"t","sound":null,"water_min_depth":-0.0,"sound_kind":{"gunfire":null},"spatial":false,"audience":"all","feed":"none","notice":null,"local":null,"camera_kick":0.0,"flash_ms":0})",
         written_event(R"({"id":"e","text":"t","sound":null,"sound_kind":"gunfire","spatial":false,"audience":"all","feed":"none","notice":null,"local":null,"camera_kick":0.0,"flash_ms":0})")},
        {R"({"id":"e","text":"t","sound":null,"water_min_depth":0.5,"weapons":"firearm","spatial":false,"audience":"all","feed":"none"})",
         written_event(R"({"id":"e","text":"t","sound":null,"weapons":"firearm","water_min_depth":0.5,"sound_kind":"other","spatial":false,"audience":"all","feed":"none","notice":null,"local":null,"camera_kick":0.0,"flash_ms":0})")},
        {R"({"id":"e","text":"t","weapons":["firearm"],"spatial":false,"audience":"all","feed":"none"})", "expected value at line 2 column 32"},
        {R"(["e","t",null])", "invalid length 10, expected struct EventDef with 18 elements at line 2 column 14"},
        {R"({"id":"e","text":"t","spatial":false,"audience":"all","feed":"none","sound_kind":"loud"})", "unknown variant `loud`, expected one of `other`, `movement`, `gunfire`, `impact`, `bounce`, `explosion`, "
         "`near_pass` at line 2 column 87"},
        {R"({"id":"e","text":"t","spatial":false,"audience":"all","feed":"none","local":"jump"})", "unknown variant `jump`, expected one of `fire`, `secondary`, `prime`, `reload`, `reload_cancel`, `empty`, "
         "`equip`, `chat`, `confirm`, `cancel` at line 2 column 82"},
        {R"({"id":"e","text":"t","spatial":false,"audience":"all","feed":"none","marker_notice":"lost"})", "unknown variant `lost`, expected one of `taken`, `dropped`, `returned`, `captured`, `reset` at line 2 column 90"},
        {R"({"id":"e","text":"t","spatial":false,"audience":"everyone","feed":"none"})", "unknown variant `everyone`, expected one of `all`, `actor`, `target`, `team` at line 2 column 58"},
        {R"({"id":"e","text":"t","spatial":false,"audience":"all","feed":"none","extra":1})", "unknown field `extra`, expected one of `id`, `text`, `sound`, `weapons`, `water_variant`, `water_min_depth`, "
         "`ground_variants`, `impact_variants`, `sound_kind`, `marker_notice`, `spatial`, `audience`, `feed`, `notice`, "
         "`local`, `camera_kick`, `flash_ms`, `particles` at line 2 column 75"},
        {R"({"id":"e","text":"t","spatial":false,"audience":"all","feed":"none","particles":[{"model":"m","count":1,"lifetime_ms":2,"size":[1,1],"speed":0,"lift":0,"gravity":0,"drag":0,"bounce":0,"spread":0,"offset":[0,0,0],"velocity":[0,0,0],"voxel_color":false,"settle":true}]})",
         written_event(R"({"id":"e","text":"t","sound":null,"sound_kind":"other","spatial":false,"audience":"all","feed":"none","notice":null,"local":null,"camera_kick":0.0,"flash_ms":0,"particles":[{"model":"m","anchor":"event","count":1,"lifetime_ms":2,"size":[1.0,1.0],"speed":0.0,"lift":0.0,"gravity":0.0,"drag":0.0,"bounce":0.0,"spread":0.0,"offset":[0.0,0.0,0.0],"velocity":[0.0,0.0,0.0],"voxel_color":false,"settle":true}]})")},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(with_event(c.text)), c.result) << c.text;
}

TEST(PresentationJson, CommandsAndTopLevel) {
    const Case cases[] = {
        {R"({"actions":[],"signals":[],"events":[],"channels":[],"commands":[],"ui":)" + ui_with(R"("elements":[])") + "}",
         written_ui(ui_with(R"("elements":[])"))},
        {R"({"actions":[],"events":[],"channels":[],"commands":[{"name":"c","description":"d","arguments":[{"name":"a"}]},{"name":"k","description":"d","help":["h"]}],"ui":)" +
             ui_with(R"("elements":[])") + "}",
         R"({"actions":[],"events":[],"channels":[],"commands":[{"name":"c","description":"d","arguments":[{"name":"a","kind":"text","optional":false,"rest":false}]},{"name":"k","description":"d","help":["h"],"arguments":[]}],"ui":)" + ui_with(R"("elements":[])") + "}"},
        {R"({"actions":[],"events":[],"channels":[],"commands":[{"name":"c","description":"d","arguments":[{"name":"a","kind":"profile"}]}],"ui":)" +
             ui_with(R"("elements":[])") + "}",
         "unknown variant `profile`, expected one of `text`, `player`, `weather_profile`, `tornado_profile`, "
         "`coastal_profile` at line 1 column 123"},
        {R"({"actions":[],"events":[],"channels":[],"ui":)" + ui_with(R"("elements":[])") + R"(,"nope":1})", "unknown field `nope`, expected one of `actions`, `signals`, `events`, `channels`, `commands`, `ui`, "
         "`player_black_key`, `palette`, `terrain_effects` at line 1 column 235"},
        {R"({"events":[],"channels":[],"ui":)" + ui_with(R"("elements":[])") + "}", "missing field `actions` at line 1 column 216"},
        {"[[],[],[],[],[]," + ui_with(R"("elements":[])") + "]", written_ui(ui_with(R"("elements":[])"))},
        {"[[],[],[],[],[]]", "invalid length 5, expected struct Presentation with 9 elements at line 1 column 16"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

TEST(PresentationJson, ChatCommandAndArgumentForms) {
    // Commands need a name and a description; everything else may be left
    // off, in the object form and at the end of the array form alike.
    const std::string say = R"({"name":"say","description":"Talk","arguments":[]})";
    // An argument given only by name, with its defaults filled in, as the writer spells it.
    const std::string who = R"({"name":"who","kind":"text","optional":false,"rest":false})";
    const struct {
        std::string commands;
        std::string result;  // canonical commands, or the error and the text it stands just after
        // Empty for rows that succeed, so those can leave it off. For the others it is the stretch
        // of input whose last character is the reported column, which spares counting columns by
        // hand.
        std::string closes = {};
    } cases[] = {
        {R"([{"name":"say","description":"Talk"}])", "[" + say + "]"},
        {R"([["say","Talk"]])", "[" + say + "]"},
        {R"([["say","Talk",null,[],[{"name":"who"}]]])", R"([{"name":"say","description":"Talk","arguments":[)" + who + "]}]"},
        {R"([{"name":"say","description":"Talk","arguments":[["who"]]}])", R"([{"name":"say","description":"Talk","arguments":[)" + who + "]}]"},
        {R"([{"name":"say","description":"Talk","arguments":[{"name":"who","kind":{"player":null}}]}])",
         R"([{"name":"say","description":"Talk","arguments":[{"name":"who","kind":"player","optional":false,"rest":false}]}])"},
        {R"([["say"]])", "invalid length 1, expected struct ChatCommand with 5 elements", R"(["say"])"},
        {R"([[]])", "invalid length 0, expected struct ChatCommand with 5 elements", "[[]"},
        {R"([{"description":"Talk"}])", "missing field `name`", R"("Talk"})"},
        {R"([{"name":"say"}])", "missing field `description`", R"("say"})"},
        {R"([{"name":"say","description":"Talk","syntax":null,"syntax":"x"}])", "duplicate field `syntax`", R"(null,"syntax")"},
        {R"([{"name":"say","description":"Talk","help":null}])", "invalid type: null, expected a sequence", R"("help":null)"},
        {R"([{"name":"say","Help":[]}])",
         "unknown field `Help`, expected one of `name`, `description`, `syntax`, `help`, `arguments`", R"("Help")"},
        {R"([["say","Talk",null,[],[],1]])", "trailing characters", R"([],[],1)"},
        {R"([{"name":"say","description":"Talk","arguments":[[]]}])",
         "invalid length 0, expected struct ChatArgument with 6 elements", R"("arguments":[[])"},
        {R"([{"name":"say","description":"Talk","arguments":[{"name":"who","kind":null}]}])", "expected value",
         R"("kind":n)"},
        {R"([{"name":"say","description":"Talk","arguments":[{"name":"who","optional":null}]}])",
         "invalid type: null, expected a boolean", R"("optional":null)"},
        {R"([{"name":"say","description":"Talk","arguments":[{"name":"who","after":null,"after":"x"}]}])",
         "duplicate field `after`", R"(null,"after")"},
        // The first faulty element decides, at the end of that element.
        {R"([{"name":"say","description":"Talk","arguments":[{"name":"who"},{"kind":"player"}]}])",
         "missing field `name`", R"({"kind":"player"})"},
    };
    for (const auto& c : cases) {
        const std::string text = with_commands(c.commands);
        std::string expected = written_commands(c.result);
        if (!c.closes.empty()) {
            // find() takes the first match, so `closes` needs enough context to be unique up to
            // the right place: "[[]" rather than "[]", for example.
            const std::size_t at = c.commands.find(c.closes);
            // A `closes` that does not occur in the input would give a meaningless column, so the
            // test stops there.
            ASSERT_NE(at, std::string::npos) << c.closes;
            // The zero-based start plus the length is the one-based column of the last character:
            // in [["say"]] the text ["say"] starts at 1 and has 7 characters, so the error stands
            // at column 8. The newline in with_commands() makes this hold without an offset.
            expected = c.result + " at line 2 column " + std::to_string(at + c.closes.size());
        }
        EXPECT_EQ(outcome(text), expected) << c.commands;
    }
}

}  // namespace
}  // namespace tovek::defs::presentation_json_test
