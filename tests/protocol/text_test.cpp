// The UTF-8 and character-class rules behind every text field.

#include <gtest/gtest.h>

#include "protocol/text.hpp"

namespace tovek::protocol {
namespace {

TEST(Text, Utf8Validity) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool valid;
    };
    // Several rows sit on either side of a limit. F4 8F BF BF is U+10FFFF, and F4 90 80 80 would
    // be 0x110000; ED 9F BF is U+D7FF, and ED A0 80 would be U+D800. The overlong rows spell 0x2F
    // in two, three and four bytes. The NUL row gives its length because a view made from a bare
    // literal ends at the first zero byte.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII", "abc", true},
        {"two-byte", "\xC3\xA9", true},
        {"three-byte", "\xE2\x80\x94", true},
        {"four-byte", "\xF0\x9F\x98\x80", true},
        {"highest", "\xF4\x8F\xBF\xBF", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong two-byte", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"lone continuation", "\x80", false},
        {"cut sequence", "\xE2\x80", false},
        {"bad continuation", "\xE2\x28\xA1", false},
        {"byte F5", "\xF5\x80\x80\x80", false},
        {"byte FF", "\xFF", false},
        {"embedded NUL", std::string_view("a\0b", 3), true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_utf8(c.bytes), c.valid) << c.name;
}

TEST(Text, CharacterClasses) {
    // The explicit length matters: "\0" alone would make an empty view.
    EXPECT_TRUE(contains_control(std::string_view("\0", 1)));
    EXPECT_TRUE(contains_control("a\x1F"));
    // Space and tilde are 0x20 and 0x7E, the first and last printable ASCII characters.
    EXPECT_FALSE(contains_control(" ~"));
    EXPECT_TRUE(contains_control("\x7F"));
    EXPECT_TRUE(contains_control("\xC2\x80"));   // U+0080
    EXPECT_TRUE(contains_control("\xC2\x9F"));   // U+009F
    EXPECT_FALSE(contains_control("\xC2\xA0"));  // U+00A0
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                       0x202F, 0x205F, 0x3000}) {
        EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    }
    // Mostly direct neighbours of the set above: 0x08 and 0x0E enclose 0x09 to 0x0D, 0x200B
    // follows 0x200A, and 0x2030 follows 0x202F.
    for (char32_t c : {0x08, 0x0E, 0x1F, 0x21, 0x200B, 0x180E, 0xFEFF, 0x2030}) {
        EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_TRUE(contains_white_space("a\xE3\x80\x80"));
    EXPECT_FALSE(contains_white_space("a\xE2\x80\x8B"));  // U+200B is not white space
}

TEST(Text, NextCharDecodes) {
    const std::string_view s = "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80";
    // next_char moves pos past the character it returns, here 0, 1, 3, 6 and then 10.
    std::size_t pos = 0;
    EXPECT_EQ(next_char(s, pos), U'a');
    EXPECT_EQ(next_char(s, pos), U'\u00E9');
    EXPECT_EQ(next_char(s, pos), U'\u2014');
    EXPECT_EQ(next_char(s, pos), U'\U0001F600');
    EXPECT_EQ(pos, s.size());
}

}  // namespace
}  // namespace tovek::protocol
