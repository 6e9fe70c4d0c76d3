#include "defs/json/session_manifest_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../manifest_fixtures.hpp"
#include "defs/canonical.hpp"
#include "defs/session_manifest.hpp"

namespace tovek::defs {
namespace {

// The reader's outcome: the rewritten text, or the error with its position.
std::string outcome(std::string_view text) {
    auto r = read_session_manifest(text);
    return r.ok() ? write_session_manifest(*r) : r.error().to_string();
}

using fixtures::minimal_manifest;

constexpr std::string_view kMinimalText =
    R"({"version":28,"environment":{"sky":[1,2,3],"horizon":[4,5,6],"light":1.0,"fog_start":0.0,"fog_end":64.0,)"
    R"("render_distance":128.0},"ambience":{},"weather":null,"composition":{"version":1,"presentation":"p","mods":[],)"
    R"("capabilities":{},"definitions":[],"roles":{}},"clients":[],"entries":{},"published":{}})";

// The minimal text with `member` (a key and value, or a whole replacement of
// the tail) in place of the artifact maps.
std::string with_entries(std::string_view entries) {
    std::string text(kMinimalText);
    const std::string tail = R"("entries":{},"published":{}})";
    text.replace(text.size() - tail.size(), tail.size(), std::string(entries));
    return text;
}

// " at line 1 column N", N the column just after the first `marker` (of
// those from `from` on) in a one-line text: the position the reading
// contract gives errors raised after that byte.
std::string after(std::string_view text, std::string_view marker, std::size_t extra = 0, std::size_t from = 0) {
    const std::size_t at = text.find(marker, from);
    EXPECT_NE(at, std::string_view::npos) << marker;
    return " at line 1 column " + std::to_string(at + marker.size() + extra);
}

// The minimal text with one module whose declaration (array form) holds
// `presentation`.
std::string with_presentation(std::string_view presentation) {
    std::string text(kMinimalText);
    const std::string module = R"([{"hash":"h","metadata":[1,"d",null,[],[],[],[],)" + std::string(presentation) +
                               R"(],"capabilities":[],"features":[],"enabled":true}])";
    return text.replace(text.find(R"("mods":[])") + 7, 2, module);
}

// The minimal text with `member` replacing the ambience map or the weather.
std::string with_member(std::string_view from, std::string_view to) {
    std::string text(kMinimalText);
    return text.replace(text.find(from), from.size(), to);
}

constexpr std::string_view kHash = "sha256:00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST(SessionManifestJson, MinimalManifestWritesExactly) {
    EXPECT_EQ(write_session_manifest(minimal_manifest()), kMinimalText);
    auto read = read_session_manifest(kMinimalText);
    ASSERT_TRUE(read.ok()) << read.error().to_string();
    EXPECT_EQ(*read, minimal_manifest());
}

TEST(SessionManifestJson, SinkWriterCountsTheSameBytes) {
    json::Sink counting = json::Sink::counting();
    ASSERT_TRUE(write_session_manifest(minimal_manifest(), counting).ok());
    EXPECT_EQ(counting.size(), kMinimalText.size());
    json::Sink capped = json::Sink::counting(kMinimalText.size() - 1);
    EXPECT_FALSE(write_session_manifest(minimal_manifest(), capped).ok());
}

TEST(SessionManifestJson, TextContract) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{}", "missing field `version` at line 1 column 2"},
        {R"({"version":1e2})", "invalid type: floating point `100.0`, expected u32 at line 1 column 14"},
        {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {R"({"version":-0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 13"},
        {R"({"version":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 14"},
        {R"({"Version":28})",
         "unknown field `Version`, expected one of `version`, `environment`, `ambience`, `weather`, `composition`, "
         "`clients`, `entries`, `published` at line 1 column 10"},
        {R"({"version":28,"environment":{"sky":[1,2,3],"horizon":[4,5,6],"light":1e39}})",
         "number out of range at line 1 column 73"},
        {R"({"version":28,"ambience":{"a":{"gain":"\uDC00"}}})",
         "lone leading surrogate in hex escape at line 1 column 45"},
        {std::string(kMinimalText) + " {}", "trailing characters at line 1 column " +
                                                std::to_string(kMinimalText.size() + 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.error) << c.text;
}

TEST(SessionManifestJson, ContractPositionsInsideTheRoot) {
    // Seven elements: the array's closing bracket is the last byte.
    const std::string seven =
        R"([28,{"sky":[1,2,3],"horizon":[4,5,6],"light":1,"fog_start":0,"fog_end":64,"render_distance":128},{},null,)"
        R"({"version":1,"presentation":"p","mods":[],"capabilities":{},"definitions":[],"roles":{}},[],{}])";
    EXPECT_EQ(outcome(seven), "invalid length 7, expected struct Manifest with 8 elements at line 1 column " +
                                  std::to_string(seven.size()));
    // The eighth element completes the array form.
    EXPECT_EQ(outcome(seven.substr(0, seven.size() - 1) + ",{}]"), kMinimalText);
    // A repeated root key: just after the second occurrence of the key.
    const std::string twice = with_entries(R"("entries":{},"entries" :{},"published":{}})");
    EXPECT_EQ(outcome(twice), "duplicate field `entries`" + after(twice, R"("entries" )"));
}

// The column just after the bracket that opens the 128th container at once
// (outside strings), in a one-line text.
std::size_t column_of_depth_128(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (in_string) {
            if (ch == '\\') ++i;
            else if (ch == '"') in_string = false;
        } else if (ch == '"') {
            in_string = true;
        } else if (ch == '[' || ch == '{') {
            if (++depth == 128) return i + 1;
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return 0;
}

TEST(SessionManifestJson, NestingDepthInsideAConfigurationValue) {
    const std::string metadata = canonical_json_text(fixtures::full_manifest().clients[1].metadata);
    const auto client_with = [&](std::size_t brackets) {
        return with_member(R"("clients":[])", R"("clients":[{"hash":"h","metadata":)" + metadata +
                                                  R"(,"required":false,"server_hash":null,"config":{"k":)" +
                                                  std::string(brackets, '[') + std::string(brackets, ']') + "}}]");
    };
    // Root, clients, component and config hold four levels: 123 more fit.
    const std::string fits = client_with(123);
    EXPECT_TRUE(read_session_manifest(fits).ok());
    const std::string deep = client_with(124);
    ASSERT_NE(column_of_depth_128(deep), 0u);
    EXPECT_EQ(outcome(deep), "recursion limit exceeded at line 1 column " + std::to_string(column_of_depth_128(deep)));
}

TEST(SessionManifestJson, WeatherMayBeAbsentOrNull) {
    std::string without(kMinimalText);
    without.erase(without.find(R"("weather":null,)"), 15);
    EXPECT_EQ(outcome(without), kMinimalText);
    EXPECT_EQ(outcome(kMinimalText), kMinimalText);
    // Whitespace of every kind may follow the root.
    EXPECT_EQ(outcome(std::string(kMinimalText) + " \r\n\t"), kMinimalText);
    // A key spelled with an escape still names its field.
    std::string escaped(kMinimalText);
    escaped.replace(2, 7, R"(\u0076ersion)");
    EXPECT_EQ(outcome(escaped), kMinimalText);
}

TEST(SessionManifestJson, References) {
    const std::string hash(kHash);
    std::string upper = hash;
    upper[7] = 'A';
    upper[8] = 'B';
    const std::string short_hash = hash.substr(0, hash.size() - 1);
    const std::string prefix = with_entries("");
    // Keys come back in byte order, a repeated key keeps its last value, the
    // array form and the object form of a kind read alike.
    const std::string mixed = R"("entries":{"b":{"hash":")" + hash + R"(","bytes":1,"kind":"map"},"a":[")" + hash +
                              R"(",2,{"client_declaration":null}],"b":{"kind":"audio","bytes":3,"hash":")" + hash +
                              R"("}},"published":{}})";
    EXPECT_EQ(outcome(prefix + mixed), prefix + R"("entries":{"a":{"hash":")" + hash +
                                           R"(","bytes":2,"kind":"client_declaration"},"b":{"hash":")" + hash +
                                           R"(","bytes":3,"kind":"audio"}},"published":{}})");

    const struct {
        std::string entries;
        std::string message;
        std::string marker;  // the error stands just after it
        std::size_t extra = 0;
    } cases[] = {
        // The identity error is positioned by the reference's closing step:
        // after the string and the whitespace behind it.
        {R"("entries":{},"published":{"x":{"hash":")" + upper + R"(" ,"bytes":1,"kind":"mod"}}})",
         "invalid SHA-256 identity", upper, 2},
        {R"("entries":{},"published":{"x":{"hash":")" + short_hash + R"(","bytes":1,"kind":"mod"}}})",
         "invalid SHA-256 identity", short_hash, 1},
        {R"("entries":{"x":{"hash":")" + hash + R"(","bytes":-1,"kind":"mod"}},"published":{}})",
         "invalid value: integer `-1`, expected usize", "-1"},
        {R"("entries":{"x":{"hash":")" + hash + R"(","bytes":1,"kind":"Mod"}},"published":{}})",
         "unknown variant `Mod`, expected one of `model`, `audio`, `mod`, `declaration`, `client_mod`, "
         "`client_declaration`, `map`",
         R"("Mod")"},
        {R"("entries":{"x":{"hash":")" + hash + R"(","size":1}},"published":{}})",
         "unknown field `size`, expected one of `hash`, `bytes`, `kind`", R"("size")"},
        {R"("entries":{"x":{"bytes":1}},"published":{}})", "missing field `hash`", R"({"bytes":1})"},
    };
    for (const auto& c : cases) {
        const std::string text = prefix + c.entries;
        EXPECT_EQ(outcome(text), c.message + after(text, c.marker, c.extra)) << c.entries;
    }
}

TEST(SessionManifestJson, PresentationPanelsCountTheirOwnDefaults) {
    // The marker panel's only defaulted element is its first; a burst's is its
    // second: a short array is counted at the next element that cannot be left off.
    const std::string ui =
        R"({"title":"t","score_label":"s","rounds_label":"r","death_label":"d","respawn_label":"p","elements":[]})";
    const struct {
        std::string text;
        std::string message;
        std::string closes;
    } cases[] = {
        {with_presentation(R"([[],[],[],[],[],["t","s","r","d","p",null,[]]])"),
         "invalid length 1, expected struct MarkerUi with 7 elements", R"("p",null,[])"},
        {with_presentation(R"([[],[],[],[],[],)" + ui + R"(,null,null,{"remove":[["m"]],"collapse":[],"damage":[],)"
                           R"("place":[]}])"),
         "invalid length 2, expected struct Burst with 15 elements", R"([["m"])"},
    };
    for (const auto& c : cases) {
        const std::size_t at = c.text.find(c.closes);
        ASSERT_NE(at, std::string::npos) << c.closes;
        EXPECT_EQ(outcome(c.text), c.message + " at line 1 column " + std::to_string(at + c.closes.size()))
            << c.text;
    }
}

TEST(SessionManifestJson, NestedArrayFormsCountKeyPositions) {
    const struct {
        std::string text;
        std::string message;
        std::string closes;  // the error stands just after it
    } cases[] = {
        // A short array form is counted at the first element that may not be left off.
        {with_presentation(R"([[],[],[],[],[],["t","s","r","d","p"]])"),
         "invalid length 6, expected struct Ui with 12 elements", R"("p"])"},
        {with_presentation(R"([[],[],[],[],[],["t","s","r","d","p",null,null]])"),
         "invalid length 8, expected struct Ui with 12 elements", R"(null,null])"},
        {with_presentation(R"([[],[],[],[],[],["t","s","r","d","p",null,null,null,null]])"),
         "invalid length 11, expected struct Ui with 12 elements", R"(null,null,null,null])"},
        {with_presentation("[[],[],[],[]]"), "invalid length 5, expected struct Presentation with 9 elements",
         "[[],[],[],[]]"},
        {with_presentation(R"([[],[],[["e","t",null]]])"),
         "invalid length 10, expected struct EventDef with 18 elements", R"(["e","t",null])"},
        {with_member(R"({"sky":[1,2,3],"horizon":[4,5,6],"light":1.0,"fog_start":0.0,"fog_end":64.0,)"
                     R"("render_distance":128.0})",
                     "[[1,2,3],[4,5,6],1,0,64]"),
         "invalid length 5, expected struct Environment with 7 elements", "[[1,2,3],[4,5,6],1,0,64]"},
        {with_member(R"("ambience":{})", R"("ambience":{"a":[0.5]})"),
         "invalid length 1, expected struct Ambience with 3 elements", "[0.5]"},
        {with_member(R"("weather":null)", R"("weather":[1,true,"x",{},null,null,null,null,null,null,null,null])"),
         "invalid length 12, expected struct Weather with 15 elements", "null,null]"},
    };
    for (const auto& c : cases) {
        const std::size_t at = c.text.find(c.closes);
        ASSERT_NE(at, std::string::npos) << c.closes;
        ASSERT_NE(c.text, kMinimalText);
        EXPECT_EQ(outcome(c.text), c.message + " at line 1 column " + std::to_string(at + c.closes.size()))
            << c.text;
    }
}

TEST(SessionManifestJson, EnvironmentAndAmbienceForms) {
    // Six environment values leave the acoustics out; a null one is not written.
    const std::string environment = R"({"sky":[1,2,3],"horizon":[4,5,6],"light":1.0,"fog_start":0.0,"fog_end":64.0,)"
                                    R"("render_distance":128.0})";
    EXPECT_EQ(outcome(with_member(environment, "[[1,2,3],[4,5,6],1,0,64,128]")), kMinimalText);
    std::string null_acoustics = environment;
    null_acoustics.insert(null_acoustics.size() - 1, R"(,"acoustics":null)");
    EXPECT_EQ(outcome(with_member(environment, null_acoustics)), kMinimalText);
    // An ambience of gain and null region; its water may be left off or null.
    const std::string plain = with_member(R"("ambience":{})", R"("ambience":{"a":{"gain":0.5,"region":null}})");
    EXPECT_EQ(outcome(with_member(R"("ambience":{})", R"("ambience":{"a":[0.5,null]})")), plain);
    EXPECT_EQ(outcome(with_member(R"("ambience":{})", R"("ambience":{"a":{"gain":0.5,"water":null}})")), plain);
}

TEST(SessionManifestJson, SoundRegionOffsets) {
    // A region whose min offset's first component is `x`.
    const auto region = [](std::string_view x) {
        return with_member(R"("ambience":{})", R"("ambience":{"a":{"gain":1.0,"region":{"min":{"cell":[0,0,0],)"
                                                   R"("offset":[)" + std::string(x) +
                                                   R"(,0,0]},"max":[[1,1,1],[0,0,0]],"fade":1}}})");
    };
    const std::string kept =
        R"("ambience":{"a":{"gain":1.0,"region":{"min":{"cell":[0,0,0],"offset":[OFFSET,0.0,0.0]},)"
        R"("max":{"cell":[1,1,1],"offset":[0.0,0.0,0.0]},"fade":1.0}}})";
    const auto rewritten = [&](std::string_view offset) {
        std::string k = kept;
        return with_member(R"("ambience":{})", k.replace(k.find("OFFSET"), 6, std::string(offset)));
    };
    EXPECT_EQ(outcome(region("0.99999994")), rewritten("0.99999994"));
    EXPECT_EQ(outcome(region("-0.0")), rewritten("0.0"));  // held as +0
    EXPECT_EQ(outcome(region("1e-50")), rewritten("0.0"));
    for (const char* refused : {"1.0", "0.99999999", "-0.5"}) {
        const std::string text = region(refused);
        const std::string closes = std::string(refused) + ",0,0]}";
        EXPECT_EQ(outcome(text),
                  "position offsets must be finite and between zero inclusive and one exclusive at line 1 column " +
                      std::to_string(text.find(closes) + closes.size()))
            << refused;
    }
    EXPECT_EQ(outcome(region("1e39")), "number out of range" + after(region("1e39"), "1e39"));
    // The region admits its corners: a refusal takes the region's closing
    // step, which skips the whitespace after the corner and takes the
    // region's own bracket when the corner is its last member.
    const std::string refused =
        "position offsets must be finite and between zero inclusive and one exclusive at line 1 column ";
    const std::string spaced = with_member(
        R"("ambience":{})", R"("ambience":{"a":{"gain":1.0,"region":{"min":{"cell":[0,0,0],"offset":[1.0,0,0]}  ,)"
                            R"("max":[[1,1,1],[0,0,0]],"fade":1}}})");
    EXPECT_EQ(outcome(spaced), refused + std::to_string(spaced.find("]}  ,") + 4)) << spaced;
    const std::string last = with_member(
        R"("ambience":{})", R"("ambience":{"a":{"gain":1.0,"region":{"fade":1,"min":[[0,0,0],[0,0,0]],)"
                            R"("max":{"cell":[1,1,1],"offset":[0,0,-0.5]} }}})");
    EXPECT_EQ(outcome(last), refused + std::to_string(last.find("]} }") + 4)) << last;
}

}  // namespace
}  // namespace tovek::defs
