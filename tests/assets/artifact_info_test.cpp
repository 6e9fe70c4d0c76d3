/*
 * Checks the rules for artifact descriptions: which names and identifiers are accepted, which
 * field values are valid, and the single JSON text a description may have. The validation and
 * canonical tests start from one valid description and change it, while the parser tests feed
 * literal texts. Together they tie the validator, writer and parser to each other: the writer
 * refuses what the validator refuses, and the parser accepts only text in the writer's exact form.
 */
#include "defs/artifact_info.hpp"

#include <gtest/gtest.h>

#include "assets/payload_builders.hpp"
#include "defs/identifiers.hpp"

namespace tovek::assets {
namespace {

using namespace defs;

using testing::kSmallestInfo;

// The accepted form of a hash is the prefix followed by 64 lowercase hexadecimal digits; the
// origin cases below break the prefix, the case and the length one at a time.
const std::string kHash = "sha256:" + std::string(64, 'a');

// The description holds a tab and a newline, which are allowed there though a title may not hold a
// tab. The operations are listed with "scale" before "flip" so that the canonical test can show
// them sorted by key.
Info valid_info() {
    Info info;
    info.name = "rock-1";
    info.title = "Rock";
    info.description = "line\tone\nline two";
    info.authors = {"Ann", "Bo"};
    info.license = "CC0";
    info.origins = {Origin{"vox", "rock.vox", kHash, {{"scale", "2"}, {"flip", "x"}}}};
    return info;
}

// The refused words are device names reserved by Windows. The reserved numbers run from 1 to 9, so
// com0, lpt0 and com10 remain usable. Length is tested on both sides of the limit of 64.
TEST(ArtifactNames, Table) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"a", true},   {"a-b", true},  {"0", true},    {"com0", true},  {"lpt0", true},
        {"com10", true}, {std::string(64, 'z'), true},
        {"-a", false}, {"a-", false},  {"A", false},   {"con", false},  {"prn", false},
        {"aux", false}, {"nul", false}, {"com1", false}, {"lpt9", false}, {"", false},
        {std::string(65, 'z'), false}, {"a_b", false}, {"a.b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_artifact_name(c.name), c.valid) << c.name;
}

// Reservation depends on the leading part for mod, server, client and client-declaration, but on
// the full text for map.current, as map.other is accepted. A part may have 64 characters and not
// 65, and an asterisk may stand as a part.
TEST(DottedIdentifiers, Table) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"a.b", true},  {"a.*", true},  {"*", true},    {"map.other", true},
        {"map.current", false}, {"mod", false}, {"mod.x", false}, {"server.x", false},
        {"client.x", false}, {"client-declaration.x", false}, {"a..b", false}, {"a.", false},
        {".a", false}, {"A.b", false}, {std::string(129, 'a'), false},
        {std::string(65, 'a') + ".b", false}, {std::string(64, 'a') + ".b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_dotted_identifier(c.text), c.valid) << c.text;
}

TEST(ArtifactInfoValidation, RulesTable) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to a plain function pointer and can change
        // only the description passed to them.
        void (*edit)(Info&);
        bool valid;
    } cases[] = {
        {"as built", [](Info&) {}, true},
        {"title 4096 bytes", [](Info& i) { i.title = std::string(4096, 't'); }, true},
        {"title 4097 bytes", [](Info& i) { i.title = std::string(4097, 't'); }, false},
        {"empty title", [](Info& i) { i.title.clear(); }, false},
        {"description 16384", [](Info& i) { i.description = std::string(16384, 'd'); }, true},
        {"description 16385", [](Info& i) { i.description = std::string(16385, 'd'); }, false},
        {"empty description", [](Info& i) { i.description.clear(); }, true},
        {"description with CR", [](Info& i) { i.description = "a\rb"; }, false},
        {"title with tab", [](Info& i) { i.title = "a\tb"; }, false},
        {"title with U+0085", [](Info& i) { i.title = "a\xC2\x85"; }, false},
        {"title with U+007F", [](Info& i) { i.title = "a\x7F"; }, false},
        {"title with U+00A0", [](Info& i) { i.title = "a\xC2\xA0"; }, true},
        {"title not UTF-8", [](Info& i) { i.title = "a\xC2"; }, false},
        {"bad name", [](Info& i) { i.name = "con"; }, false},
        {"empty author", [](Info& i) { i.authors.push_back(""); }, false},
        {"no authors", [](Info& i) { i.authors.clear(); }, true},
        {"null licence", [](Info& i) { i.license.reset(); }, true},
        {"empty licence", [](Info& i) { i.license = ""; }, false},
        {"origin format empty", [](Info& i) { i.origins[0].format.clear(); }, false},
        {"origin name 4097", [](Info& i) { i.origins[0].name = std::string(4097, 'n'); }, false},
        {"origin uppercase hash", [](Info& i) { i.origins[0].sha256 = "sha256:" + std::string(64, 'A'); }, false},
        {"origin hash without prefix", [](Info& i) { i.origins[0].sha256 = std::string(64, 'a'); }, false},
        {"origin 63 digits", [](Info& i) { i.origins[0].sha256 = "sha256:" + std::string(63, 'a'); }, false},
        {"origin 65 digits", [](Info& i) { i.origins[0].sha256 = "sha256:" + std::string(65, 'a'); }, false},
        {"operation empty key", [](Info& i) { i.origins[0].operations[""] = "x"; }, false},
        {"operation empty value", [](Info& i) { i.origins[0].operations["k"] = ""; }, false},
    };
    // Each case edits a fresh copy, so a failure comes from that one edit. Limits are tested in
    // pairs, such as 4096 and 4097 bytes. Among the title cases, U+0085 is a control character and
    // refused, U+00A0 lies just past that range and is accepted, and a lone C2 byte is an
    // unfinished UTF-8 sequence.
    for (const auto& c : cases) {
        Info info = valid_info();
        c.edit(info);
        auto r = validate_artifact_info(info);
        EXPECT_EQ(r.ok(), c.valid) << c.what;
        if (!r.ok()) {
            // Every broken rule gives the same message, so the case label is what identifies the
            // rule in a failure.
            EXPECT_EQ(r.error().message(), kInvalidArtifactInfo) << c.what;
        }
        EXPECT_EQ(write_canonical_json(info).ok(), c.valid) << c.what;
    }
}

TEST(ArtifactInfoCanonical, KeysInByteOrderAndRoundTrip) {
    auto text = write_canonical_json(valid_info());
    ASSERT_TRUE(text.ok());
    // Keys stand in byte order at each level, including inside an origin and its operations, with
    // no spaces. The tab and newline in the description appear as two-character escapes, since the
    // raw string keeps the backslashes.
    EXPECT_EQ(*text,
              R"({"authors":["Ann","Bo"],"description":"line\tone\nline two","license":"CC0","name":"rock-1",)"
              R"("origins":[{"format":"vox","name":"rock.vox","operations":{"flip":"x","scale":"2"},"sha256":"sha256:)" +
                  std::string(64, 'a') + R"("}],"title":"Rock"})");
    auto back = parse_artifact_info(*text);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(*back, valid_info());

    Info escaped = valid_info();
    // Quote and backslash must be escaped, while the slash and the two-byte UTF-8 letter must pass
    // through unchanged.
    escaped.title = "a\"b\\c/\xC3\xA9";
    auto escaped_text = write_canonical_json(escaped);
    ASSERT_TRUE(escaped_text.ok());
    // The expected text is split around the two bytes because hexadecimal escapes are not
    // interpreted inside a raw string literal.
    EXPECT_NE(escaped_text->find(R"("title":"a\"b\\c/)" "\xC3\xA9" R"("})"), std::string::npos);
    auto escaped_back = parse_artifact_info(*escaped_text);
    ASSERT_TRUE(escaped_back.ok());
    EXPECT_EQ(escaped_back->title, escaped.title);
}

TEST(ArtifactInfoParse, SmallestDescriptionAndItsVariants) {
    auto smallest = parse_artifact_info(kSmallestInfo);
    ASSERT_TRUE(smallest.ok()) << smallest.error().message();
    EXPECT_EQ(smallest->name, "a");
    // The smallest text still has its licence key, with null as the value; leaving the key out is
    // refused in the first case below.
    EXPECT_FALSE(smallest->license.has_value());

    // Three kinds of refusal are kept apart: text that can be read but is not in canonical form,
    // canonical text with a forbidden value, and text the reader cannot accept. A repeated key
    // inside operations belongs to the first kind, a repeated top-level key to the last.
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // empty: a reader error (any text)
    } cases[] = {
        {"licence left out", R"({"authors":[],"description":"","name":"a","origins":[],"title":"T"})",
         std::string(kNoncanonicalArtifactInfo)},
        {"declaration order", R"({"name":"a","title":"T","description":"","authors":[],"license":null,"origins":[]})",
         std::string(kNoncanonicalArtifactInfo)},
        {"space after colon", R"({"authors": [],"description":"","license":null,"name":"a","origins":[],"title":"T"})",
         std::string(kNoncanonicalArtifactInfo)},
        {"trailing newline", std::string(kSmallestInfo) + "\n", std::string(kNoncanonicalArtifactInfo)},
        {"array form", R"(["a","T","",[],null,[]])", std::string(kNoncanonicalArtifactInfo)},
        {"repeated operation key",
         R"({"authors":[],"description":"","license":null,"name":"a","origins":[{"format":"f","name":"n","operations":{"k":"1","k":"2"},"sha256":"sha256:)" +
             std::string(64, 'b') + R"("}],"title":"T"})",
         std::string(kNoncanonicalArtifactInfo)},
        {"empty licence", R"({"authors":[],"description":"","license":"","name":"a","origins":[],"title":"T"})",
         std::string(kInvalidArtifactInfo)},
        {"bad name", R"({"authors":[],"description":"","license":null,"name":"A","origins":[],"title":"T"})",
         std::string(kInvalidArtifactInfo)},
        {"empty text", "", ""},
        {"unknown key", R"({"authors":[],"x":1})", ""},
        {"missing title", R"({"authors":[],"description":"","license":null,"name":"a","origins":[]})", ""},
        {"repeated key", R"({"authors":[],"authors":[]})", ""},
        {"wrong type", R"({"authors":"x"})", ""},
        {"trailing data", std::string(kSmallestInfo) + "x", ""},
    };
    for (const auto& c : cases) {
        auto r = parse_artifact_info(c.text);
        ASSERT_FALSE(r.ok()) << c.what;
        // The error kind is the same for all three refusals; only the message tells them apart.
        EXPECT_EQ(r.error().kind(), core::ErrorKind::InvalidData) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(r.error().message(), c.message) << c.what;
        } else {
            EXPECT_NE(r.error().message(), kNoncanonicalArtifactInfo) << c.what;
            // Reader errors must give a position in the text, which the two fixed messages do not
            // need to do.
            EXPECT_NE(r.error().message().find(" at line "), std::string::npos) << c.what << ": " << r.error().message();
        }
    }
}

TEST(ArtifactInfoParse, UnknownKeyListsFieldsInDeclarationOrder) {
    auto r = parse_artifact_info(R"({"colour":1})");
    ASSERT_FALSE(r.ok());
    // The reference points into the result, which lives to the end of the test, so no copy is
    // needed.
    const std::string& m = r.error().message();
    EXPECT_NE(m.find("colour"), std::string::npos) << m;
    // Compares positions within the message, so the test depends on the order of the quoted field
    // names and not on the wording around them.
    EXPECT_LT(m.find("`name`"), m.find("`title`")) << m;
    EXPECT_LT(m.find("`authors`"), m.find("`origins`")) << m;
}

}  // namespace
}  // namespace tovek::assets
