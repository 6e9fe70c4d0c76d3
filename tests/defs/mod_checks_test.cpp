// Mod packages: the custom-section walk, versioned identities and public
// handles, client-mod declarations and settings, and server-mod metadata
// coherence.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "defs/client_declaration.hpp"
#include "defs/client_mod_checks.hpp"
#include "defs/identifiers.hpp"
#include "defs/mod_identity.hpp"
#include "defs/json/bounded_json.hpp"
#include "defs/json/mod_metadata_json.hpp"
#include "defs/mod_metadata_checks.hpp"
#include "defs/wasm_sections.hpp"
#include "platform/json/value.hpp"

namespace tovek::defs::mod_checks_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The eight-byte WASM preamble: the magic bytes 00 61 73 6D, then version 1 as a little-endian
// 32-bit number. Every package here starts from it, and sections are appended behind it.
Bytes header() { return {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00}; }

// Appends v as unsigned LEB128, seven bits a byte with the lowest first; the high bit says that
// another byte follows. 300 becomes AC 02: the low seven bits are 2C, marked with 80, and 2
// remains. The loop tests at its end so that 0 still writes one byte.
void leb(Bytes& b, std::uint32_t v) {
    do {
        std::uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v) byte |= 0x80;
        b.push_back(byte);
    } while (v);
}

// Appends a custom section: id 0, the body size, then the body, which holds the name's length, the
// name and the content. The body is built first because its size has to be written ahead of it.
// For "other" and "x" the body is 1 + 5 + 1 = 7 bytes, so the section starts 00 07 05.
void custom(Bytes& b, std::string_view name, std::string_view content) {
    Bytes body;
    leb(body, static_cast<std::uint32_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), content.begin(), content.end());
    b.push_back(0);
    leb(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

// Turns any result into text, so that a table can compare success and failure through one string
// column.
template <class R>
std::string text_of(const R& r) {
    return r.ok() ? std::string("(ok)") : r.error().text();
}
// The "content:" prefix keeps a section that was found empty apart from an error text, and the
// bytes behind it show which section was returned.
std::string found(const core::Result<std::span<const std::uint8_t>>& r) {
    return r.ok() ? "content:" + std::string(r->begin(), r->end()) : r.error().text();
}

// Each package isolates one way the walk can end. The malformed ones are written byte by byte,
// because custom() can only write lengths that agree with the content.
TEST(WasmSections, WalkTable) {
    Bytes two = header();
    custom(two, "tovek.mod/4", "{}");
    // A different section sits between the two of the same name, so a duplicate must be noticed
    // even when the two aren't neighbours.
    custom(two, "other", "x");
    custom(two, "tovek.mod/4", "{}");
    Bytes empty = header();
    custom(empty, "tovek.mod/4", "");
    Bytes odd_id = header();
    // A section with id 7F, length 1 and one payload byte. The walk has to step over an id it
    // doesn't know by its length to reach the metadata behind it.
    odd_id.insert(odd_id.end(), {0x7F, 0x01, 0xAA});
    custom(odd_id, "tovek.mod/4", "m");
    Bytes after = header();
    custom(after, "tovek.mod/4", "m");
    // This section declares five bytes and has one. It follows a good metadata section, so the
    // expected failure shows that the walk goes on to the end of the package instead of stopping
    // at the first match.
    after.insert(after.end(), {0x01, 0x05, 0x00});
    Bytes huge = header();
    // FF FF FF FF 0F decodes to 4294967295, the largest 32-bit value. The length itself is valid,
    // so the failure must be about the missing section bytes and not about overflow.
    huge.insert(huge.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    Bytes overflow = header();
    // The fifth byte supplies bits 28 and up. 10 hex sets its bit 4, which is bit 32 of the result
    // and one past what fits.
    overflow.insert(overflow.end(), {0x01, 0x80, 0x80, 0x80, 0x80, 0x10});
    Bytes ends_after_id = header();
    // An id with nothing behind it: the length is what is cut off here, not the section body.
    ends_after_id.push_back(0x01);
    Bytes long_name = header();
    // The section is complete with its two bytes, but the name inside claims five bytes and only
    // one is left. The name length is thus checked against the section's end.
    long_name.insert(long_name.end(), {0x00, 0x02, 0x05, 'a'});
    Bytes seven = header();
    // One byte short of a full preamble.
    seven.pop_back();
    Bytes version2 = header();
    // Index 4 is the low byte of the version number, right behind the four magic bytes.
    version2[4] = 0x02;
    Bytes max_size = header();
    custom(max_size, "tovek.mod/4", "m");
    // An unrelated custom section fills the package to exactly 1 MiB.
    Bytes filler;
    custom(filler, "pad", std::string(kMaxPackageBytes - max_size.size() - 9, 'p'));
    max_size.insert(max_size.end(), filler.begin(), filler.end());
    // Sets the length to the limit whatever the filler's own headers took up, since the size check
    // below depends on the exact byte count.
    max_size.resize(kMaxPackageBytes, 'p');
    Bytes too_big = max_size;
    // One byte over the limit. Together with max_size this pins the limit from both sides.
    too_big.push_back('p');

    const struct {
        Bytes package;
        std::string result;
    } cases[] = {
        {header(), "missing tovek.mod/4 metadata custom section"},
        {two, "duplicate mod metadata section"},
        {empty, "content:"},
        {odd_id, "content:m"},
        {after, "truncated WASM section"},
        {huge, "truncated WASM section"},
        {overflow, "overflowing WASM length"},
        {ends_after_id, "truncated WASM length"},
        {long_name, "truncated WASM custom section"},
        {version2, "invalid WASM header or artifact size"},
        {seven, "invalid WASM header or artifact size"},
        {too_big, "invalid WASM header or artifact size"},
    };
    // The server section name is the one the packages above were built with. In the first case it
    // also turns up in the error, because the text names the section that was sought.
    for (const auto& c : cases) EXPECT_EQ(found(find_wasm_custom_section(c.package, kServerModSection)), c.result);
    EXPECT_EQ(max_size.size(), kMaxPackageBytes);
    // Only the size failure is ruled out, which is enough to show that a package of exactly the
    // limit gets past the size check.
    EXPECT_NE(found(find_wasm_custom_section(max_size, kServerModSection)), "invalid WASM header or artifact size");

    // Longer encodings than needed are accepted; the limit is never read.
    const Bytes zero = {0x80, 0x00, 0x05};
    // The cursor goes in and comes out: reading starts at it and, on success, leaves it behind the
    // last byte used. The second argument is the end that the read may not cross.
    std::size_t at = 0;
    EXPECT_EQ(read_wasm_u32(zero, zero.size(), at).value(), 0u);
    // Two bytes were used, 80 and 00. The 05 behind them belongs to whatever comes next.
    EXPECT_EQ(at, 2u);
    at = 0;
    // With a limit of 1 only the 80 may be read, and it promises another byte, so the number is
    // incomplete.
    EXPECT_EQ(text_of(read_wasm_u32(zero, 1, at)), "truncated WASM length");
    // A fifth byte at the limit is not read, even where the bytes go on.
    const Bytes five = {0x80, 0x80, 0x80, 0x80, 0x05};
    // The cursor is shared by these reads and must be put back to the start before each of them.
    at = 0;
    EXPECT_EQ(text_of(read_wasm_u32(five, 4, at)), "truncated WASM length");
    at = 0;
    // Four bytes of 80 carry no value bits, so the 5 in the fifth byte lands at bit 28: 5 times
    // 268435456 is 1342177280, which still fits in 32 bits.
    EXPECT_EQ(read_wasm_u32(five, 5, at).value(), 5u << 28);
    EXPECT_EQ(at, 5u);
    // A sought name that is no UTF-8 is shown with the replacement character.
    EXPECT_EQ(found(find_wasm_custom_section(header(), "mod\xFF/4")), "missing mod\xEF\xBF\xBD/4 metadata custom section");
}

TEST(Identities, VersionedHandlesAndSplits) {
    // The version may be as large as 4294967295, the highest unsigned 32-bit number; the next one
    // up is among the bad identities below.
    for (const char* good : {"example.arena/1", "a.b/4294967295"}) EXPECT_TRUE(is_valid_versioned_identity(good)) << good;
    // In order: an id without a dot, version zero, a leading zero, a sign, no version, no id, an
    // empty id part, an upper-case letter, a version past 32 bits, and a second slash. Each
    // version thus has a single spelling, so identities can be compared as text.
    for (const char* bad : {"arena/1", "a.b/0", "a.b/01", "a.b/+1", "a.b/", "/1", "a..b/1", "A.b/1", "a.b/4294967296",
                            "a.b/1/2"}) {
        EXPECT_FALSE(is_valid_versioned_identity(bad)) << bad;
    }
    // Splitting gives an optional with the two parts as text; the version stays the string "12"
    // and isn't turned into a number.
    const auto split = split_versioned_identity("example.arena/12");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->id, "example.arena");
    EXPECT_EQ(split->version, "12");
    // The cut is at the first slash and the rest is kept whole. Splitting doesn't validate: this
    // input would fail is_valid_versioned_identity, so a caller that needs a valid identity has to
    // check that separately.
    EXPECT_EQ(split_versioned_identity("a/b/c")->version, "b/c");
    // Without a slash there is nothing to split, and the optional comes back empty.
    EXPECT_FALSE(split_versioned_identity("abc"));
}

// A public handle is "mod.", the module's versioned identity, a dot and the role's name, and it
// matches only for a role of kind Model.
TEST(Identities, PublicHandlesNameModelPatternsOfTheModule) {
    // Only the identity is filled in; the rest of the module stays at its defaults.
    PublicMod module;
    module.metadata.id = "example.arena/3";
    const RolePattern model{"arena.spawn", std::nullopt, std::nullopt, AssetKind::Model};
    // Same name as the model pattern but another kind, so the kind alone decides the second case.
    const RolePattern audio{"arena.spawn", std::nullopt, std::nullopt, AssetKind::Audio};
    struct Case {
        std::string_view name;
        const RolePattern* pattern;
        bool matches;
    } cases[] = {
        {"mod.example.arena/3.arena.spawn", &model, true},
        {"mod.example.arena/3.arena.spawn", &audio, false},
        {"mod.example.arena/4.arena.spawn", &model, false},
        {"mod.example.arena/3.arena.spaw", &model, false},
        {"mod.example.arena/3.arena.spawnx", &model, false},
        {"mod.example.arena/3xarena.spawn", &model, false},
        {"mox.example.arena/3.arena.spawn", &model, false},
        {"example.arena/3.arena.spawn", &model, false},
    };
    // Apart from the audio case, the refusals each spoil one piece of the handle: the version, the
    // role's name cut short or run on, the dot between identity and role, and the "mod." prefix
    // changed or left out.
    for (const Case& c : cases) EXPECT_EQ(matches_public_handle(c.name, module, *c.pattern), c.matches) << c.name;
}

// A declaration that passes every rule. Tests change one thing in a fresh copy, so a failure can
// be put down to that one change.
ClientMetadata client(std::vector<Config> config = {}) {
    ClientMetadata m;
    m.info.name = "hud";
    m.info.title = "Hud";
    m.abi = 1;
    m.id = "example.hud/1";
    m.label = "Hud";
    m.contract = "example.arena/1";
    m.presentation = std::string(kClientPresentationContract);
    // Both permissions matter to the tests: with HudPanels taken away and the panel slot left in
    // place, the declaration is refused.
    m.permissions = {ClientPermission::PublicMatch, ClientPermission::HudPanels};
    m.slots = {PanelSlot::UpperCenter};
    m.config = std::move(config);
    m.memory_pages = 1;
    return m;
}

// The order is default, minimum, maximum. Nothing is checked here, so tests can also build schemas
// whose default or bounds are wrong.
ClientConfigSchema integer(std::int64_t d, std::int64_t min, std::int64_t max) {
    return {ClientConfigSchema::Integer{d, min, max}};
}

TEST(ClientDeclaration, RulesInOrder) {
    // If the unchanged declaration failed, the refusals below would prove nothing, so the test
    // stops here in that case.
    ASSERT_TRUE(validate_client_metadata(client()).ok()) << text_of(validate_client_metadata(client()));
    // Applies one change to a fresh valid declaration and returns the outcome as text. Because the
    // copy is new each time, the cases can't affect each other.
    const auto broken = [](auto change) {
        ClientMetadata m = client();
        change(m);
        return text_of(validate_client_metadata(m));
    };
    const std::string identity = "invalid client metadata identity, ABI, presentation or memory request";
    const std::string lists = "invalid client permissions, slots or dependencies";
    EXPECT_EQ(broken([](ClientMetadata& m) { m.abi = 2; }), identity);
    EXPECT_EQ(broken([](ClientMetadata& m) { m.memory_pages = 0; }), identity);
    // The label is held to a length as well as to its characters: 65 letters are too many, and the
    // next case is short but has a line break.
    EXPECT_EQ(broken([](ClientMetadata& m) { m.label = std::string(65, 'a'); }), identity);
    EXPECT_EQ(broken([](ClientMetadata& m) { m.label = "a\nb"; }), identity);
    // The identity needs its version; the bare name isn't enough.
    EXPECT_EQ(broken([](ClientMetadata& m) { m.id = "example.hud"; }), identity);
    // The slot list still asks for a panel while the permission for panels is gone, so the two
    // lists are checked against each other.
    EXPECT_EQ(broken([](ClientMetadata& m) { m.permissions = {ClientPermission::PublicMatch}; }), lists);
    EXPECT_EQ(broken([](ClientMetadata& m) { m.slots = {PanelSlot::LowerCenter, PanelSlot::LowerCenter}; }), lists);
    // This is the declaration's own identity: a client mod can't depend on itself.
    EXPECT_EQ(broken([](ClientMetadata& m) { m.dependencies = {"example.hud/1"}; }), lists);
    // Both entries are valid by themselves; only the repeated name is refused.
    EXPECT_EQ(broken([](ClientMetadata& m) { m.config = {{"speed", integer(1, 0, 2)}, {"speed", integer(1, 0, 2)}}; }),
              "invalid client config key");
    // The minimum 5 is above the maximum 1. The default 1 is outside that range too, yet the
    // bounds are what gets reported, so they are judged before the default.
    EXPECT_EQ(broken([](ClientMetadata& m) { m.config = {{"speed", integer(1, 5, 1)}}; }),
              "invalid configuration schema bounds");
    // The bounds 1 to 5 are sound here and the default 9 is outside them, which gives the same
    // text as a bad value supplied later.
    EXPECT_EQ(broken([](ClientMetadata& m) { m.config = {{"speed", integer(9, 1, 5)}}; }),
              "configuration type or range mismatch");
    EXPECT_EQ(broken([](ClientMetadata& m) {
                  // The list holds its default, the allowed values, and the least and greatest
                  // number of picks. Three picks can't be made from two values when none may
                  // repeat, so the bounds are invalid.
                  m.config = {{"pick", {ClientConfigSchema::List{{"a"}, {"a", "b"}, 0, 3}}}};
              }),
              "invalid configuration schema bounds");
    EXPECT_EQ(broken([](ClientMetadata& m) {
                  // The allowed values themselves must be distinct, even though the default and
                  // the counts would do.
                  m.config = {{"pick", {ClientConfigSchema::List{{"a"}, {"a", "a"}, 0, 1}}}};
              }),
              "invalid configuration schema bounds");
}

TEST(ClientDeclaration, AdmissionOfTheSection) {
    // The canonical text comes from the project's own writer, and the reader accepts exactly that
    // form.
    const std::string canonical = client_metadata_json_text(client());
    Bytes module = header();
    custom(module, kClientModSection, canonical);
    EXPECT_EQ(text_of(read_client_declaration(module)), "(ok)");
    // Writing and reading back gives an equal declaration, so nothing is lost on the way.
    EXPECT_EQ(read_client_declaration(module).value(), client());

    std::string spaced = canonical;
    // One space after the first colon leaves the JSON's meaning unchanged but not its bytes, and
    // that is enough to be refused.
    spaced.insert(spaced.find(':') + 1, " ");
    EXPECT_EQ(text_of(read_client_metadata(spaced)), "noncanonical client declaration");
    ClientMetadata old = client();
    // Validation accepts this contract name while reading refuses it. Whether a declaration is
    // well formed and whether its contract is supported are separate questions, and only the
    // reader asks the second.
    old.presentation = "tovek.game.presentation/72";
    EXPECT_TRUE(validate_client_metadata(old).ok());
    EXPECT_EQ(text_of(read_client_metadata(client_metadata_json_text(old))), "unsupported client presentation contract");
    // One byte over the budget. The text is nothing but spaces and isn't valid JSON either, so the
    // size must be reported ahead of any syntax error.
    EXPECT_EQ(text_of(read_client_metadata(std::string(kClientMetadataByteBudget + 1, ' '))),
              "document byte budget exceeded");
    EXPECT_EQ(text_of(read_client_declaration(header())), "missing tovek.client/2 metadata custom section");
}

TEST(ClientConfigValues, ChecksAndResolution) {
    const ClientConfigSchema f{ClientConfigSchema::Float{1, 0, 10}};
    // An integer is taken for a float setting and comes back as the double 3.0. Callers have to go
    // on with the returned value and not the one they passed in.
    const auto three = check_client_config_value(f, ConfigValue{std::int64_t{3}});
    ASSERT_TRUE(three.ok());
    EXPECT_EQ(three->held, ConfigValue::Held{3.0});
    const std::string mismatch = "configuration type or range mismatch";
    EXPECT_EQ(text_of(check_client_config_value(f, ConfigValue{std::int64_t{11}})), mismatch);
    const ClientConfigSchema a{ClientConfigSchema::AutoInteger{ConfigValue{std::string("auto")}, 0, 5}};
    EXPECT_TRUE(check_client_config_value(a, ConfigValue{std::string("auto")}).ok());
    // Only the exact word "auto" counts: neither another case nor a trailing space is forgiven.
    EXPECT_EQ(text_of(check_client_config_value(a, ConfigValue{std::string("AUTO")})), mismatch);
    EXPECT_EQ(text_of(check_client_config_value(a, ConfigValue{std::string("auto ")})), mismatch);
    // One to two picks out of a, b and c. The bad lists below are a repeat, too few, a value that
    // isn't allowed, and too many.
    const ClientConfigSchema l{ClientConfigSchema::List{{"a"}, {"a", "b", "c"}, 1, 2}};
    for (const auto& bad : {std::vector<std::string>{"a", "a"}, std::vector<std::string>{}, std::vector<std::string>{"a", "d"},
                            std::vector<std::string>{"a", "b", "c"}}) {
        EXPECT_EQ(text_of(check_client_config_value(l, ConfigValue{bad})), mismatch);
    }
    const ClientConfigSchema s{ClientConfigSchema::String{"", 4, "Name"}};
    // The last two bytes are one accented letter in UTF-8, so the text is four bytes and three
    // characters long and stays within the limit of 4.
    EXPECT_TRUE(check_client_config_value(s, ConfigValue{std::string("ab\xC3\xA9")}).ok());
    EXPECT_EQ(text_of(check_client_config_value(s, ConfigValue{std::string("a\tb")})), mismatch);
    EXPECT_EQ(text_of(check_client_config_value(s, ConfigValue{std::string("abcde")})), mismatch);
    const ClientConfigSchema loadouts{ClientConfigSchema::Loadouts{}};
    // An empty list of strings carries no element that could tell its type, so it is accepted as
    // an empty list of loadouts and comes back in that shape.
    const auto none = check_client_config_value(loadouts, ConfigValue{std::vector<std::string>{}});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->shape(), ConfigValue::Shape::Loadouts);
    json::JsonValue numbers = json::JsonValue::array({json::JsonValue::unsigned_integer(1)});
    // A JSON array has the right outer form, but the number 1 can't be read as a loadout. That has
    // a text of its own, apart from the mismatch that a plain string gets on the next line.
    EXPECT_EQ(text_of(check_client_config_value(loadouts, ConfigValue{numbers})), "invalid loadout configuration");
    EXPECT_EQ(text_of(check_client_config_value(loadouts, ConfigValue{std::string("x")})), mismatch);

    const std::vector<Config> declared = {{"speed", integer(2, 0, 5)}, {"mode", {ClientConfigSchema::Bool{true}}}};
    // Only speed is given. The result also has mode, filled in with its declared default of true.
    const auto resolved = validate_client_config(declared, {{"speed", ConfigValue{std::int64_t{4}}}});
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(*resolved, (ResolvedConfig{{"mode", ConfigValue{true}}, {"speed", ConfigValue{std::int64_t{4}}}}));
    EXPECT_EQ(text_of(validate_client_config(declared, {{"other", ConfigValue{true}}})), "unknown mod configuration key");
    // The value's failure is prefixed with the setting's name; an unknown key, just above, has no
    // such prefix.
    EXPECT_EQ(text_of(validate_client_config(declared, {{"speed", ConfigValue{std::int64_t{9}}}})),
              "speed: configuration type or range mismatch");
}

// A small valid loadout. Health is a parameter because 0 makes a loadout that can still be read
// but breaks a rule.
LoadoutDef loadout(std::string id, std::uint8_t health = 100) {
    LoadoutDef l;
    l.id = std::move(id);
    l.label = "Kit";
    l.health = health;
    l.items = {LoadoutItem{"rifle", {}, {}}};
    return l;
}

// Meant for text that is known to be valid JSON: the parse result is unwrapped at once, with no
// failure handed back to the test.
json::JsonValue json_of(const std::string& text) { return json::parse_json_value(text).value(); }

// A loadouts setting given JSON: the array reads as its loadouts, element by
// element, and a reading failure anywhere outranks a rule broken earlier.
TEST(ClientConfigValues, LoadoutsReadFromJson) {
    const ClientConfigSchema schema{ClientConfigSchema::Loadouts{}};
    const std::vector<LoadoutDef> two = {loadout("a"), loadout("b")};
    // The loadouts go out as canonical JSON and are parsed into a generic value, so the check has
    // to rebuild typed loadouts from it.
    const auto read = check_client_config_value(schema, ConfigValue{json_of(canonical_json_text(two))});
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read->held, ConfigValue::Held{two});

    const std::string mismatch = "configuration type or range mismatch";
    const std::string unreadable = "invalid loadout configuration";
    // Health 0 gives a loadout that reads well but is refused afterwards, which is what the
    // ordering cases below need.
    const std::string weak = canonical_json_text(loadout("a", 0));
    struct Case {
        std::string json;
        std::string text;
    };
    // The third case shows the order: its first element breaks a rule, but the 7 behind it can't
    // be read, and that is what gets reported. So all elements are read before any is judged. An
    // object in place of the array also counts as unreadable, and an empty array is fine.
    const Case cases[] = {
        {canonical_json_text(std::vector<LoadoutDef>{loadout("a"), loadout("a")}), mismatch},
        {"[" + weak + "]", mismatch},
        {"[" + weak + ",7]", unreadable},
        {"[" + canonical_json_text(loadout("a")) + ",{\"id\":\"b\"}]", unreadable},
        {"{\"id\":\"a\"}", unreadable},
        {"[]", "(ok)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(check_client_config_value(schema, ConfigValue{json_of(c.json)})), c.text) << c.json;
    }
}

// Every bound is inclusive, for a schema's own bounds and for the values
// it takes.
TEST(ClientConfigValues, BoundsAreInclusive) {
    using S = ClientConfigSchema;
    const std::string bounds = "invalid configuration schema bounds";
    // The numbers in a dictionary schema limit key and value length, and neither may be 0. A range
    // may shrink to one value, as in 2 to 2. A string's limit runs from 1 to 128. An enum default
    // that isn't among its values is reported as a value mismatch, not as bad bounds.
    const std::pair<S, std::string> schemas[] = {
        {{S::Dictionary{{}, 1, 1, "Names"}}, "(ok)"},
        {{S::Dictionary{{}, 0, 1, "Names"}}, bounds},
        {{S::Dictionary{{}, 1, 0, "Names"}}, bounds},
        {{S::AutoInteger{ConfigValue{std::int64_t{0}}, 0, 0}}, "(ok)"},
        {{S::AutoInteger{ConfigValue{std::int64_t{0}}, -1, 0}}, bounds},
        {{S::Float{2, 2, 2}}, "(ok)"},
        {{S::Float{2, 2, 1.5}}, bounds},
        {{S::String{"", 1, "Name"}}, "(ok)"},
        {{S::String{"", 128, "Name"}}, "(ok)"},
        {{S::String{"", 0, "Name"}}, bounds},
        {{S::String{"", 129, "Name"}}, bounds},
        {{S::Enum{"b", {"a", "b"}}}, "(ok)"},
        {{S::Enum{"c", {"a", "b"}}}, "configuration type or range mismatch"},
    };
    for (const auto& [schema, text] : schemas) {
        // The variant index tells which kind of schema failed, as the texts alone repeat from row
        // to row.
        EXPECT_EQ(text_of(check_client_schema(schema)), text) << schema.variant.index();
    }

    const std::string mismatch = "configuration type or range mismatch";
    // Keys of at most 2 bytes, values of at most 3. So "ab" with "abc" just fits, while "abc" as a
    // key or "abcd" as a value is one too long.
    const ClientConfigSchema dictionary{S::Dictionary{{}, 2, 3, "Names"}};
    const ClientConfigSchema number{S::Integer{2, 1, 5}};
    const ClientConfigSchema ratio{S::Float{1, 0.5, 2.5}};
    const ClientConfigSchema choice{S::Enum{"a", {"a", "b"}}};
    // The rows point at the schemas above, which live until the end of the test. Two dictionary
    // rows are within the length limits and fail on their characters: C2 85 is the control
    // character U+0085 in UTF-8, and 7F is the delete character. An empty key is refused as well.
    const std::tuple<const ClientConfigSchema*, ConfigValue, std::string> values[] = {
        {&dictionary, ConfigValue{ConfigDictionary{{"ab", "abc"}}}, "(ok)"},
        {&dictionary, ConfigValue{ConfigDictionary{{"abc", "a"}}}, mismatch},
        {&dictionary, ConfigValue{ConfigDictionary{{"a", "abcd"}}}, mismatch},
        {&dictionary, ConfigValue{ConfigDictionary{{"", "a"}}}, mismatch},
        {&dictionary, ConfigValue{ConfigDictionary{{"a", "\xC2\x85"}}}, mismatch},
        {&dictionary, ConfigValue{ConfigDictionary{{"a\x7F", "a"}}}, mismatch},
        {&number, ConfigValue{std::int64_t{1}}, "(ok)"},
        {&number, ConfigValue{std::int64_t{5}}, "(ok)"},
        {&number, ConfigValue{std::int64_t{0}}, mismatch},
        {&number, ConfigValue{std::int64_t{6}}, mismatch},
        {&ratio, ConfigValue{0.5}, "(ok)"},
        {&ratio, ConfigValue{2.5}, "(ok)"},
        {&ratio, ConfigValue{0.49}, mismatch},
        {&ratio, ConfigValue{2.51}, mismatch},
        {&choice, ConfigValue{std::string("b")}, "(ok)"},
        {&choice, ConfigValue{std::string("c")}, mismatch},
    };
    for (const auto& [schema, value, text] : values) {
        EXPECT_EQ(text_of(check_client_config_value(*schema, value)), text) << schema->variant.index();
    }
}

// At most 65,535 loadouts, given as loadouts or as JSON.
TEST(ClientConfigValues, LoadoutCountLimit) {
    const ClientConfigSchema schema{ClientConfigSchema::Loadouts{}};
    std::vector<LoadoutDef> most;
    // Every loadout gets its own id, since a repeated one would be refused by itself and hide the
    // count rule.
    for (std::size_t i = 0; i < kMaxLoadoutsPerSetting; ++i) most.push_back(loadout("l" + std::to_string(i)));
    EXPECT_EQ(text_of(check_client_config_value(schema, ConfigValue{most})), "(ok)");
    json::JsonValue::Array elements;
    // Each loadout is converted separately, so both containers hold the same loadouts and grow in
    // step.
    for (const LoadoutDef& l : most) elements.push_back(json_of(canonical_json_text(l)));
    EXPECT_EQ(text_of(check_client_config_value(schema, ConfigValue{json::JsonValue::array(elements)})), "(ok)");

    most.push_back(loadout("extra"));
    // Converts the element just added to the typed list, so it has to come after that push. Both
    // containers now hold one more than the limit.
    elements.push_back(json_of(canonical_json_text(most.back())));
    const std::string mismatch = "configuration type or range mismatch";
    EXPECT_EQ(text_of(check_client_config_value(schema, ConfigValue{most})), mismatch);
    EXPECT_EQ(text_of(check_client_config_value(schema, ConfigValue{json::JsonValue::array(elements)})), mismatch);
}

// A list setting's allowed values need not be sorted; each element is one
// of them and none comes twice.
TEST(ClientConfigValues, ListElementsAmongUnsortedValues) {
    // The allowed values are out of order on purpose, and "a" is a prefix of "ab". A lookup that
    // relied on sorting or compared only prefixes would get some of the cases below wrong.
    const ClientConfigSchema list{ClientConfigSchema::List{{}, {"c", "a", "b", "ab"}, 0, 4}};
    const std::string mismatch = "configuration type or range mismatch";
    // The accepted lists include all four values in yet another order, so the order of the picks
    // is free as well. A repeat is found even with another pick in between, and "abc" isn't taken
    // for "ab".
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"b", "c", "a", "ab"}, "(ok)"}, {{"c"}, "(ok)"},       {{"ab", "a"}, "(ok)"},
        {{"c", "c"}, mismatch},          {{"a", "ab", "a"}, mismatch}, {{"abc"}, mismatch},
        {{""}, mismatch},                {{"d"}, mismatch},
    };
    for (const auto& [given, text] : cases) {
        EXPECT_EQ(text_of(check_client_config_value(list, ConfigValue{given})), text) << given.size();
    }
    // The default is held to the same rules.
    EXPECT_EQ(text_of(check_client_schema({ClientConfigSchema::List{{"b", "b"}, {"b", "a"}, 0, 2}})), mismatch);
    EXPECT_EQ(text_of(check_client_schema({ClientConfigSchema::List{{"b", "a"}, {"b", "a"}, 0, 2}})), "(ok)");
    // The empty default is fine here; the repeated "b" among the allowed values makes the schema
    // itself invalid.
    EXPECT_EQ(text_of(check_client_schema({ClientConfigSchema::List{{}, {"b", "a", "b"}, 0, 2}})),
              "invalid configuration schema bounds");
}

// A component's configuration is checked in place: the same failures, in
// the same order, as resolving it, and "resolved" exactly when the
// resolution would equal what was given.
TEST(ClientConfigValues, CheckedInPlaceAsResolved) {
    // Speed is declared first and kit last, the reverse of their alphabetical order. The last case
    // below depends on that.
    const std::vector<Config> declared = {
        {"speed", integer(2, 0, 5)},
        {"ratio", {ClientConfigSchema::Float{1, 0, 10}}},
        {"picks", {ClientConfigSchema::List{{}, {"c", "a", "b"}, 0, 3}}},
        {"kit", {ClientConfigSchema::Loadouts{}}},
    };
    using Given = std::map<std::string, ConfigValue>;
    // Every declared name is present and each value already has the type that resolving would
    // produce, so resolving changes nothing.
    const Given complete = {
        {"speed", ConfigValue{std::int64_t{4}}},
        {"ratio", ConfigValue{2.5}},
        {"picks", ConfigValue{std::vector<std::string>{"b", "c", "a"}}},
        {"kit", ConfigValue{std::vector<LoadoutDef>{loadout("a")}}},
    };
    const auto with = [&](const std::string& name, ConfigValue v) {
        Given g = complete;
        // Replaces the value under an existing name; a plain insert would leave the old one in
        // place and the case would test nothing.
        g.insert_or_assign(name, std::move(v));
        return g;
    };
    const auto without = [&](const std::string& name) {
        Given g = complete;
        g.erase(name);
        return g;
    };
    Given unknown = complete;
    unknown.emplace("other", ConfigValue{true});
    Given two_failures = with("speed", ConfigValue{std::int64_t{9}});
    // Two settings now fail. The map iterates kit before speed, while the declarations have speed
    // first, so the expected text shows that the declarations set the order.
    two_failures.insert_or_assign("kit", ConfigValue{json_of("[1]")});
    const std::string mismatch = "configuration type or range mismatch";
    struct Case {
        const char* what;
        Given given;
        std::string outcome;  // "resolved", "incomplete" or the failure
    };
    // "Incomplete" isn't a failure: the settings are acceptable, but resolving would alter them.
    // It adds a default, turns 3 into 3.0, reads loadouts from JSON, or turns an empty text list
    // into an empty loadout list.
    const Case cases[] = {
        {"complete", complete, "resolved"},
        {"a name left to its default", without("ratio"), "incomplete"},
        {"an integer for a float", with("ratio", ConfigValue{std::int64_t{3}}), "incomplete"},
        {"loadouts as JSON", with("kit", ConfigValue{json_of(canonical_json_text(std::vector{loadout("a")}))}),
         "incomplete"},
        {"no loadouts as a text list", with("kit", ConfigValue{std::vector<std::string>{}}), "incomplete"},
        {"an undeclared name", unknown, "unknown mod configuration key"},
        {"a repeated pick", with("picks", ConfigValue{std::vector<std::string>{"a", "a"}}), "picks: " + mismatch},
        {"unreadable loadouts", with("kit", ConfigValue{json_of("[1]")}), "kit: invalid loadout configuration"},
        {"the first failure in declaration order", two_failures,
         "speed: " + mismatch},
    };
    for (const Case& c : cases) {
        // The result has three outcomes: an error, true when nothing would change, and false when
        // the settings are valid but still have to be resolved.
        const auto in_place = client_config_is_resolved(declared, c.given);
        const std::string checked = !in_place.ok() ? in_place.error().text() : *in_place ? "resolved" : "incomplete";
        EXPECT_EQ(checked, c.outcome) << c.what;
        // The same input goes through the full resolution and must end in the same word, so a rule
        // changed in one of the two functions but not in the other shows up here.
        const auto resolution = validate_client_config(declared, c.given);
        const std::string resolved = !resolution.ok()              ? resolution.error().text()
                                     : *resolution == c.given ? "resolved"
                                                              : "incomplete";
        EXPECT_EQ(resolved, c.outcome) << c.what;
    }
}

// The smallest module the tests use that passes every rule; the tests change one thing at a time
// in a fresh copy.
ModMetadata server_mod() {
    ModMetadata m;
    m.info.name = "arena";
    m.info.title = "Arena";
    m.version = 4;
    m.id = "example.arena/1";
    m.abi = 27;
    m.hooks = {Hook::Init};
    return m;
}

// Builds a well-formed hash from one repeated hex digit. The same letter gives the same hash, so
// tests choose whether two assets share their content or not.
std::string asset_hash(char c) { return "sha256:" + std::string(64, c); }

TEST(ServerModMetadata, CoherenceRulesInOrder) {
    // The refusals below mean something only if the unchanged module passes, so the test ends here
    // if it doesn't.
    ASSERT_EQ(text_of(validate_mod_metadata(server_mod())), "(ok)");
    const auto broken = [](auto change) {
        ModMetadata m = server_mod();
        change(m);
        return text_of(validate_mod_metadata(m));
    };
    const std::string checkpoint =
        "private match checkpoint/validation requires paired module-level save_match/load_match hooks";
    // The full set in its valid form: a private checkpoint with save, load and validate hooks, all
    // at module level.
    EXPECT_EQ(broken([](ModMetadata& m) {
                  m.checkpoint = CheckpointMode::Private;
                  m.hooks = {Hook::Init, Hook::SaveMatch, Hook::LoadMatch, Hook::ValidateMatch};
              }),
              "(ok)");
    // The validate hook alone, without a private checkpoint and its save and load pair, is
    // refused.
    EXPECT_EQ(broken([](ModMetadata& m) { m.hooks.push_back(Hook::ValidateMatch); }), checkpoint);
    EXPECT_EQ(broken([](ModMetadata& m) {
                  m.checkpoint = CheckpointMode::Private;
                  m.hooks = {Hook::Init, Hook::SaveMatch, Hook::LoadMatch};
                  ModFeature feature;
                  feature.id = "f";
                  // The module-level hooks are complete here, so the only trouble is that a
                  // feature declares a save hook too.
                  feature.hooks = {Hook::SaveMatch};
                  m.features.push_back(feature);
              }),
              checkpoint);
    EXPECT_EQ(broken([](ModMetadata& m) {
                  // Two roles may share one asset as long as kind and size agree; the next case
                  // changes the size to 11 and fails, because one hash can't stand for two sizes.
                  m.assets = {{"a.one", {asset_hash('a'), AssetKind::Model, 10}},
                              {"a.two", {asset_hash('a'), AssetKind::Model, 10}}};
              }),
              "(ok)");
    EXPECT_EQ(broken([](ModMetadata& m) {
                  m.assets = {{"a.one", {asset_hash('a'), AssetKind::Model, 10}},
                              {"a.two", {asset_hash('a'), AssetKind::Model, 11}}};
              }),
              "conflicting type/size for a mod asset hash");
    EXPECT_EQ(broken([](ModMetadata& m) { m.assets = {{"a.one", {asset_hash('a'), AssetKind::Model, 0}}}; }),
              "invalid mod asset byte count");
    // 201326592 bytes is 192 MiB, the most that a single asset may have.
    EXPECT_EQ(broken([](ModMetadata& m) { m.assets = {{"a.one", {asset_hash('a'), AssetKind::Model, 201326592}}}; }),
              "(ok)");
    EXPECT_EQ(broken([](ModMetadata& m) {
                  // Each asset is within the limit for one, but 2 times 100663297 is 201326594,
                  // two bytes above the budget for all of them. The hashes differ, so these are
                  // two separate contents.
                  m.assets = {{"a.one", {asset_hash('a'), AssetKind::Model, 100663297}},
                              {"a.two", {asset_hash('b'), AssetKind::Model, 100663297}}};
              }),
              "mod assets exceed content byte budget");
    // The text gives the identity and the ABI but not the version, even when the version is what
    // was wrong.
    EXPECT_EQ(broken([](ModMetadata& m) { m.version = 3; }),
              "unsupported mod metadata identity/version/ABI: example.arena/1 (ABI 27)");
    EXPECT_EQ(broken([](ModMetadata& m) { m.abi = 0; }),
              "unsupported mod metadata identity/version/ABI: example.arena/1 (ABI 0)");
    // The flag says whether a capability is exclusive. Some capabilities fix the answer:
    // game.teams has to be exclusive, and server.kick in the next case must not be.
    EXPECT_EQ(broken([](ModMetadata& m) { m.provides = {{"game.teams", false}}; }),
              "capability game.teams requires exclusive policy");
    EXPECT_EQ(broken([](ModMetadata& m) { m.provides = {{"server.kick", true}}; }),
              "capability server.kick requires composable policy");
    // The label itself is fine; what is missing is the game.player_lifecycle capability. The next
    // test declares it and the same label passes.
    EXPECT_EQ(broken([](ModMetadata& m) { m.clock_labels = {"Respawn"}; }), "invalid lifecycle clock labels");
    EXPECT_EQ(broken([](ModMetadata& m) { m.required_commands = {56}; }), "unsupported or duplicate required command");
    EXPECT_EQ(broken([](ModMetadata& m) { m.required_commands = {55}; }), "(ok)");
    // Tick is a real hook, but the module has no Init. The text returned is the shared one for
    // capabilities, features and keys, so it doesn't mention hooks.
    EXPECT_EQ(broken([](ModMetadata& m) { m.hooks = {Hook::Tick}; }),
              "duplicate/invalid capability, feature or config key; feature modules declare providers inside features");
    EXPECT_EQ(broken([](ModMetadata& m) {
                  m.provides = {{"game.bots", false}};
                  m.hooks = {Hook::Init, Hook::Bot};
              }),
              "(ok)");
    EXPECT_EQ(broken([](ModMetadata& m) {
                  m.provides = {{"game.bots", false}};
                  // The bot module above was valid; adding the Tick hook is what breaks it.
                  m.hooks = {Hook::Init, Hook::Bot, Hook::Tick};
              }),
              "bot modules require isolated game.bots authority and Init/Bot or private checkpoint hooks");
    EXPECT_EQ(broken([](ModMetadata& m) {
                  // A pattern with the {id} placeholder names the system it belongs to, and with
                  // game.weapons it may narrow the match by weapon class. Without a system, as in
                  // the next case, the pattern is refused.
                  m.roles = {{"game.weapon.{id}.model", std::string("game.weapons"), WeaponClass::Melee, AssetKind::Model}};
              }),
              "(ok)");
    EXPECT_EQ(broken([](ModMetadata& m) { m.roles = {{"game.weapon.{id}.model", std::nullopt, std::nullopt, AssetKind::Model}}; }),
              "invalid dynamic content role pattern");
    EXPECT_EQ(broken([](ModMetadata& m) { m.map.objective_anchor_per_team = 5; }), "map requirements exceed bounds");
    // A setting's own failure is passed on with the setting's name in front.
    EXPECT_EQ(broken([](ModMetadata& m) { m.config = {{"speed", integer(1, 5, 1)}}; }),
              "speed: invalid configuration schema bounds");
}

// The rules the coherence table above leaves out, each case one change to a
// valid module: map data, labels, commands, keys and the per-unit checks.
TEST(ServerModMetadata, MapDataKeysAndUnitRules) {
    const auto broken = [](auto change) {
        ModMetadata m = server_mod();
        change(m);
        return text_of(validate_mod_metadata(m));
    };
    // Builds a map data contract whose schema is an object with one integer field, together with a
    // JSON object that gives this field the value 3. Tests vary the identity, the field name and
    // the features it refers to.
    const auto contract = [](std::string id, std::string field, std::vector<std::string> features = {}) {
        ObjectSchema object;
        object.fields.emplace(field, ConfigSchema{IntegerSchema{0, 9}});
        return Contract{std::move(id), std::move(features), ConfigSchema{std::move(object)},
                        json_of("{\"" + field + "\":3}")};
    };
    const auto feature = [](std::string id) {
        ModFeature f;
        f.id = std::move(id);
        return f;
    };
    // Declares the capability that clock labels need, so that a refusal in these cases can only
    // come from the labels.
    const auto lifecycle = [](ModMetadata& m, std::vector<std::string> labels) {
        m.provides = {{"game.player_lifecycle", true}};
        m.clock_labels = std::move(labels);
    };
    const auto numbered = [](std::size_t n) {
        std::vector<std::string> labels;
        // The labels L0, L1 and so on are all different, so the count cases can't fail on a
        // repeated label.
        for (std::size_t i = 0; i < n; ++i) labels.push_back("L" + std::to_string(i));
        return labels;
    };
    const std::string map_data = "invalid/duplicate map data declaration";
    const std::string keys =
        "duplicate/invalid capability, feature or config key; feature modules declare providers inside features";
    const std::string unit = "duplicate/invalid dependency, conflict or hook";
    const std::string presentation = "duplicate presentation ID across module features";
    const std::string labels = "invalid lifecycle clock labels";
    struct Case {
        const char* what;
        // The cases capture different helpers, so each lambda has its own type; std::function lets
        // one table hold them all. The captured helpers are locals that outlive the table.
        std::function<void(ModMetadata&)> change;
        std::string outcome;
    };
    const Case cases[] = {
        {"a contract", [&](ModMetadata& m) { m.map_data = {contract("arena.layout/1", "spots")}; }, "(ok)"},
        {"a config entry and a contract field of one name",
         [&](ModMetadata& m) {
             m.config = {{"speed", integer(1, 0, 2)}};
             // The config entry and the contract field are each valid, but they share one set of
             // names, so "speed" would be ambiguous.
             m.map_data = {contract("arena.layout/1", "speed")};
         },
         "ambiguous mod configuration field"},
        {"two contracts with one field name",
         [&](ModMetadata& m) { m.map_data = {contract("arena.layout/1", "spots"), contract("arena.marks/1", "spots")}; },
         "ambiguous mod configuration field"},
        {"two versions of one block",
         [&](ModMetadata& m) { m.map_data = {contract("arena.layout/1", "spots"), contract("arena.layout/2", "marks")}; },
         map_data},
        {"a contract of an unversioned id", [&](ModMetadata& m) { m.map_data = {contract("arena.layout", "spots")}; },
         "invalid map data contract identity/root"},
        {"a contract naming a feature the module has",
         [&](ModMetadata& m) {
             m.features = {feature("flags")};
             // Features referred to by a contract must exist in the same module; the next case
             // leaves the feature out and fails.
             m.map_data = {contract("arena.layout/1", "spots", {"flags"})};
         },
         "(ok)"},
        {"a contract naming a feature the module lacks",
         [&](ModMetadata& m) { m.map_data = {contract("arena.layout/1", "spots", {"flags"})}; }, map_data},
        {"a label with its provider", [&](ModMetadata& m) { lifecycle(m, {"Respawn"}); }, "(ok)"},
        {"a label twice", [&](ModMetadata& m) { lifecycle(m, {"Respawn", "Respawn"}); }, labels},
        {"an empty label", [&](ModMetadata& m) { lifecycle(m, {""}); }, labels},
        {"a label of 65 bytes", [&](ModMetadata& m) { lifecycle(m, {std::string(65, 'a')}); }, labels},
        {"a label with a control character", [&](ModMetadata& m) { lifecycle(m, {"a\xC2\x85"}); }, labels},
        {"65,536 labels", [&](ModMetadata& m) { lifecycle(m, numbered(65'536)); }, "(ok)"},
        {"65,537 labels", [&](ModMetadata& m) { lifecycle(m, numbered(65'537)); }, labels},
        {"command 0", [](ModMetadata& m) { m.required_commands = {0}; }, "unsupported or duplicate required command"},
        {"a command twice", [](ModMetadata& m) { m.required_commands = {3, 3}; },
         "unsupported or duplicate required command"},
        {"a feature beside a module-level capability",
         [&](ModMetadata& m) {
             m.features = {feature("flags")};
             // Once a module has features, its capabilities belong inside them, so one at module
             // level is refused.
             m.provides = {{"arena.score", true}};
         },
         keys},
        {"one capability in two features",
         [&](ModMetadata& m) {
             m.features = {feature("flags"), feature("score")};
             m.features[0].provides = {{"arena.score", true}};
             // The same capability twice in one module is refused even when two different features
             // declare it.
             m.features[1].provides = {{"arena.score", true}};
         },
         keys},
        {"two features of one id", [&](ModMetadata& m) { m.features = {feature("flags"), feature("flags")}; }, keys},
        {"a config name that is no content id", [](ModMetadata& m) { m.config = {{"Speed", integer(1, 0, 2)}}; }, keys},
        {"one action id at module level and in a feature",
         [&](ModMetadata& m) {
             m.presentation.actions = {{"act", "Act", std::nullopt}};
             m.features = {feature("flags")};
             // Action ids are compared across the module and all its features, so an identical
             // action in a feature still clashes.
             m.features[0].presentation.actions = {{"act", "Act", std::nullopt}};
         },
         presentation},
        {"one channel id in two features",
         [&](ModMetadata& m) {
             m.features = {feature("flags"), feature("score")};
             m.features[0].presentation.channels = {{"talk", "Talk", false}};
             m.features[1].presentation.channels = {{"talk", "Talk", false}};
         },
         presentation},
        {"one signal id at module level and in a feature",
         [&](ModMetadata& m) {
             m.presentation.signals = {{"go", "Go"}};
             m.features = {feature("flags")};
             // Signals differ from actions and channels here: the same one may appear at module
             // level and in a feature.
             m.features[0].presentation.signals = {{"go", "Go"}};
         },
         "(ok)"},
        {"a hook twice", [](ModMetadata& m) { m.hooks = {Hook::Init, Hook::Tick, Hook::Tick}; }, unit},
        {"a requirement twice", [](ModMetadata& m) { m.requires_ids = {"base.rules", "base.rules"}; }, unit},
        {"a conflict that is no content id", [](ModMetadata& m) { m.conflicts = {"Other"}; }, unit},
        {"a bot hook outside a bot module", [](ModMetadata& m) { m.hooks = {Hook::Init, Hook::Bot}; }, unit},
        {"a bot hook in a feature",
         [&](ModMetadata& m) {
             m.features = {feature("flags")};
             // The bot hook is refused inside a feature just as it is outside a bot module.
             m.features[0].hooks = {Hook::Bot};
         },
         unit},
        {"a constraint with min above max", [](ModMetadata& m) { m.constraints = {{"game.teams", 2, 1}}; },
         "invalid cardinality constraint"},
        {"a constraint with min equal to max", [](ModMetadata& m) { m.constraints = {{"game.teams", 1, 1}}; }, "(ok)"},
        {"a fixed role with a system",
         [](ModMetadata& m) { m.roles = {{"arena.flag", std::string("game.teams"), std::nullopt, AssetKind::Model}}; },
         "invalid dynamic content role pattern"},
        {"a weapons filter outside game.weapons",
         [](ModMetadata& m) {
             // The weapon class filter has meaning only for game.weapons, so it is refused with
             // another system.
             m.roles = {{"arena.{id}.flag", std::string("game.teams"), WeaponClass::Melee, AssetKind::Model}};
         },
         "invalid dynamic content role pattern"},
        {"a feature's spawn regions above 4",
         [&](ModMetadata& m) {
             m.features = {feature("flags")};
             // The limit of 4 holds for each feature's own map needs, not only for the module's.
             m.features[0].map.spawn_region_per_team = 5;
         },
         "map requirements exceed bounds"},
        {"a marker notice without marker authority",
         [](ModMetadata& m) {
             m.presentation.events.push_back({});
             m.presentation.events[0].id = "flag";
             m.presentation.events[0].text = "Flag";
             m.presentation.events[0].marker_notice = MarkerEvent::Taken;
             m.presentation.events[0].feed = FeedKind::Game;
         },
         "objective announcements require marker authority"},
        {"a marker notice with a feature's marker authority",
         [&](ModMetadata& m) {
             m.features = {feature("flags"), feature("marks")};
             m.features[0].presentation.events.push_back({});
             m.features[0].presentation.events[0].id = "flag";
             m.features[0].presentation.events[0].text = "Flag";
             m.features[0].presentation.events[0].marker_notice = MarkerEvent::Taken;
             m.features[0].presentation.events[0].feed = FeedKind::Game;
             // The notice is in one feature and the marker capability in another, which is enough:
             // the authority is looked for across the whole module.
             m.features[1].provides = {{"game.markers", true}};
         },
         "(ok)"},
        {"an asset of 1 byte", [](ModMetadata& m) { m.assets = {{"a.one", {asset_hash('a'), AssetKind::Model, 1}}}; },
         "(ok)"},
        {"an asset of 201,326,593 bytes",
         [](ModMetadata& m) { m.assets = {{"a.one", {asset_hash('a'), AssetKind::Model, 201'326'593}}}; },
         "invalid mod asset byte count"},
        {"two assets of exactly the budget",
         [](ModMetadata& m) {
             // 201326591 plus 1 is 201326592, exactly the budget, so the sum may reach it but not
             // pass it.
             m.assets = {{"a.one", {asset_hash('a'), AssetKind::Model, 201'326'591}},
                         {"a.two", {asset_hash('b'), AssetKind::Audio, 1}}};
         },
         "(ok)"},
        {"a placeholder whose replacement leaves an empty part",
         [](ModMetadata& m) { m.roles = {{"arena.{id}..flag", std::string("game.teams"), std::nullopt, AssetKind::Model}}; },
         "invalid dynamic content role pattern"},
        {"commands 1 and 55", [](ModMetadata& m) { m.required_commands = {1, 55}; }, "(ok)"},
        {"4 anchors and 4 spawn regions",
         [](ModMetadata& m) {
             m.map.objective_anchor_per_team = 4;
             m.map.spawn_region_per_team = 4;
         },
         "(ok)"},
        {"5 spawn regions", [](ModMetadata& m) { m.map.spawn_region_per_team = 5; }, "map requirements exceed bounds"},
        {"an asset role that is no dotted identifier",
         [](ModMetadata& m) { m.assets = {{"Arena.flag", {asset_hash('a'), AssetKind::Model, 10}}}; },
         "invalid mod asset role Arena.flag"},
        {"a private checkpoint without load_match",
         [](ModMetadata& m) {
             m.checkpoint = CheckpointMode::Private;
             // Save without load is half a pair, and a private checkpoint needs both.
             m.hooks = {Hook::Init, Hook::SaveMatch};
         },
         "private match checkpoint/validation requires paired module-level save_match/load_match hooks"},
    };
    // The case's description is printed on a failure, since many rows share one expected text.
    for (const Case& c : cases) EXPECT_EQ(broken(c.change), c.outcome) << c.what;
}

TEST(ServerModMetadata, PackageAdmissionAndAbi) {
    ModMetadata m = server_mod();
    // Wraps metadata text in an otherwise bare package, so each case below goes through the
    // section walk before the text is read.
    const auto package = [](const std::string& text) {
        Bytes b = header();
        custom(b, kServerModSection, text);
        return b;
    };
    EXPECT_EQ(check_server_mod_abi(package(mod_metadata_json_text(m))).value(), m);
    // ABI 26 is still coherent metadata, and validation accepts it; only the server's ABI check
    // refuses it, with a different text. Both checks are needed before a module can be accepted
    // for running.
    m.abi = 26;
    EXPECT_TRUE(validate_mod_metadata(m).ok());
    EXPECT_EQ(text_of(check_server_mod_abi(package(mod_metadata_json_text(m)))),
              "unsupported server mod ABI: example.arena/1 (ABI 26)");
    std::string spaced = mod_metadata_json_text(server_mod());
    // The space goes right behind the opening brace: still valid JSON, but no longer the canonical
    // bytes.
    spaced.insert(1, " ");
    EXPECT_EQ(text_of(read_mod_metadata(package(spaced))), "noncanonical mod metadata");
    // Forty-nine open brackets that are never closed. The nesting budget is reported and not the
    // missing ends, so the depth is checked while parsing goes on.
    EXPECT_EQ(text_of(read_mod_metadata(package(std::string(49, '[')))), "JSON nesting budget exceeded");
    // The column points at the end of the key: the brace and the quoted name take up 7 characters.
    // The unknown field is thus reported before its value is looked at, and the text lists the
    // accepted fields.
    EXPECT_EQ(text_of(read_mod_metadata(package(R"({"name":1})"))),
              "unknown field `name`, expected one of `checkpoint`, `map_data`, `assets`, `info`, `version`, `id`, `abi`, "
              "`client_contract`, `required_commands`, `clock_labels`, `provides`, `requires`, `conflicts`, "
              "`features`, `constraints`, `hooks`, `roles`, `config`, `map`, `presentation` at line 1 column 7");
}

}  // namespace
}  // namespace tovek::defs::mod_checks_test
