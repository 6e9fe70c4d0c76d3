// One table of reading outcomes: each row reads a text through a form on
// the text path or on the buffered path and expects "ok" or the exact error
// text with its position.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fixtures.hpp"

namespace tovek::json::test {
namespace {

template <class Form>
std::string text(std::string_view in) {
    // The whole document has to be consumed, not just its first value. Whitespace may follow the
    // root, but {"id":"a","exclusive":true}x is refused as trailing characters at column 28, where
    // the x stands. A record in array form gives the same message for an element too many:
    // ["a",true,1] fails at column 11, on the 1, because the keys are used up and something other
    // than the closing bracket follows.
    auto r = read_document<Form>(in);
    // Success is reduced to ok and the value that was read is dropped. A row expecting ok
    // therefore shows that the text is accepted, not what it became: the row whose bindings hold
    // the key b twice does not tell which of the two lists was kept. Checks on values need a test
    // of their own.
    return r.ok() ? "ok" : r.error().to_string();
}

// Buffer the whole text first, then read the form from the buffered value:
// errors of the buffered read carry no position.
template <class Form>
std::string buffered(std::string_view in) {
    auto v = buffer_document(in);
    if (!v.ok()) return v.error().to_string();
    // Gives the buffered value away, so v must not be used after this line. With the elements
    // already held, the reader can name the real count: ["a",true,1] is refused for length 3 where
    // 2 were expected, while the text path reports trailing characters. Enumerated names differ
    // too. {"fuse":{}} is ok here and refused from the text, and a bare 0 is reported here as an
    // integer where a string or map was expected, but from the text as no value at all.
    auto r = read_buffered<Form>(std::move(*v));
    // An error raised from the buffered value has no place in the text, so the expected string
    // ends with the message itself. Keys are still judged in document order, and missing ones
    // last: {"x":1} read as Cap names the unknown x although id and exclusive are both absent, and
    // {"extra":0,"chamber":5} names extra before the wrong kind of chamber is looked at.
    return r.ok() ? "ok" : r.error().to_string();
}

// One reading and its outcome. The rows are filled by position, so the order of these members is
// the order of the values in kRows, and a new member belongs at the end unless each row is changed
// with it.
struct Row {
    // Printed when the row fails. Nothing looks a row up by it, so it can be reworded freely.
    const char* what;
    // A plain function pointer, because each pairing of path and form is its own template
    // instantiation and all of them have to fit in one array. It settles both choices at once:
    // text<Cap> and buffered<Cap> can be given the same input and expect different outcomes.
    std::string (*run)(std::string_view);
    // Views a string literal, which lives as long as the program; a string built on the spot would
    // be gone before the test runs. The length is found from the terminating zero, so a zero byte
    // inside a literal would cut the input short there. A hexadecimal escape swallows the hex
    // digits that follow it, and the rows with raw bytes, such as the byte order mark, depend on
    // the brace after the last escape to end it.
    std::string_view input;
    // Owns its text, unlike input, because the messages that list the definition names are joined
    // together when the table is initialised.
    std::string expected;
};

using Cap = form::Rec<&kCapability>;
using Pen = form::Rec<&kPenetration>;
using Sco = form::Rec<&kScope>;
using Tea = form::Rec<&kTeam>;
using Wea = form::Rec<&kWeapon>;
using Def = DefinitionForm;
using Pair = form::Fixed<form::F64, 2>;
using Mag = form::Rec<&kMagazineReload>;

// Has to stand before kRows, which joins it into messages while it is being initialised; within
// one file such objects are initialised in the order they are defined. The names follow
// kDefinitionVariants one for one. The wording depends on how many names there are: one stands
// alone, two are joined with or, and three or more follow one of. The tag is judged as soon as it
// is read, so {"kind":"vehicle","id":01} gives this list at column 17, while with id first the
// fault in 01 is met before the tag and wins.
const std::string kDefinitionNames =
    "one of `control_point`, `map_supply`, `resource_bank`, `damageable_target`, `environment`, `team`, "
    "`weapon`, `loadout`, `movement`, `terrain`, `humanoid`, `navigation`, `damage_policy`, `named`";

// Many texts appear twice, once for each path, and such pairs should stay together, since the
// difference is what they pin down. A tagged value read from the text mixes the two: its outer tag
// must be a string, yet the variant's fields follow the buffered rules. So a weapon definition
// accepts a speed of 1e39 and a numeric kind inside activation, and a team definition with four
// colours is refused for length 4, whereas a plain Team record reports trailing characters for the
// same list.
const Row kRows[] = {
    // Record in object form: keys, order of errors, positions.
    {"empty object", text<Cap>, "{}", "missing field `id` at line 1 column 2"},
    {"second key missing", text<Cap>, R"({"id":"a"})", "missing field `exclusive` at line 1 column 10"},
    {"unknown key first", text<Cap>, R"({"x":1})", "unknown field `x`, expected `id` or `exclusive` at line 1 column 4"},
    {"duplicate key", text<Cap>, R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
    {"unknown key line 2", text<Cap>, "{\n\"x\":1}", "unknown field `x`, expected `id` or `exclusive` at line 2 column 3"},
    {"key case matters", text<Cap>, R"({"ID":"a"})", "unknown field `ID`, expected `id` or `exclusive` at line 1 column 5"},
    {"escaped key matches", text<Cap>, R"({"\u0069d":"a","exclusive":true})", "ok"},
    {"whitespace after key", text<Cap>, "{\"x\"  :1}", "unknown field `x`, expected `id` or `exclusive` at line 1 column 6"},
    {"duplicate after null", text<form::Rec<&kTrioOptional>>, R"({"a":1,"d":null,"d":2})", "duplicate field `d` at line 1 column 19"},
    {"any order", text<Cap>, R"({"exclusive":false,"id":"a"})", "ok"},
    {"missing first key", text<Cap>, R"({"exclusive":false})", "missing field `id` at line 1 column 19"},
    {"value error wins over missing", text<Cap>, R"({"exclusive":1})", "invalid type: integer `1`, expected a boolean at line 1 column 14"},
    {"trailing comma in object", text<Cap>, R"({"id":"a",})", "trailing comma at line 1 column 11"},
    {"missing comma in object", text<Cap>, R"({"id":"a" "exclusive":true})", "expected `,` or `}` at line 1 column 11"},
    {"missing colon", text<Cap>, R"({"id" "a"})", "expected `:` at line 1 column 7"},
    {"non-string key", text<Cap>, R"({1:2})", "key must be a string at line 1 column 2"},
    {"object cut short", text<Cap>, R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},

    // Record in array form.
    {"empty array form", text<Cap>, "[]", "invalid length 0, expected struct Capability with 2 elements at line 1 column 2"},
    {"short array form", text<Cap>, R"(["a"])", "invalid length 1, expected struct Capability with 2 elements at line 1 column 5"},
    {"array form", text<Cap>, R"(["a",true])", "ok"},
    {"long array form", text<Cap>, R"(["a",true,1])", "trailing characters at line 1 column 11"},
    {"array form trailing comma", text<Cap>, R"(["a",true,])", "trailing comma at line 1 column 11"},
    {"array form cut short", text<Cap>, R"(["a",true)", "EOF while parsing a list at line 1 column 9"},
    {"defaults excuse trailing keys", text<Wea>, R"(["w"])", "ok"},
    {"key position count", text<form::Rec<&kTrioByPosition>>, "[1]", "invalid length 2, expected struct Trio with 3 elements at line 1 column 3"},
    {"elements held count", text<form::Rec<&kTrioByHeld>>, "[1]", "invalid length 1, expected struct Trio with 3 elements at line 1 column 3"},
    {"optional not excused", text<form::Rec<&kTrioOptional>>, "[1]", "invalid length 1, expected struct Duo with 2 elements at line 1 column 3"},
    {"optional null in array", text<form::Rec<&kTrioOptional>>, "[1,null]", "ok"},
    {"buffered key position", buffered<form::Rec<&kTrioByPosition>>, "[1]", "invalid length 2, expected struct Trio with 3 elements"},
    {"buffered elements held", buffered<form::Rec<&kTrioByHeld>>, "[1]", "invalid length 1, expected struct Trio with 3 elements"},
    {"held when buffered, on text", text<form::Rec<&kTrioByHeldBuffered>>, "[1]", "invalid length 2, expected struct Trio with 3 elements at line 1 column 3"},
    {"held when buffered, buffered", buffered<form::Rec<&kTrioByHeldBuffered>>, "[1]", "invalid length 1, expected struct Trio with 3 elements"},

    {"buffered unknown before missing", buffered<Cap>, R"({"x":1})", "unknown field `x`, expected `id` or `exclusive`"},
    {"buffered duplicate before missing", buffered<Cap>, R"({"id":"a","id":"b"})", "duplicate field `id`"},
    {"buffered digit key", buffered<Cap>, R"({"0":1})", "unknown field `0`, expected `id` or `exclusive`"},
    {"buffered missing", buffered<Cap>, R"({"exclusive":true})", "missing field `id`"},
    {"buffered defaults only", buffered<form::Rec<&kSettings>>, "{}", "ok"},
    {"buffered one key, three elements", buffered<Sco>, "[1,2,3]", "invalid length 3, expected 1 element in sequence"},
    {"null for a defaulted key", text<Wea>, R"({"id":"w","damage":null})", "invalid type: null, expected u16 at line 1 column 23"},
    {"null for a defaulted key buffered", buffered<Wea>, R"({"id":"w","damage":null})", "invalid type: null, expected u16"},
    {"u8 255 buffered", buffered<form::U8>, "255", "ok"},
    {"u8 256 buffered", buffered<form::U8>, "256", "invalid value: integer `256`, expected u8"},
    {"u8 -1 buffered", buffered<form::U8>, "-1", "invalid value: integer `-1`, expected u8"},
    {"u8 3.0 buffered", buffered<form::U8>, "3.0", "invalid type: floating point `3.0`, expected u8"},
    {"i32 range buffered", buffered<form::I32>, "2147483648", "invalid value: integer `2147483648`, expected i32"},
    {"i32 floor buffered", buffered<form::I32>, "-2147483648", "ok"},
    {"tagged with type key", buffered<form::Tagged<&kSchema>>, R"({"max":3,"type":"integer"})", "ok"},
    {"tagged with type key missing", buffered<form::Tagged<&kSchema>>, R"({"kind":"integer"})", "missing field `type`"},

    // Other kinds for a record.
    {"null record", text<Cap>, "null", "invalid type: null, expected struct Capability at line 1 column 4"},
    {"integer record", text<Cap>, "5", "invalid type: integer `5`, expected struct Capability at line 1 column 1"},
    {"string record", text<Cap>, R"("a")", "invalid type: string \"a\", expected struct Capability at line 1 column 3"},
    {"empty text", text<Cap>, "", "EOF while parsing a value at line 1 column 0"},
    {"whitespace only", text<Cap>, " \n", "EOF while parsing a value at line 2 column 0"},
    {"byte order mark", text<Cap>, "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"form feed", text<Cap>, "\x0C{}", "expected value at line 1 column 1"},
    {"whitespace after root", text<Cap>, "{\"id\":\"a\",\"exclusive\":true}\n  ", "ok"},
    {"byte after root", text<Cap>, R"({"id":"a","exclusive":true}x)", "trailing characters at line 1 column 28"},
    {"buffered integer record", buffered<Cap>, "7", "invalid type: integer `7`, expected struct Capability"},
    {"buffered too many", buffered<Cap>, R"(["a",true,1])", "invalid length 3, expected 2 elements in sequence"},

    // The record tables' own edge cases.
    {"unknown of two", text<Pen>, R"({"depth":1.0,"stop_speed":2.0,"extra":0})", "unknown field `extra`, expected `depth` or `stop_speed` at line 1 column 37"},
    {"unknown of three", text<Tea>, R"({"id":"t","colour":[1,2,3]})", "unknown field `colour`, expected one of `id`, `label`, `color` at line 1 column 18"},
    {"unknown of one", text<Sco>, R"({"Radius":1})", "unknown field `Radius`, expected `radius` at line 1 column 9"},
    {"scope missing", text<Sco>, "{}", "missing field `radius` at line 1 column 2"},
    {"scope duplicate", text<Sco>, R"({"radius":1,"radius":2})", "duplicate field `radius` at line 1 column 20"},
    {"escaped key", text<Sco>, R"({"r\u0061dius":2.5})", "ok"},
    {"short pair record", text<Pen>, "[1.0]", "invalid length 1, expected struct BulletPenetration with 2 elements at line 1 column 5"},
    {"pair record", text<Pen>, "[1.0,2.0]", "ok"},
    {"long pair record buffered", buffered<Pen>, "[1.0,2.0,3.0]", "invalid length 3, expected 2 elements in sequence"},
    {"long pair buffered", buffered<Pair>, "[1.0,2.0,3.0]", "invalid length 3, expected 2 elements in sequence"},
    {"record check", text<form::Rec<&kOffsets>>, R"({"x":1.0} )", "position offsets must be finite and between zero inclusive and one exclusive at line 1 column 9"},
    {"error keeps inner position", text<form::Rec<&kNested>>, "{\"caps\":[{\"id\":\"a\",\"exclusive\":true},\n {\"id\":\"b\"}\n ] }", "missing field `exclusive` at line 2 column 11"},

    // Tagged values read from the text.
    {"tag last", text<Def>, R"({"id":"t","label":"T","color":[1,2,3],"kind":"team"})", "ok"},
    {"unknown key without tag", text<Def>, R"({"extra":1,"label":"x"})", "missing field `kind` at line 1 column 23"},
    {"definition as string", text<Def>, R"("team")", "invalid type: string \"team\", expected internally tagged enum Definition at line 1 column 6"},
    {"unknown variant", text<Def>, R"({"kind":"vehicle"})", "unknown variant `vehicle`, expected " + kDefinitionNames + " at line 1 column 17"},
    {"no tag", text<Def>, R"({"id":"t"})", "missing field `kind` at line 1 column 10"},
    {"tag twice", text<Def>, R"({"kind":"team","kind":"team"})", "duplicate field `kind` at line 1 column 21"},
    {"numeric tag on text", text<Def>, R"({"kind":6})", "invalid type: integer `6`, expected variant identifier at line 1 column 9"},
    {"tag differs in case", text<Def>, R"({"Kind":"team"})", "missing field `kind` at line 1 column 15"},
    {"syntax fault before tag", text<Def>, R"({"id":01,"kind":"vehicle"})", "invalid number at line 1 column 8"},
    {"unknown variant before syntax fault", text<Def>, R"({"kind":"vehicle","id":01})", "unknown variant `vehicle`, expected " + kDefinitionNames + " at line 1 column 17"},
    {"empty tagged array", text<Def>, "[]", "missing field `kind` at line 1 column 2"},
    {"tagged array form", text<Def>, R"(["team","t","T",[1,2,3]])", "ok"},
    {"variant record error past the value", text<Def>, R"({"kind":"team","id":1} )", "invalid type: integer `1`, expected a string at line 1 column 22"},
    {"unknown key in variant", text<Def>, R"({"kind":"named","id":"a","label":"b","model":"c","x":0})", "unknown field `x`, expected one of `id`, `label`, `model` at line 1 column 55"},
    {"struct variant length", text<Def>, R"(["named","a"])", "invalid length 1, expected struct variant Definition::Named with 3 elements at line 1 column 13"},
    {"key in a record without keys", text<Def>, R"({"kind":"control_point","x":1})", "unknown field `x`, there are no fields at line 1 column 30"},
    {"element of a record without keys", text<Def>, R"(["control_point",1])", "invalid length 1, expected 0 elements in sequence at line 1 column 19"},
    {"record without keys", text<Def>, R"({"kind":"control_point"})", "ok"},
    {"failed element then end of text", text<form::List<Def>>, R"([{"kind":"team","id":1})", "invalid type: integer `1`, expected a string at line 1 column 23"},
    {"failed element then more", text<form::List<Def>>, R"([{"kind":"team","id":1} , 5])", "invalid type: integer `1`, expected a string at line 1 column 26"},
    {"failed field then whitespace and brace", text<Wea>, "{\"id\":\"w\",\"activation\":{\"kind\":\"timed\"} \n }", "missing field `delay` at line 2 column 2"},
    {"four colours in a definition", text<Def>, R"({"kind":"team","id":"t","label":"T","color":[1,2,3,4]})", "invalid length 4, expected 3 elements in sequence at line 1 column 54"},
    {"four colours outside", text<Tea>, R"({"id":"t","label":"T","color":[1,2,3,4]})", "trailing characters at line 1 column 38"},
    {"short colour", text<Tea>, R"({"id":"t","label":"T","color":[255,0]})", "invalid length 2, expected an array of length 3 at line 1 column 37"},
    {"colour of another kind", text<Tea>, R"({"id":"t","label":"T","color":{}})", "invalid type: map, expected an array of length 3 at line 1 column 30"},

    // Tagged values nested in a buffered value.
    {"numeric tag selects", text<Def>, R"({"kind":"weapon","id":"w","activation":{"kind":1,"range":2}})", "ok"},
    {"numeric tag too large", text<Def>, R"({"kind":"weapon","id":"w","activation":{"kind":2}})", "invalid value: integer `2`, expected variant index 0 <= i < 2 at line 1 column 50"},
    {"negative tag", text<Def>, R"({"kind":"weapon","id":"w","activation":{"kind":-1}})", "invalid type: integer `-1`, expected variant identifier at line 1 column 51"},
    {"tag array rest", text<Def>, R"({"kind":"weapon","id":"w","activation":["timed",30]})", "ok"},
    {"nested tag twice", buffered<form::Tagged<&kActivation>>, R"({"kind":"timed","kind":"timed","delay":1})", "duplicate field `kind`"},
    {"nested no tag", buffered<form::Tagged<&kActivation>>, R"({"delay":1})", "missing field `kind`"},
    {"nested empty array", buffered<form::Tagged<&kActivation>>, "[]", "missing field `kind`"},
    {"nested other kind", buffered<form::Tagged<&kActivation>>, "true", "invalid type: boolean `true`, expected internally tagged enum SurfaceChargeActivation"},
    {"nested variant too many", buffered<form::Tagged<&kActivation>>, R"(["timed",1,2])", "invalid length 2, expected 1 element in sequence"},
    {"nested variant short", buffered<form::Tagged<&kActivation>>, R"(["timed"])", "invalid length 0, expected struct variant SurfaceChargeActivation::Timed with 1 element"},
    {"nested unknown name", buffered<form::Tagged<&kActivation>>, R"({"kind":"later"})", "unknown variant `later`, expected `timed` or `remote`"},

    // Enumerated names.
    {"name in wrong case", text<TriggerForm>, R"("Fuse")", "unknown variant `Fuse`, expected `fuse` or `contact_or_fuse` at line 1 column 6"},
    {"name", text<TriggerForm>, R"("contact_or_fuse")", "ok"},
    {"name object null", text<TriggerForm>, R"({"fuse": null})", "ok"},
    {"name object empty value text", text<TriggerForm>, R"({"fuse":{}})", "invalid type: map, expected unit at line 1 column 8"},
    {"name object value 1 text", text<TriggerForm>, R"({"fuse":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
    {"name as number text", text<TriggerForm>, "0", "expected value at line 1 column 1"},
    {"empty name object text", text<TriggerForm>, "{}", "expected value at line 1 column 2"},
    {"name object second member", text<TriggerForm>, R"({"fuse":null,"x":null})", "expected value at line 1 column 13"},
    {"name object bad key", text<TriggerForm>, "{1:null}", "key must be a string at line 1 column 2"},
    {"name object no colon", text<TriggerForm>, R"({"fuse" null})", "expected `:` at line 1 column 9"},
    {"unknown name object", text<TriggerForm>, R"({"Fuse":null})", "unknown variant `Fuse`, expected `fuse` or `contact_or_fuse` at line 1 column 7"},
    {"name object null buffered", buffered<TriggerForm>, R"({"fuse":null})", "ok"},
    {"name object empty buffered", buffered<TriggerForm>, R"({"fuse":{}})", "ok"},
    {"name as number buffered", buffered<TriggerForm>, "0", "invalid type: integer `0`, expected string or map"},
    {"name object of two", buffered<TriggerForm>, R"({"fuse":null,"contact_or_fuse":null})", "invalid value: map, expected map with a single key"},
    {"empty name object buffered", buffered<TriggerForm>, "{}", "invalid value: map, expected map with a single key"},
    {"name object value 1 buffered", buffered<TriggerForm>, R"({"fuse":1})", "invalid type: integer `1`, expected unit"},
    {"unknown name buffered", buffered<TriggerForm>, R"("Fuse")", "unknown variant `Fuse`, expected `fuse` or `contact_or_fuse`"},

    // Integers.
    {"u16 float", text<form::U16>, "1.0", "invalid type: floating point `1.0`, expected u16 at line 1 column 3"},
    {"u16 minus zero", text<form::U16>, "-0", "invalid type: floating point `-0.0`, expected u16 at line 1 column 2"},
    {"u16 too large", text<form::U16>, "70000", "invalid value: integer `70000`, expected u16 at line 1 column 5"},
    {"u16", text<form::U16>, "12", "ok"},
    {"u16 float buffered", buffered<form::U16>, "2.0", "invalid type: floating point `2.0`, expected u16"},
    {"u16 minus zero buffered", buffered<form::U16>, "-0", "invalid type: floating point `-0.0`, expected u16"},
    {"u16 negative buffered", buffered<form::U16>, "-3", "invalid value: integer `-3`, expected u16"},
    {"u16 null buffered", buffered<form::U16>, "null", "invalid type: null, expected u16"},
    {"u8 string buffered", buffered<form::U8>, R"("3")", "invalid type: string \"3\", expected u8"},
    {"usize text", text<form::Usize>, "-1", "invalid value: integer `-1`, expected usize at line 1 column 2"},
    {"u64 text", text<form::U64>, "true", "invalid type: boolean `true`, expected u64 at line 1 column 4"},

    // Floats.
    {"f32 beyond range", text<form::F32>, "1e39", "number out of range at line 1 column 4"},
    {"f32 beyond range in a field", text<Wea>, R"({"id":"w","speed":1e39})", "number out of range at line 1 column 22"},
    {"f32 beyond range buffered", buffered<form::F32>, "1e39", "ok"},
    {"f32 beyond range inside a definition", text<Def>, R"({"kind":"weapon","id":"w","speed":1e39})", "ok"},
    {"f64 beyond range buffered", buffered<form::F64>, "1e400", "number out of range at line 1 column 5"},
    {"f32 string", text<form::F32>, R"("1")", "invalid type: string \"1\", expected f32 at line 1 column 3"},

    // Lists, maps, optional values.
    {"empty list", text<form::List<form::U8>>, "[]", "ok"},
    {"empty list buffered", buffered<form::List<form::U8>>, "[]", "ok"},
    {"list trailing comma", text<form::List<form::U8>>, "[1,]", "trailing comma at line 1 column 4"},
    {"list missing comma", text<form::List<form::U8>>, "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"list cut after comma", text<form::List<form::U8>>, "[1,", "EOF while parsing a value at line 1 column 3"},
    {"list cut", text<form::List<form::U8>>, "[1", "EOF while parsing a list at line 1 column 2"},
    {"list of another kind", text<form::List<form::U8>>, "null", "invalid type: null, expected a sequence at line 1 column 4"},
    {"list of another kind buffered", buffered<form::List<form::U8>>, "{}", "invalid type: map, expected a sequence"},
    {"third element fails", text<form::List<Cap>>, R"([["a",true],["b",false],["c"]])", "invalid length 1, expected struct Capability with 2 elements at line 1 column 29"},
    {"third element fails buffered", buffered<form::List<Cap>>, R"([["a",true],["b",false],["c"]])", "invalid length 1, expected struct Capability with 2 elements"},
    {"map of another kind", text<form::Map<form::Str>>, "[]", "invalid type: sequence, expected a map at line 1 column 0"},
    {"map non-string key", text<form::Map<form::Str>>, "{1:2}", "key must be a string at line 1 column 2"},
    {"optional null", text<form::Opt<form::U8>>, "null", "ok"},
    {"optional broken null", text<form::Opt<form::U8>>, "nul", "EOF while parsing a value at line 1 column 3"},
    {"optional misspelt null", text<form::Opt<form::U8>>, "nulx", "expected ident at line 1 column 4"},

    // Untagged values.
    {"untagged no shape", text<form::Rec<&kSettings>>, R"({"fps":0})", "data did not match any variant of untagged enum Limit at line 1 column 9"},
    {"untagged no shape buffered", buffered<form::Untagged<&kLimit>>, "0", "data did not match any variant of untagged enum Limit"},
    {"untagged syntax error", text<form::Untagged<&kConfigValue>>, "[1,]", "trailing comma at line 1 column 4"},

    // Keys that a record skips.
    {"skipped deep value", text<form::Rec<&kSettings>>, R"({"x":[[[[[[{"a":[]}]]]]]],"width":5})", "ok"},
    {"skipped key repeats", text<form::Rec<&kSettings>>, R"({"x":1,"x":2})", "ok"},
    {"known key repeats", text<form::Rec<&kSettings>>, R"({"width":1,"width":2})", "duplicate field `width` at line 1 column 18"},
    {"skipped value is checked", text<form::Rec<&kSettings>>, R"({"x":[1,]})", "trailing comma at line 1 column 9"},
    {"map key repeats", text<form::Rec<&kSettings>>, R"({"bindings":{"b":[],"a":[],"b":["x"]}})", "ok"},

    // The buffered-content worked member, MagazineReload.
    {"magazine object", buffered<Mag>, R"({"chamber":true,"empty_extra_ticks":12})", "ok"},
    {"magazine array", buffered<Mag>, "[true,12]", "ok"},
    {"magazine keys reversed", buffered<Mag>, R"({"empty_extra_ticks":12,"chamber":true})", "ok"},
    {"magazine empty", buffered<Mag>, "{}", "missing field `chamber`"},
    {"magazine without chamber", buffered<Mag>, R"({"empty_extra_ticks":12})", "missing field `chamber`"},
    {"magazine without ticks", buffered<Mag>, R"({"chamber":true})", "missing field `empty_extra_ticks`"},
    {"magazine chamber twice", buffered<Mag>, R"({"chamber":true,"chamber":false,"empty_extra_ticks":1})", "duplicate field `chamber`"},
    {"magazine extra key last", buffered<Mag>, R"({"chamber":true,"empty_extra_ticks":1,"extra":0})", "unknown field `extra`, expected `chamber` or `empty_extra_ticks`"},
    {"magazine extra key first", buffered<Mag>, R"({"extra":0,"chamber":5})", "unknown field `extra`, expected `chamber` or `empty_extra_ticks`"},
    {"magazine key case", buffered<Mag>, R"({"Chamber":true})", "unknown field `Chamber`, expected `chamber` or `empty_extra_ticks`"},
    {"magazine chamber 1", buffered<Mag>, R"({"chamber":1,"empty_extra_ticks":1})", "invalid type: integer `1`, expected a boolean"},
    {"magazine ticks 2.0", buffered<Mag>, "[true,2.0]", "invalid type: floating point `2.0`, expected u16"},
    {"magazine ticks 65535", buffered<Mag>, "[true,65535]", "ok"},
    {"magazine ticks 65536", buffered<Mag>, "[true,65536]", "invalid value: integer `65536`, expected u16"},
    {"magazine ticks -3", buffered<Mag>, "[true,-3]", "invalid value: integer `-3`, expected u16"},
    {"magazine ticks -0", buffered<Mag>, "[true,-0]", "invalid type: floating point `-0.0`, expected u16"},
    {"magazine ticks null", buffered<Mag>, "[true,null]", "invalid type: null, expected u16"},
    {"magazine empty array", buffered<Mag>, "[]", "invalid length 0, expected struct MagazineReload with 2 elements"},
    {"magazine short array", buffered<Mag>, "[true]", "invalid length 1, expected struct MagazineReload with 2 elements"},
    {"magazine long array", buffered<Mag>, "[true,1,2]", "invalid length 3, expected 2 elements in sequence"},
    {"magazine array chamber 1", buffered<Mag>, "[1,1]", "invalid type: integer `1`, expected a boolean"},
    {"magazine as integer", buffered<Mag>, "7", "invalid type: integer `7`, expected struct MagazineReload"},
    {"magazine as null", buffered<Mag>, "null", "invalid type: null, expected struct MagazineReload"},
    {"magazine as boolean", buffered<Mag>, "true", "invalid type: boolean `true`, expected struct MagazineReload"},
    {"magazine as string", buffered<Mag>, R"("a\"b")", "invalid type: string \"a\\\"b\", expected struct MagazineReload"},

    // Further worked examples of the readers' rules.
    {"wave tag in wrong case", text<form::Tagged<&kWave>>, R"({"kind":"Surge"})", "unknown variant `Surge`, expected `surge` or `tsunami` at line 1 column 15"},
    {"wave tag as number", text<form::Tagged<&kWave>>, R"({"kind":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
    {"wave tag anywhere", text<form::Tagged<&kWave>>, R"({ "kind" : "tsunami" })", "ok"},
    {"wave not a value", text<form::Tagged<&kWave>>, "7", "invalid type: integer `7`, expected internally tagged enum Wave at line 1 column 1"},
    {"u8 256", text<form::U8>, "256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
    {"u8 -1", text<form::U8>, "-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
    {"u8 1.0", text<form::U8>, "1.0", "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
    {"u8 -0", text<form::U8>, "-0", "invalid type: floating point `-0.0`, expected u8 at line 1 column 2"},
    {"u8 digits in a string", text<form::U8>, R"("12")", "invalid type: string \"12\", expected u8 at line 1 column 4"},
    {"u32 1e2", text<form::U32>, "1e2", "invalid type: floating point `100.0`, expected u32 at line 1 column 3"},
    {"u32 -1", text<form::U32>, "-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
    {"u8 null buffered", buffered<form::U8>, "null", "invalid type: null, expected u8"},
    {"f32 3.4e38", text<form::F32>, "3.4e38", "ok"},
    {"f32 integer buffered", buffered<form::F32>, "3", "ok"},
    {"f32 negative integer buffered", buffered<form::F32>, "-3", "ok"},
    {"f32 fraction buffered", buffered<form::F32>, "2.5", "ok"},
    {"f32 1e300 buffered", buffered<form::F32>, "1e300", "ok"},
    {"no-break space before a record", text<Cap>, "\xC2\xA0{}", "expected value at line 1 column 1"},
    {"text name given null", text<TriggerForm>, "null", "expected value at line 1 column 1"},
    {"name object cut after null", text<TriggerForm>, R"({"fuse":null)", "EOF while parsing an object at line 1 column 12"},
    {"tagged tag given null", text<Def>, R"({"kind":null})", "invalid type: null, expected variant identifier at line 1 column 12"},
    {"nested tag as float", buffered<form::Tagged<&kActivation>>, R"({"kind":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},

    // Syntax through capture.
    {"capture trailing characters", buffered<form::Json>, "{} x", "trailing characters at line 1 column 4"},
    {"capture unclosed string", buffered<form::Json>, R"(["a)", "EOF while parsing a string at line 1 column 3"},
    {"capture bad literal", buffered<form::Json>, "[tru]", "expected ident at line 1 column 5"},
    {"capture bad number", buffered<form::Json>, "[01]", "invalid number at line 1 column 3"},
};

// Passes a Row to the test and needs no set-up: the form tables are constant and each run reads
// its own input, so rows do not affect one another and can run in any order.
class ReadingTable : public ::testing::TestWithParam<Row> {};

TEST_P(ReadingTable, GivesTheExpectedOutcome) {
    const Row& row = GetParam();
    // Compares the full string, so a changed word, another order of the listed names or a column
    // that is off by one fails the row. The description and the input are added to the message
    // because Row has no printer of its own, and without them a failure would be hard to tie to
    // its line in the table.
    EXPECT_EQ(row.run(row.input), row.expected) << row.what << ": " << row.input;
}

// No name generator is given, so tests are numbered by their place in kRows: the empty object row
// is Rows/ReadingTable.GivesTheExpectedOutcome/0. A row inserted in the middle shifts the numbers
// of those after it, so a filter that picks a row by number has to be checked again after the
// table changes.
INSTANTIATE_TEST_SUITE_P(Rows, ReadingTable, ::testing::ValuesIn(kRows));

}  // namespace
}  // namespace tovek::json::test
