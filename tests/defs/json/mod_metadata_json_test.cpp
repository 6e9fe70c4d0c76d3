// Server-mod metadata, client-mod metadata and the bounded entry points:
// reading rules, refusals with their positions, canonical rewriting.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "defs/client_declaration.hpp"
#include "defs/events.hpp"
#include "defs/json/bounded_json.hpp"
#include "defs/json/client_metadata_json.hpp"
#include "defs/json/declaration_json.hpp"
#include "defs/json/mod_metadata_json.hpp"
#include "defs/json/presentation_json.hpp"
#include "defs/json/roles_json.hpp"
#include "defs/presentation.hpp"
#include "platform/json/kit/forms.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs::mod_metadata_json_test {
namespace {

// Gives the error with its line and column. A successful read gives `(read)`, so a table can
// expect success and refusal in the same column.
template <class R>
std::string error_of(const R& r) {
    return r.ok() ? std::string("(read)") : r.error().to_string();
}
// The counterpart for the bounded entry points, whose errors offer text(). Budget refusals there
// have no position, while errors passed on from the reader keep theirs.
template <class R>
std::string text_of(const R& r) {
    return r.ok() ? std::string("(read)") : r.error().text();
}

// This is a key with its value, not a whole object, so it can be pasted among other members. The
// array form in Refusals cuts off the seven characters of `"info":` to get the bare value.
const std::string kInfo =
    R"("info":{"name":"arena","title":"Arena","description":"","authors":[],"license":null,"origins":[]})";
const std::string kZeroMap = R"({"objective_anchor_per_team":0,"spawn_region_per_team":0,"destructible_world":false})";
// The canonical text of a presentation with nothing in it. Tests replace pieces of it by exact
// match, so its spelling and key order must stay in step with the strings they search for.
const std::string kEmptyPresentation =
    R"({"actions":[],"events":[],"channels":[],"ui":{"title":"","score_label":"","rounds_label":"","death_label":"",)"
    R"("respawn_label":"","death_view":null,"markers":null,"selection":null,"scoreboard":null,"phase":null,"elements":[]}})";

// Every key that may be left out, left out.
std::string minimal_mod() {
    // The lists that stay here as `[]`, such as `provides` and `roles`, are part of the canonical
    // text even when empty, unlike `conflicts` and `features`, which the writer drops.
    return "{" + kInfo +
           R"(,"version":4,"id":"example.arena/1","abi":27,"provides":[],"requires":[],"constraints":[],)"
           R"("hooks":["init"],"roles":[],"config":[],"map":)" +
           kZeroMap + "}";
}

// Every key, every nested record and both forms of an optional role field.
std::string maximal_mod() {
    const std::string a(64, 'a');
    const std::string b(64, 'b');
    // A feature spells out its empty `conflicts` and empty presentation, while the root leaves
    // both out when empty. The byte-for-byte test holds the writer to this difference.
    const std::string feature = R"({"id":"flags","provides":[{"id":"game.markers","exclusive":true}],"requires":[],)"
                                R"("conflicts":[],"constraints":[],"hooks":["tick"],"roles":[],"map":)" +
                                kZeroMap + R"(,"presentation":)" + kEmptyPresentation + "}";
    std::string presentation = kEmptyPresentation;
    // 12 is the length of `"actions":[]`. The change is made to a copy, so the feature above keeps
    // the empty presentation and the root gets one with an action.
    presentation.replace(presentation.find(R"("actions":[])"), 12, R"("actions":[{"id":"act","label":"Act"}])");
    // The members stand in the writer's order, with asset roles sorted by name. A new key has to
    // go in at its canonical place or the rewrite will not match.
    return R"({"checkpoint":"private","map_data":[{"id":"arena.layout/1","features":["flags"],)"
           R"("schema":{"type":"object","fields":{"spots":{"type":"integer","min":0,"max":9}}},"defaults":{"spots":3}}],)"
           R"("assets":{"arena.flag.model":{"hash":"sha256:)" +
           a + R"(","kind":"model","bytes":12},"arena.horn.audio":{"hash":"sha256:)" + b +
           R"(","kind":"audio","bytes":34}},)" + kInfo +
           R"(,"version":4,"id":"example.arena/1","abi":27,"client_contract":"example.hud/2",)"
           R"("required_commands":[1,55],"clock_labels":["Respawn"],"provides":[],"requires":["base.rules"],)"
           R"("conflicts":["other.arena"],"features":[)" +
           feature +
           R"(],"constraints":[{"system":"game.teams","min":1,"max":1}],"hooks":["init","save_match","load_match"],)"
           R"("roles":[{"role":"game.weapon.{id}.model","kind":"model","system":"game.weapons","weapons":"melee"},)"
           R"({"role":"arena.flag","kind":"model","system":null}],)"
           R"("config":[{"name":"speed","schema":{"type":"float","default":1.5,"min":0.0,"max":10.0}}],)"
           R"("map":{"objective_anchor_per_team":2,"spawn_region_per_team":1,"destructible_world":true},)"
           R"("presentation":)" +
           presentation + "}";
}

// Acts on the first occurrence only, so `from` must be long enough to hit the intended place; a
// search that finds nothing is recorded as a failure.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ModMetadataJson, FixturesRewriteByteForByte) {
    for (const std::string& text : {minimal_mod(), maximal_mod()}) {
        const auto m = deserialize_mod_metadata_json(text);
        ASSERT_TRUE(m.ok()) << error_of(m);
        // Being equal to the input also shows that nothing was dropped or added on the way through
        // the record.
        EXPECT_EQ(mod_metadata_json_text(*m), text);
    }
    const auto full = deserialize_mod_metadata_json(maximal_mod());
    ASSERT_TRUE(full.ok());
    // These look into the record itself, since a matching rewrite would not show a value held in
    // the wrong field.
    EXPECT_EQ(full->checkpoint, CheckpointMode::Private);
    EXPECT_EQ(full->hooks, (std::vector<Hook>{Hook::Init, Hook::SaveMatch, Hook::LoadMatch}));
    EXPECT_EQ(full->assets.at("arena.horn.audio").bytes, 34u);
    EXPECT_EQ(full->features.at(0).provides.at(0).id, "game.markers");
    EXPECT_EQ(full->roles.at(0).weapons, WeaponClass::Melee);
    // A null `system` reads as no value, and the writer still puts the null back.
    EXPECT_FALSE(full->roles.at(1).system.has_value());
    // Absent optional keys take their empty values.
    const auto least = deserialize_mod_metadata_json(minimal_mod());
    ASSERT_TRUE(least.ok());
    EXPECT_FALSE(least->checkpoint || least->client_contract);
    EXPECT_TRUE(least->map_data.empty() && least->assets.empty() && least->features.empty());
    EXPECT_TRUE(least->presentation.is_empty());
}

// Each text reads, but is not the canonical form of what it reads to.
TEST(ModMetadataJson, NoncanonicalFormsReadAndRewriteDifferently) {
    const std::string mod = minimal_mod();
    const std::string full = maximal_mod();
    // In turn: white space, a trailing newline, key order, empty members the writer leaves out,
    // and an explicit null for an absent contract. Next come a role without `system`, which the
    // writer gives as null, and one with a null `weapons`, which it omits. Renaming
    // `arena.flag.model` to `arena.zz.model` puts it after `arena.horn.audio` in sorted order, so
    // the entries swap on rewriting. Last, an integer stands where the writer gives 0.0.
    const std::vector<std::string> texts = {
        replaced(mod, R"("version":4)", R"("version": 4)"),
        mod + "\n",
        replaced(mod, R"("version":4,"id":"example.arena/1")", R"("id":"example.arena/1","version":4)"),
        replaced(mod, R"("provides":[])", R"("provides":[],"conflicts":[])"),
        replaced(mod, R"("provides":[])", R"("provides":[],"features":[])"),
        replaced(mod, R"(,"map":)", R"(,"presentation":)" + kEmptyPresentation + R"(,"map":)"),
        replaced(mod, R"("abi":27)", R"("abi":27,"client_contract":null)"),
        replaced(full, R"(,"system":null})", "}"),
        replaced(full, R"("system":null})", R"("system":null,"weapons":null})"),
        replaced(full, "arena.flag.model", "arena.zz.model"),
        replaced(full, R"("min":0.0)", R"("min":0)"),
    };
    for (const std::string& text : texts) {
        const auto m = deserialize_mod_metadata_json(text);
        // Reading must succeed first: a refusal would show nothing about canonical form.
        ASSERT_TRUE(m.ok()) << text << ": " << error_of(m);
        EXPECT_NE(mod_metadata_json_text(*m), text) << text;
    }
}

// " at line 1 column N", N the column of the last byte of `token` in `text`:
// errors point at the last byte read, which is the end of an offending
// scalar or key, or the byte before a container of the wrong kind.
std::string at_end_of(const std::string& text, std::string_view token) {
    // find() counts from 0 and columns from 1, so index plus length is the column of the token's
    // last byte. This holds for text on a single line. The first match is used, so tokens that
    // could occur earlier carry some of the text before them.
    const auto i = text.find(token);
    EXPECT_NE(i, std::string::npos) << token;
    return " at line 1 column " + std::to_string(i + token.size());
}

// A server mod's metadata counts the elements a short array form of a
// presentation record holds; the session manifest reads the same records
// counting the missing key's position (7 and 8 for this Ui, 3 and 10 for
// this event).
TEST(ModMetadataJson, ShortPresentationArraysCountTheElementsHeld) {
    // Five labels and two nulls, 7 of the 12 places.
    const std::string seven_labels = R"(["t","s","r","d","p",null,null])";
    const std::string short_event = R"(["e","t",null])";
    const struct {
        // Each `from` is looked up in a minimal mod that carries the empty presentation, so each
        // case changes one piece of it. In `[[]]` the outer array holds one element, an empty list
        // of actions, hence length 1.
        std::string from, to, message;
    } cases[] = {
        {R"("ui":{"title":"","score_label":"","rounds_label":"","death_label":"","respawn_label":"","death_view":null,)"
         R"("markers":null,"selection":null,"scoreboard":null,"phase":null,"elements":[]})",
         R"("ui":)" + seven_labels, "invalid length 7, expected struct Ui with 12 elements"},
        {R"("events":[])", R"("events":[)" + short_event + "]",
         "invalid length 3, expected struct EventDef with 18 elements"},
        {R"("events":[])", R"("events":[{"id":"e","text":"t","spatial":true,"audience":"all","feed":"none",)"
                           R"("particles":[["m"]]}])",
         "invalid length 1, expected struct Burst with 15 elements"},
        {kEmptyPresentation, "[[]]", "invalid length 1, expected struct Presentation with 9 elements"},
    };
    // A prefix test: the message and the start of the position must match, but the column is left
    // open. EXPECT_PRED2 prints both strings when it fails.
    const auto starts = [](const std::string& error, const std::string& message) {
        return error.rfind(message + " at line 1 column ", 0) == 0;
    };
    // The minimal mod has no presentation, so the empty one is put in for the cases to replace.
    const std::string mod = replaced(minimal_mod(), R"(,"map":)", R"(,"presentation":)" + kEmptyPresentation + R"(,"map":)");
    for (const auto& c : cases) {
        const std::string text = replaced(mod, c.from, c.to);
        EXPECT_PRED2(starts, error_of(deserialize_mod_metadata_json(text)), c.message);
        // 1 << 20 bytes is far more than these texts need, so the refusal comes from the reader
        // and not from the budget.
        const auto bounded = read_bounded_mod_metadata(text, 1 << 20);
        ASSERT_FALSE(bounded.ok());
        EXPECT_PRED2(starts, bounded.error().text(), c.message);
    }
    // Read on its own, the same event reports 10, the place of the first missing element that must
    // be there, instead of the 3 it holds. The Ui in this text is short too, but the event comes
    // first and ends the read. The next check empties `events` so that the Ui is reached.
    EXPECT_PRED2(starts,
                 error_of(json::read_document<PresentationForm>(R"({"actions":[],"events":[)" + short_event +
                                                                R"(],"channels":[],"ui":)" + seven_labels + "}")),
                 "invalid length 10, expected struct EventDef with 18 elements");
    EXPECT_PRED2(starts,
                 error_of(json::read_document<PresentationForm>(R"({"actions":[],"events":[],"channels":[],"ui":)" +
                                                                seven_labels + "}")),
                 "invalid length 8, expected struct Ui with 12 elements");
}

// Array forms of a server mod's presentation records that end where only
// defaulted or absent-able fields remain read whole; one element fewer, and
// the first field that must be there counts what the array holds.
TEST(ModMetadataJson, ShortPresentationArraysKeepTheirDefaultedTail) {
    // Fourteen elements and no closing bracket, so one more can be added or the array closed. With
    // one more null it holds 15 of 18, and the last three may be missing; at 14 it is refused,
    // although the missing element would have been a mere null.
    const std::string event14 = R"(["e","t",null,null,null,0,{},{},"other",null,true,"all","none",null)";
    const std::string presentation =
        R"({"actions":[["act","Act"]],"channels":[],"events":[)" + event14 + R"(,null]],"ui":{"title":"",)"
        R"("score_label":"","rounds_label":"","death_label":"","respawn_label":"","elements":[],)"
        R"("selection":["Teams","Weapons"]}})";
    const std::string mod = replaced(minimal_mod(), R"(,"map":)", R"(,"presentation":)" + presentation + R"(,"map":)");
    const auto read = read_bounded_mod_metadata(mod, 1 << 20);
    ASSERT_TRUE(read.ok()) << read.error().text();
    const Presentation& p = read->presentation;
    ASSERT_EQ(p.actions.size(), 1u);
    EXPECT_EQ(p.actions[0], (ActionDef{"act", "Act", std::nullopt}));
    ASSERT_EQ(p.events.size(), 1u);
    // Only three fields are set, so the comparison also shows that the nulls, empty maps and words
    // such as `other` in the array give the default values.
    EventDef event;
    event.id = "e";
    event.text = "t";
    event.spatial = true;
    EXPECT_EQ(p.events[0], event);
    ASSERT_TRUE(p.ui.selection.has_value());
    // The selection array held two of its four elements; these are the two that were left off.
    EXPECT_TRUE(p.ui.selection->weapon_choices.empty());
    EXPECT_FALSE(p.ui.selection->on_join);

    const auto starts = [](const std::string& error, const std::string& message) {
        return error.rfind(message + " at line 1 column ", 0) == 0;
    };
    // Each replacement cuts one array to a single element below the shortest form that reads, and
    // the length reported is the number of elements left in it.
    const struct {
        std::string from, to, message;
    } short_by_one[] = {
        {R"(["act","Act"])", R"(["act"])", "invalid length 1, expected struct ActionDef with 3 elements"},
        {event14 + ",null]", event14 + "]", "invalid length 14, expected struct EventDef with 18 elements"},
        {R"(["Teams","Weapons"])", R"(["Teams"])", "invalid length 1, expected struct SelectionUi with 4 elements"},
    };
    for (const auto& c : short_by_one) {
        const auto refused = read_bounded_mod_metadata(replaced(mod, c.from, c.to), 1 << 20);
        ASSERT_FALSE(refused.ok()) << c.to;
        EXPECT_PRED2(starts, refused.error().text(), c.message);
    }
}

TEST(ModMetadataJson, Refusals) {
    const std::string mod = minimal_mod();
    const std::string hooks = "unknown variant `Tick`, expected one of `init`, `player_join`, `player_leave`, `tick`, "
                              "`spawn_request`, `action`, `damage`, `damage_filter`, `death`, `block_edit`, "
                              "`round_start`, `round_end`, `team_request`, `control`, `chat`, `feedback`, "
                              "`chat_filter`, `loadout_changed`, `resupply`, `bot`, `permission`, "
                              "`permission_result`, `restore`, `save_match`, `load_match`, `validate_match`, "
                              "`target_damage`, `resource_deposit`";
    // All twenty root keys in their declared order, which is also the order of places in the array
    // form. `name` is a key of `info` and is not accepted at the root.
    const std::string unknown = "unknown field `name`, expected one of `checkpoint`, `map_data`, `assets`, `info`, "
                                "`version`, `id`, `abi`, `client_contract`, `required_commands`, `clock_labels`, "
                                "`provides`, `requires`, `conflicts`, `features`, `constraints`, `hooks`, `roles`, "
                                "`config`, `map`, `presentation`";
    const struct {
        std::string insert;  // after "abi":27
        std::string token;   // the error's position is this token's last byte
        // Insertions go in right after `abi`, behind `version` and `id` but ahead of `hooks`. A
        // second `id` is therefore refused as a duplicate, while the inserted `hooks` is the first
        // one met and fails on its value. A null `conflicts` is refused even though the key may be
        // left out.
        std::string message;
    } cases[] = {
        {R"(,"assets":[])", R"("assets":)", "invalid type: sequence, expected a map"},
        {R"(,"checkpoint":"Rebuild")", R"("Rebuild")", "unknown variant `Rebuild`, expected `rebuild` or `private`"},
        {R"(,"checkpoint":1)", R"("checkpoint":1)", "expected value"},
        {R"(,"version":4294967296)", "4294967296", "duplicate field `version`"},
        {R"(,"required_commands":[0,256])", "256", "invalid value: integer `256`, expected u8"},
        {R"(,"hooks":["Tick"])", R"("Tick")", hooks},
        {R"(,"conflicts":null)", R"("conflicts":null)", "invalid type: null, expected a sequence"},
        {R"(,"id":"example.arena/1")", R"(27,"id")", "duplicate field `id`"},
        {R"(,"name":"x")", R"(27,"name")", unknown},
    };
    for (const auto& c : cases) {
        const std::string text = replaced(mod, R"("abi":27)", R"("abi":27)" + c.insert);
        // A second `version` is refused at its key, before its oversized value is read, so the
        // expected position is the key. The `27,` in front keeps the search from finding the first
        // `version`.
        const std::string token = c.token == "4294967296" ? R"(27,"version")" : c.token;
        EXPECT_EQ(error_of(deserialize_mod_metadata_json(text)), c.message + at_end_of(text, token)) << text;
    }
    // The existing value is changed here, since an inserted second key would be refused before its
    // number was looked at. 4294967296 is 2^32, one more than a u32 holds.
    const std::string wide = replaced(mod, R"("version":4)", R"("version":4294967296)");
    EXPECT_EQ(error_of(deserialize_mod_metadata_json(wide)),
              "invalid value: integer `4294967296`, expected u32" + at_end_of(wide, "4294967296"));
    const std::string negative = replaced(mod, R"("version":4)", R"("version":-1)");
    EXPECT_EQ(error_of(deserialize_mod_metadata_json(negative)),
              "invalid value: integer `-1`, expected u32" + at_end_of(negative, "-1"));
    // `info` is the first key in order that may not be left out; the position is the closing
    // brace.
    EXPECT_EQ(error_of(deserialize_mod_metadata_json("{}")), "missing field `info` at line 1 column 2");
    // `checkpoint`, `map_data` and `assets` may be missing, so the count stops at `info`, index 3.
    EXPECT_EQ(error_of(deserialize_mod_metadata_json("[]")),
              "invalid length 3, expected struct Metadata with 20 elements at line 1 column 2");
    // The root itself counts the position of the first element that must be
    // there: `client_contract` may be left off, `provides` may not.
    const std::string seven = R"([null,[],{},)" + kInfo.substr(7) + R"(,4,"example.arena/1",27])";
    EXPECT_EQ(error_of(deserialize_mod_metadata_json(seven)),
              "invalid length 10, expected struct Metadata with 20 elements at line 1 column " +
                  std::to_string(seven.size()));
    EXPECT_EQ(error_of(deserialize_mod_metadata_json("7")), "invalid type: integer `7`, expected struct Metadata at line 1 column 1");
    // The position is the first byte after the finished value. White space there is accepted, as
    // the next check shows.
    EXPECT_EQ(error_of(deserialize_mod_metadata_json(mod + "{}")),
              "trailing characters at line 1 column " + std::to_string(mod.size() + 1));
    EXPECT_TRUE(deserialize_mod_metadata_json(mod + "\n").ok());
    EXPECT_TRUE(deserialize_mod_metadata_json(replaced(mod, R"("abi":27)", R"("abi":27,"checkpoint":{"private":null})")).ok());
    // Both ends of the u8 range are accepted; 256 was refused in the table above.
    EXPECT_TRUE(deserialize_mod_metadata_json(replaced(mod, R"("abi":27)", R"("abi":27,"required_commands":[0,255])")).ok());
    // Assets are a map: a repeated role keeps its later asset.
    const std::string twice = replaced(mod, R"("abi":27)",
                                       R"("abi":27,"assets":{"a":{"hash":"x","kind":"model","bytes":1},)"
                                       R"("a":{"hash":"y","kind":"audio","bytes":2}})");
    const auto m = deserialize_mod_metadata_json(twice);
    ASSERT_TRUE(m.ok()) << error_of(m);
    // The second asset replaces the first as a whole. This differs from record keys such as `id`,
    // where a repeat is an error.
    EXPECT_EQ(m->assets, (std::map<std::string, Asset>{{"a", Asset{"y", AssetKind::Audio, 2}}}));
}

TEST(ModMetadataJson, NestedRecords) {
    // `id` is all a feature needs, in either form. `map` may be left out but not given as null.
    const struct {
        std::string text;
        std::string error;
    } features[] = {
        {R"({"id":"f"})", "(read)"},
        {R"(["f"])", "(read)"},
        {"[]", "invalid length 0, expected struct Feature with 9 elements at line 1 column 2"},
        {R"({"id":"f","map":null})", "invalid type: null, expected struct MapRequirements at line 1 column 20"},
    };
    for (const auto& c : features) EXPECT_EQ(error_of(read_mod_feature_json(c.text)), c.error) << c.text;
    const auto f = read_mod_feature_json(R"(["f"])");
    ASSERT_TRUE(f.ok());
    // With only `id` set, equality shows that the omitted elements take the same values as a
    // default ModFeature.
    ModFeature expected;
    expected.id = "f";
    EXPECT_EQ(*f, expected);

    // A minimum above the maximum still reads: the reader checks the type of each number, not how
    // the two relate.
    EXPECT_EQ(error_of(read_constraint_json(R"({"system":"s","min":2,"max":1})")), "(read)");
    EXPECT_EQ(error_of(read_constraint_json(R"({"system":"s","min":-1,"max":1})")),
              "invalid value: integer `-1`, expected usize at line 1 column 22");
    EXPECT_EQ(error_of(read_constraint_json(R"({"system":"s","min":1.5,"max":1})")),
              "invalid type: floating point `1.5`, expected usize at line 1 column 23");
    // Reading does not check the form of the hash or ask for a size above zero; `x` and 0 both
    // pass.
    EXPECT_EQ(error_of(read_asset_json(R"({"hash":"x","kind":"audio","bytes":0})")), "(read)");
    EXPECT_EQ(error_of(read_asset_json(R"({"hash":"x","kind":"Audio","bytes":0})")),
              "unknown variant `Audio`, expected `model` or `audio` at line 1 column 26");
    EXPECT_EQ(
        error_of(read_map_requirements_json(R"({"objective_anchor_per_team":256})")),
        "invalid value: integer `256`, expected u8 at line 1 column 32");
    // A missing key is noticed at the closing brace, so the column is the length of the text, 57.
    EXPECT_EQ(error_of(read_map_requirements_json(R"({"objective_anchor_per_team":1,"spawn_region_per_team":1})")),
              "missing field `destructible_world` at line 1 column 57");
    // `system` may be left out of an object, as the check below shows, but an array must hold its
    // place, so two elements are too few.
    EXPECT_EQ(error_of(read_role_pattern_json(R"(["r","model"])")),
              "invalid length 2, expected struct RolePattern with 4 elements at line 1 column 13");
    // An enum value may also be a map from the variant's name to null.
    EXPECT_EQ(error_of(read_role_pattern_json(R"({"role":"r","kind":"model","weapons":{"melee":null}})")), "(read)");
}

// The reading rules, on the smallest record that shows each.
TEST(ModRecordJson, CapabilityReadingRules) {
    // `exclusive` may be left out, so only `id` is reported missing. Unknown and duplicate keys
    // are refused at the end of the key, before their values are read. An array that runs too long
    // is reported as trailing characters at the first extra element, column 11 here, and not as a
    // wrong length.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"{}", "missing field `id` at line 1 column 2"},
        {R"({"x":1})", "unknown field `x`, expected `id` or `exclusive` at line 1 column 4"},
        {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
        {"[]", "invalid length 0, expected struct Capability with 2 elements at line 1 column 2"},
        {R"(["a",true,1])", "trailing characters at line 1 column 11"},
        {R"({"id":"c","exclusive":1})", "invalid type: integer `1`, expected a boolean at line 1 column 23"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(read_capability_json(c.text)), c.error) << c.text;
}

TEST(ModRecordJson, ClientMetadataAndConfigPositions) {
    // The count is 0, so the very first element of the array form is one that must be there.
    EXPECT_EQ(error_of(read_client_metadata_json("[]")),
              "invalid length 0, expected struct Metadata with 11 elements at line 1 column 2");
    // A configuration entry on a line of its own: the schema's errors take
    // the positions of the text around them.
    const struct {
        std::string text;
        std::string error;
    } configs[] = {
        {R"({"name":"a","schema":{}})", "missing field `type` at line 2 column 23"},
        {R"({"name":"a","schema":{"type":"x"}})",
         "unknown variant `x`, expected one of `loadouts`, `dictionary`, `bool`, `integer`, `auto_integer`, "
         "`float`, `enum`, `list`, `string` at line 2 column 32"},
        {R"({"name":"a","schema":{"type":"bool"}})", "missing field `default` at line 2 column 37"},
    };
    for (const auto& c : configs) {
        EXPECT_EQ(error_of(json::read_document<ConfigForm>("\n" + c.text)), c.error) << c.text;
    }
}

// The tag is not counted: `["air"]` has one element, yet the length given for the variant is 0.
TEST(ModRecordJson, HudElementAndBurstAnchorTexts) {
    EXPECT_EQ(read_hud_element_json(R"(["air"])").error().message(),
              "invalid length 0, expected struct variant HudElement::Air with 1 element");
    // The trailing space is kept and compared, so `grip ` does not match `grip`.
    const auto burst = read_burst_json(R"({"anchor":"grip "})");
    ASSERT_FALSE(burst.ok());
    EXPECT_EQ(burst.error().message(), "unknown variant `grip `, expected one of `event`, `muzzle`, `grip`");
}

TEST(BoundedJson, BudgetsComeBeforeReading) {
    // Trailing white space still reads, so padding with spaces brings a valid document to exactly
    // the budget. The fixture must stay shorter than the budget, or the subtraction wraps around.
    std::string at_budget = minimal_mod();
    at_budget.append(kClientMetadataByteBudget - at_budget.size(), ' ');
    // The budget is inclusive: a text of exactly that size reads, and one more space is refused.
    EXPECT_TRUE(read_bounded_mod_metadata(at_budget, kClientMetadataByteBudget).ok());
    EXPECT_EQ(text_of(read_bounded_mod_metadata(at_budget + " ", kClientMetadataByteBudget)),
              "document byte budget exceeded");
    // A run of `x` is not JSON either, so getting the budget message shows that the size is
    // checked first.
    EXPECT_EQ(text_of(read_bounded_client_metadata(std::string(kClientMetadataByteBudget + 1, 'x'))),
              "document byte budget exceeded");
    // Depth is refused even where the reader would refuse something earlier.
    EXPECT_EQ(text_of(read_bounded_client_metadata("x" + std::string(49, '['))), "JSON nesting budget exceeded");
    // 48 levels are within the limit, so this text gets as far as the reader, which wants a string
    // as the first element and finds an array.
    EXPECT_EQ(text_of(read_bounded_client_metadata(std::string(48, '[') + std::string(48, ']'))),
              "invalid type: sequence, expected a string at line 1 column 2");
    // The limit is the caller's argument here. Two bytes fit in 100, and the reader's own message
    // comes back with its position.
    EXPECT_EQ(text_of(read_bounded_mod_metadata("{}", 100)), "missing field `info` at line 1 column 2");
}

// The sizes are written as plain figures and not taken from kClientMetadataByteBudget, so a change
// to the limit of either entry point shows up as a failure.
TEST(BoundedJson, ClientMetadataAndDeclarationsHaveOneMebibyte) {
    // 1,048,576 bytes of white space pass the budget and end in the reader;
    // one byte more is refused before anything is read.
    const std::string at(1048576, ' ');
    const std::string over(1048577, ' ');
    const std::string end = "EOF while parsing a value at line 1 column 1048576";
    // All the white space is on one line, so the column equals the number of bytes read.
    EXPECT_EQ(text_of(read_client_metadata(at)), end);
    EXPECT_EQ(text_of(read_client_metadata(over)), "document byte budget exceeded");
    EXPECT_EQ(text_of(read_public_declaration(at)), end);
    EXPECT_EQ(text_of(read_public_declaration(over)), "document byte budget exceeded");
}

TEST(BoundedJson, AssetRoleKeysAndMeasuredTexts) {
    EXPECT_EQ(asset_role_key_json("player.head.model", AssetKind::Model), R"(["player.head.model","model"])");
    // 19 bytes for the quoted role, 7 for the quoted kind, one comma and two brackets make 29.
    EXPECT_EQ(asset_role_key_json("player.head.model", AssetKind::Model).size(), 29u);
    EXPECT_EQ(asset_role_key_json("a\"b", AssetKind::Audio), R"(["a\"b","audio"])");
    // The measured size must count the backslash added before the quote: 6 + 1 + 7 + 2 is 16 bytes
    // for a role of three characters.
    EXPECT_EQ(asset_role_entry_size("a\"b", AssetKind::Audio), asset_role_key_json("a\"b", AssetKind::Audio).size());
    const std::vector<std::string> list{"ab", "c"};  // ["ab","c"]: 10 bytes
    // The limit is inclusive: 10 bytes fit in 10 and not in 9.
    EXPECT_TRUE(canonical_text_within(list, 10));
    EXPECT_FALSE(canonical_text_within(list, 9));
}

TEST(CanonicalWriters, FloatsTakeTheirShortestForms) {
    std::string out;
    // The writer's output lands in `out` through the sink, so `out` has to outlive both of them.
    json::Sink sink = json::Sink::into(out);
    json::Writer w(sink);
    w.begin_array();
    // The two widths differ in form: 1e13 as a float32 takes an exponent, while as a double it is
    // written in full with a closing `.0`.
    w.f32(1e13f);
    w.f64(1e13);
    w.f64(1.5);
    // The shortest text that reads back to the same float32 is 0.1; widened to a double first, the
    // value would need 0.10000000149011612.
    w.f32(0.1f);
    w.end_array();
    EXPECT_EQ(out, "[1e+13,10000000000000.0,1.5,0.1]");
}

}  // namespace
}  // namespace tovek::defs::mod_metadata_json_test
