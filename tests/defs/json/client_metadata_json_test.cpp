/*
 * Checks that a client mod's metadata, its artifact information and the session component wrapping
 * them read from object and array forms and write back as canonical text. Texts are built by small
 * helpers and then edited to break one thing at a time. The outcome helpers turn a result into a
 * single string, either the canonical text or the error, so one table column can hold both.
 * Expected error columns are mostly computed from the edited text by searching it for a marker.
 */
#include "defs/json/client_metadata_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "defs/canonical.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs::client_metadata_json_test {
namespace {

// Works for a type T that has a canonical_json_text overload. Success and failure share one
// string, so an unexpected error shows its message in the failed comparison.
template <class T>
std::string outcome(const json::JsonResult<T>& r) {
    return r.ok() ? canonical_json_text(*r) : r.error().to_string();
}
std::string metadata_outcome(std::string_view text) { return outcome(read_client_metadata_json(text)); }
std::string component_outcome(std::string_view text) { return outcome(read_component_json(text)); }

// " at line 1 column N", N just after `marker` (+ extra) in a one-line text.
std::string after(std::string_view text, std::string_view marker, std::size_t extra = 0) {
    // Finds the first occurrence, so a marker must not appear earlier in the text. The zero-based
    // offset plus the marker's length is the one-based column of its last character: a
    // one-character marker at offset 8 gives column 9.
    const std::size_t at = text.find(marker);
    EXPECT_NE(at, std::string_view::npos) << marker;
    return " at line 1 column " + std::to_string(at + marker.size() + extra);
}

// Already canonical, with its keys in declared order and the null license spelled out, because it
// is used unchanged in both input and expected texts.
constexpr std::string_view kInfo =
    R"({"name":"hud","title":"Hud","description":"d","authors":["a"],"license":null,"origins":[]})";

// The canonical metadata with the given permissions, slots and config list.
std::string metadata(std::string_view permissions = "[]", std::string_view slots = "[]",
                     std::string_view config = "[]") {
    // The arguments are pasted in as raw JSON, so tests can pass malformed lists as well as good
    // ones. Key order and spacing must match the canonical writer exactly, since many cases
    // compare against this very text.
    return R"({"info":)" + std::string(kInfo) + R"(,"abi":1,"id":"mod.hud","label":"Hud","contract":"hud/1",)" +
           R"("presentation":"p","permissions":)" + std::string(permissions) + R"(,"slots":)" + std::string(slots) +
           R"(,"dependencies":["x"],"config":)" + std::string(config) + R"(,"memory_pages":16})";
}

TEST(ClientMetadataJson, CanonicalTextsReadBack) {
    const std::string texts[] = {
        metadata(),
        // Repeats and order stay as written.
        metadata(R"(["hud_panels","public_match","hud_panels"])", R"(["lower_center","upper_center"])"),
        metadata("[]", "[]",
                 R"([{"name":"speed","schema":{"type":"integer","default":1,"min":0,"max":9}},)"
                 R"({"name":"mode","schema":{"type":"enum","default":"a","values":["a","b"]}}])"),
    };
    for (const auto& text : texts) EXPECT_EQ(metadata_outcome(text), text);
}

TEST(ClientMetadataJson, Forms) {
    // The array form of the eleven values, in table order.
    const std::string array = R"([)" + std::string(kInfo) +
                              R"(,1,"mod.hud","Hud","hud/1","p",[{"public_match":null}],["upper_center"],["x"],[],16])";
    // The permission is given as an object with a null value and comes back as the plain string
    // "public_match".
    EXPECT_EQ(metadata_outcome(array), metadata(R"(["public_match"])", R"(["upper_center"])"));
    // Keys in any order; the schema's tag anywhere in its object, written first.
    std::string shuffled = metadata("[]", "[]", R"([{"schema":{"default":true,"type":"bool"},"name":"on"}])");
    EXPECT_EQ(metadata_outcome(shuffled), metadata("[]", "[]", R"([{"name":"on","schema":{"type":"bool","default":true}}])"));

    // Drops the last value, memory_pages, and closes the array again. The text then ends in "[]]",
    // which the expected column looks for.
    const std::string ten = array.substr(0, array.rfind(",16]")) + "]";
    const std::string no_slots = [] {
        std::string t = metadata();
        // The 11 characters include the comma after the empty list, so the rest is still valid
        // JSON and only the key is missing.
        t.erase(t.find(R"("slots":[],)"), 11);
        return t;
    }();
    const std::string null_permissions = metadata("null");
    const std::string hyphen = metadata("[]", R"(["upper-center"])");
    const std::string capital = metadata("[]", R"(["Upper_center"])");
    std::string pages = metadata();
    // 65536 is one more than a u16 can hold. The abi edit below does the same for u32 with
    // 4294967296.
    pages.replace(pages.find(":16}"), 4, ":65536}");
    std::string abi = metadata();
    abi.replace(abi.find(R"("abi":1)"), 7, R"("abi":4294967296)");
    std::string twice = metadata();
    // Puts a second id directly after the first. The error is placed at the end of the repeated
    // key, before its value.
    twice.replace(twice.find(R"("id":"mod.hud")"), 14, R"("id":"mod.hud","id":"x")");
    const std::string no_type = metadata("[]", "[]", R"([{"name":"on","schema":{"default":true}}])");
    const std::string integer = metadata("[]", "[]", R"([{"name":"n","schema":{"type":"Integer"}}])");
    const std::string extra = metadata("[]", "[]", R"([{"name":"n","value":1}])");
    // The outer object lacks nearly all its keys too, but the error inside the information is met
    // first. License is also absent and goes unnamed.
    const std::string info_without_authors =
        R"({"info":{"name":"a","title":"b","description":"c","origins":[]}})";

    // The position depends on when a fault can be known. A missing key shows only at the closing
    // brace, so no_slots fails at the very end of the text, while a wrong value or unknown name
    // fails just after itself.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {ten, "invalid length 10, expected struct Metadata with 11 elements" + after(ten, "[]]")},
        {no_slots, "missing field `slots` at line 1 column " + std::to_string(no_slots.size())},
        {null_permissions, "invalid type: null, expected a sequence" + after(null_permissions, R"("permissions":null)")},
        {hyphen, "unknown variant `upper-center`, expected `upper_center` or `lower_center`" +
                     after(hyphen, R"("upper-center")")},
        {capital, "unknown variant `Upper_center`, expected `upper_center` or `lower_center`" +
                      after(capital, R"("Upper_center")")},
        {pages, "invalid value: integer `65536`, expected u16" + after(pages, "65536")},
        {abi, "invalid value: integer `4294967296`, expected u32" + after(abi, "4294967296")},
        {twice, "duplicate field `id`" + after(twice, R"("mod.hud","id")")},
        {no_type, "missing field `type`" + after(no_type, "{\"default\":true}")},
        {integer, "unknown variant `Integer`, expected one of `loadouts`, `dictionary`, `bool`, `integer`, "
                  "`auto_integer`, `float`, `enum`, `list`, `string`" +
                      after(integer, R"("Integer")")},
        {extra, "unknown field `value`, expected `name` or `schema`" + after(extra, R"("value")")},
        // The information's own first missing key, after the information's closing brace.
        {info_without_authors, "missing field `authors` at line 1 column 63"},
    };
    for (const auto& c : cases) EXPECT_EQ(metadata_outcome(c.text), c.error) << c.text;
}

TEST(ClientMetadataJson, InfoMissingKeyStandsAfterItsBrace) {
    // The information alone, as the artifact readers see it.
    auto r = json::read_document<InfoForm>(R"({"name":"a","title":"b","description":"c","origins":[]})");
    ASSERT_FALSE(r.ok());
    // Column 55 is the closing brace. The same object behind the eight characters {"info": gives
    // column 63 in the test above.
    EXPECT_EQ(r.error().to_string(), "missing field `authors` at line 1 column 55");
}

TEST(ClientMetadataJson, ArtifactRecordsRefuseShortArraysAndOtherKeys) {
    // The artifact information and its origins, each alone: every element of
    // their array forms must be there (a null licence too), and a key differing
    // only in letter case is an undeclared one.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {R"(["n","t","d",[]])", "invalid length 4, expected struct Info with 6 elements at line 1 column 16"},
        {R"(["n","t","d",[],null])", "invalid length 5, expected struct Info with 6 elements at line 1 column 21"},
        {R"(["n","t","d",[],null,[["f","o","",{}]]])", "ok"},
        {R"(["n","t","d",[],null,[["f","o",""]]])",
         "invalid length 3, expected struct Origin with 4 elements at line 1 column 34"},
        {R"(["n","t","d",[],null,[{"format":"f","Sha256":""}]])",
         "unknown field `Sha256`, expected one of `format`, `name`, `sha256`, `operations` at line 1 column 44"},
        {R"(["n","t","d",[],null,{}])", "invalid type: map, expected a sequence at line 1 column 21"},
    };
    // A short array fails at its own closing bracket: column 34 is the inner origin's, not the
    // outer one's. A map where a sequence belongs is reported just before it opens, at the comma
    // in column 21.
    for (const auto& c : cases) {
        auto r = json::read_document<InfoForm>(c.text);
        EXPECT_EQ(r.ok() ? std::string("ok") : r.error().to_string(), c.error) << c.text;
    }
}

TEST(ComponentJson, ServerHashAndConfig) {
    const std::string m = metadata();
    const std::string canonical =
        R"({"hash":"h","metadata":)" + m + R"(,"required":true,"server_hash":null,"config":{"a":[],"b":{"k":"v"}}})";
    const struct {
        std::string text;
        std::string result;
    } cases[] = {
        {canonical, canonical},
        // Absent and null read alike; map keys come back in byte order, a
        // repeated key keeps its last value.
        {R"({"config":{"b":1,"a":[],"b":{"k":"v"}},"required":true,"metadata":)" + m + R"(,"hash":"h"})", canonical},
        {R"(["h",)" + m + R"(,true,null,{"b":{"k":"v"},"a":[]}])", canonical},
        {R"(["h",)" + m + R"(,false,"s",{}])",
         R"({"hash":"h","metadata":)" + m + R"(,"required":false,"server_hash":"s","config":{}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(component_outcome(c.text), c.result) << c.text;

    const std::string three = R"(["h",)" + m + R"(,true])";
    // Leaving out the null server_hash does not shift the array's meaning: the fourth element is
    // still read as the hash, so the map there is refused as not a string.
    const std::string config_fourth = R"(["h",)" + m + R"(,true,{"a":1}])";
    // Both server_hash and config are absent, but only config is named, because server_hash may be
    // left out of the object form.
    const std::string no_config = R"({"hash":"h","metadata":)" + m + R"(,"required":true})";
    const struct {
        std::string text;
        std::string error;
    } errors[] = {
        {three, "invalid length 3, expected struct Component with 5 elements at line 1 column " +
                    std::to_string(three.size())},
        {config_fourth, "invalid type: map, expected a string" + after(config_fourth, "true,")},
        {no_config, "missing field `config` at line 1 column " + std::to_string(no_config.size())},
    };
    for (const auto& c : errors) EXPECT_EQ(component_outcome(c.text), c.error) << c.text;
}

// The same declaration read on its own (the mod library's rule: the missing
// key's position) and as a session manifest's component (the elements held).
TEST(ClientMetadataJson, AShortLoadoutInTheConfigCountsByTheReadersRule) {
    const std::string declaration =
        metadata("[]", "[]", R"([{"name":"kit","schema":{"type":"loadouts","default":[["a","A"]]}}])");
    // Compares only the start of the message, as the position after it depends on the length of
    // the surrounding text.
    EXPECT_EQ(metadata_outcome(declaration).rfind("invalid length 6, expected struct LoadoutDef with 7 elements", 0),
              0u)
        << metadata_outcome(declaration);
    // Embeds the identical declaration, so the different count, 2 in place of 6, can come only
    // from the reader used.
    const std::string component =
        R"({"hash":"h","metadata":)" + declaration + R"(,"required":false,"server_hash":null,"config":{}})";
    EXPECT_EQ(component_outcome(component).rfind("invalid length 2, expected struct LoadoutDef with 7 elements", 0),
              0u)
        << component_outcome(component);
}

}  // namespace
}  // namespace tovek::defs::client_metadata_json_test
