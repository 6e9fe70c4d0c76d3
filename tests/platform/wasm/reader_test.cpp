/*
 * Checks the primitive reads that decoding rests on: LEB128 integers of several widths, item
 * counts and UTF-8 names. The integer and name tests walk a table in which each row holds the
 * input bytes and the expected outcome, and give every row a fresh Reader so that no position
 * carries over. The rows sit at the edges of each encoding, where one bit more turns a value into
 * an error.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/wasm/reader.hpp"

namespace tovek::wasm {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct LebCase {
    Bytes bytes;
    bool ok;
    std::int64_t value;  // for signed reads; unsigned reads compare the low 32 bits
    const char* error;
};

TEST(WasmReader, UnsignedLeb32) {
    // Seven bits per byte, lowest first: 0x80 0x01 is 0 + (1 << 7) = 128. A fifth byte has room
    // for bits 28 to 31, so 0x0F is the largest and 0x10 would set bit 32. Padding with zero bits
    // is accepted up to five bytes, and a sixth byte is too long whatever it holds.
    const LebCase cases[] = {
        {{0x00}, true, 0, ""},
        {{0x7F}, true, 127, ""},
        {{0x80, 0x01}, true, 128, ""},
        {{0x80, 0x80, 0x80, 0x80, 0x00}, true, 0, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFF, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, false, 0, "integer too large"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, false, 0, "integer too large"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, false, 0, "integer representation too long"},
        {{0x80}, false, 0, "unexpected end"},
        {{}, false, 0, "unexpected end"},
    };
    for (const auto& c : cases) {
        Reader r(c.bytes);
        auto v = r.u32();
        // Must be an ASSERT: the lines below read the value or the error according to `ok`.
        ASSERT_EQ(v.ok(), c.ok) << ::testing::PrintToString(c.bytes);
        if (c.ok) {
            EXPECT_EQ(*v, static_cast<std::uint32_t>(c.value));
            EXPECT_TRUE(r.at_end());
        } else {
            EXPECT_EQ(v.error().message(), c.error);
        }
    }
}

TEST(WasmReader, SignedLeb) {
    // Bit 0x40 of the last byte is the sign, so 0x40 alone is -64 and +64 needs a second byte. In
    // a fifth byte the unused upper bits must repeat bit 31: 0x78 has bit 31 and the three bits
    // above it set and gives INT32_MIN, while 0x0F sets bit 31 without them and 0x70 sets them
    // without bit 31.
    const LebCase s32[] = {
        {{0x7F}, true, -1, ""},
        {{0x40}, true, -64, ""},
        {{0x3F}, true, 63, ""},
        {{0xC0, 0x00}, true, 64, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, true, 0x7FFFFFFF, ""},
        {{0x80, 0x80, 0x80, 0x80, 0x78}, true, INT32_MIN, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false, 0, "integer too large"},
        {{0x80, 0x80, 0x80, 0x80, 0x70}, false, 0, "integer too large"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, true, -1, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, false, 0, "integer representation too long"},
    };
    for (const auto& c : s32) {
        Reader r(c.bytes);
        auto v = r.s32();
        ASSERT_EQ(v.ok(), c.ok) << ::testing::PrintToString(c.bytes);
        if (c.ok) EXPECT_EQ(*v, c.value);
        else EXPECT_EQ(v.error().message(), c.error);
    }
    // The tenth byte carries just bit 63, and its other six bits must repeat it. That leaves 0x00
    // and 0x7F as its valid values.
    const LebCase s64[] = {
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, true, INT64_MIN, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, INT64_MAX, ""},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, false, 0, "integer too large"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7E}, false, 0, "integer too large"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, false, 0,
         "integer representation too long"},
    };
    for (const auto& c : s64) {
        Reader r(c.bytes);
        auto v = r.s64();
        ASSERT_EQ(v.ok(), c.ok) << ::testing::PrintToString(c.bytes);
        if (c.ok) EXPECT_EQ(*v, c.value);
        else EXPECT_EQ(v.error().message(), c.error);
    }
    // s33 block types: -64 is the empty type, and 2^32 - 1 is a type index.
    Bytes empty = {0x40};
    EXPECT_EQ(*Reader(empty).s33(), -64);
    // A fifth byte holds bits 28 to 32 here. 0x0F leaves the sign bit 32 clear, so the value stays
    // positive; 0x1F sets it without repeating it above, which is an error.
    Bytes big = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    EXPECT_EQ(*Reader(big).s33(), 0xFFFFFFFFll);
    Bytes too_big = {0xFF, 0xFF, 0xFF, 0xFF, 0x1F};
    EXPECT_FALSE(Reader(too_big).s33().ok());
}

TEST(WasmReader, CountsAreCheckedAgainstRemainingBytes) {
    // The argument acts as the least number of bytes one item takes. Five items do not fit in 4
    // remaining bytes, four items of 1 byte do, and four items of 2 bytes would need 8.
    Bytes b = {0x05, 1, 2, 3, 4};
    EXPECT_FALSE(Reader(b).count(1).ok());
    Bytes ok = {0x04, 1, 2, 3, 4};
    EXPECT_EQ(*Reader(ok).count(1), 4u);
    EXPECT_FALSE(Reader(ok).count(2).ok());
    Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    EXPECT_EQ(Reader(huge).count(1).error().message(), "length out of bounds");
}

TEST(WasmReader, Utf8Names) {
    const std::pair<Bytes, bool> cases[] = {
        {{}, true},
        {{'a', 'b'}, true},
        {{0xC3, 0xA9}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},  // U+10FFFF
        {{0xC0, 0x80}, false},             // overlong NUL
        {{0xE0, 0x80, 0x80}, false},       // overlong
        {{0xED, 0xA0, 0x80}, false},       // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false}, // past U+10FFFF
        {{0xC3}, false},                   // truncated
        {{0x80}, false},                   // stray continuation
        {{0xFF}, false},
    };
    for (const auto& [bytes, ok] : cases) {
        EXPECT_EQ(is_valid_utf8(bytes), ok) << ::testing::PrintToString(bytes);
        // One byte is enough for the length prefix because the rows are at most 4 bytes long.
        // `name` must give the same verdict as the bare check.
        Bytes named = {static_cast<std::uint8_t>(bytes.size())};
        named.insert(named.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(Reader(named).name().ok(), ok);
    }
}

}  // namespace
}  // namespace tovek::wasm
