/*
 * Checks the text rules for IDs, labels, map keys, dotted identifiers, versioned identities and
 * SHA-256 identities, mostly through tables of a text and the verdict expected. Long inputs are
 * built with repeat so that a length limit can be met exactly and then passed by one byte. The
 * SHA-256 tests also go from data to text, to digest bytes and back again.
 */
#include "defs/identifiers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tovek::defs::identifiers_test {
namespace {

// The text is an owned string, since many rows are built at run time with repeat.
struct Case {
    std::string text;
    bool expected;
};

// Counts copies of part, not bytes: 33 copies of a two-byte letter give 66 bytes. A count of 0
// gives an empty string.
std::string repeat(std::string_view part, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += part;
    return s;
}

// Dots may only separate non-empty pieces, so "a.", ".a" and "a..b" are refused. Length is tried
// at 64 and 65 bytes.
TEST(ContentId, Table) {
    const Case cases[] = {
        {"a", true}, {"7", true}, {"-", true}, {"_", true}, {repeat("a", 64), true},
        {"game.player_lifecycle", true}, {"a-1.b_2.c3", true},
        {"", false}, {repeat("a", 65), false}, {".a", false}, {"a.", false}, {"a..b", false}, {".", false},
        {"Abc", false}, {"a b", false}, {"a/b", false}, {"\xC3\xA9", false}, {"a*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_content_id(c.text), c.expected) << c.text;
}

// The values sit on both sides of the edges: 0x1F and 0x20, 0x7E and 0x7F, 0x9F and 0xA0. The cast
// makes a failure print a number.
TEST(ControlCharacter, Table) {
    for (char32_t c : {0x0u, 0x1Fu, 0x7Fu, 0x9Fu}) EXPECT_TRUE(is_control_character(c)) << unsigned(c);
    for (char32_t c : {0x20u, 0x7Eu, 0xA0u, 0x200Bu, 0x2028u}) EXPECT_FALSE(is_control_character(c)) << unsigned(c);
}

// In the U+00A0 row the literal is split before "b", because a hex escape would otherwise take the
// b as another digit.
TEST(Label, Table) {
    const Case cases[] = {
        {"A", true},
        {repeat("\xC3\xA9", 32), true},   // 64 bytes of two-byte letters
        {repeat("\xC3\xA9", 33), false},  // 66 bytes, only 33 characters
        {repeat("x", 65), false},
        {"", false},
        {"a\tb", false}, {"a\nb", false}, {"a\x7F", false},
        {"a\xC2\x85", false},  // U+0085
        {"a\xC2\xA0" "b", true},  // U+00A0
        {"a\xFF", false},   // not UTF-8
        {"/\xE2\x80\x8B", true},  // U+200B is printable here
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_label(c.text), c.expected) << c.text;
}

// Looser than a content ID: 100 letters and leading dots pass. An empty map passes because no key
// can fail, while one bad key among good ones refuses the whole map.
TEST(KeyTokens, Table) {
    EXPECT_TRUE(all_keys_are_tokens(std::map<std::string, int>{}));
    EXPECT_TRUE(all_keys_are_tokens(std::map<std::string, int>{{repeat("a", 100), 1}, {"..x", 2}}));
    EXPECT_FALSE(all_keys_are_tokens(std::map<std::string, int>{{"a", 1}, {"", 2}}));
    EXPECT_FALSE(all_keys_are_tokens(std::map<std::string, int>{{"aB", 1}}));
}

// A star must be a whole last piece, so "a.*" passes and "a.**" doesn't. The 128-byte case is 64 +
// 1 + 63, and a single piece of 65 is refused though far below that total.
TEST(DottedIdentifier, Table) {
    const Case cases[] = {
        {"a.b", true}, {"a.*", true}, {"*", true}, {"map.other", true}, {"weapon.rifle.model", true},
        {repeat("a", 64) + "." + repeat("b", 63), true},  // 128 bytes
        {"map.current", false}, {"mod", false}, {"mod.x", false}, {"server.x", false}, {"client.x", false},
        {"client-declaration.x", false}, {"a..b", false}, {"a.", false}, {".a", false}, {"A.b", false},
        {repeat("a", 64) + "." + repeat("b", 64), false},  // 129 bytes
        {repeat("a", 65), false}, {"", false}, {"a.**", false}, {"a.b c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_dotted_identifier(c.text), c.expected) << c.text;
}

// The name needs a dot, and the version runs from 1 to 4294967295, the largest 32-bit value,
// without sign or leading zero.
TEST(VersionedIdentity, Table) {
    const Case cases[] = {
        {"example.arena/1", true}, {"a.b/4294967295", true},
        {"arena/1", false}, {"a.b/0", false}, {"a.b/01", false}, {"a.b/+1", false}, {"a.b/", false},
        {"/1", false}, {"a..b/1", false}, {"A.b/1", false}, {"a.b/4294967296", false},
        {"a.b/1/2", false}, {"a.b/-1", false}, {"a.b", false}, {"a.b/99999999999", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_versioned_identity(c.text), c.expected) << c.text;
}

TEST(Sha256Identity, EmptyInputAndRoundTrip) {
    const std::string empty = sha256_identity(std::string_view());
    EXPECT_EQ(empty, "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The last input is given its length, since otherwise its leading zero byte would end it.
    for (std::string_view data : {std::string_view(""), std::string_view("abc"), std::string_view("\0\xff", 2)}) {
        const std::string id = sha256_identity(data);
        auto parsed = parse_sha256_identity(id);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(sha256_identity_of_digest(*parsed), id);
    }
    auto abc = parse_sha256_identity(sha256_identity(std::string_view("abc")));
    ASSERT_TRUE(abc.ok());
    // The first and last bytes of the known digest of "abc" pin the byte order, which a round trip
    // alone wouldn't.
    EXPECT_EQ((*abc)[0], 0xba);
    EXPECT_EQ((*abc)[31], 0xad);
}

TEST(Sha256Identity, Refusals) {
    // Sixteen digits four times make the 64 required. Most refused texts keep that length, so the
    // changed character is what gets them refused.
    const std::string digits = repeat("0123456789abcdef", 4);
    const std::string refused[] = {
        "SHA256:" + digits,
        "sha256:" + digits.substr(1),   // 63 digits
        "sha256:" + digits + "0",       // 65 digits
        "sha256:" + digits.substr(1) + "F",
        "sha256:" + digits + "\n",
        digits,                          // no prefix
        "sha256:" + digits.substr(1) + " ",
        "sha256:" + digits.substr(1) + "g",
        // Bytes just beside the digit ranges, first, second and in between.
        "sha256:/" + digits.substr(1),
        "sha256:0:" + digits.substr(2),
        "sha256:" + digits.substr(0, 33) + "`" + digits.substr(34),
        "sha256:" + digits.substr(0, 40) + "\xB0" + digits.substr(41),
        "",
    };
    for (const auto& text : refused) {
        auto r = parse_sha256_identity(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().message(), "invalid SHA-256 identity");
    }
    EXPECT_TRUE(parse_sha256_identity("sha256:" + digits).ok());
}

}  // namespace
}  // namespace tovek::defs::identifiers_test
