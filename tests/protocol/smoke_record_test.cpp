// Smoke field records: payload forms, the expansion budget and the rules.

#include <gtest/gtest.h>

#include "decode_helpers.hpp"
#include "protocol/lz4_block.hpp"
#include "protocol/smoke_record.hpp"

namespace tovek::protocol::test {
namespace {

// Builds smoke records by hand, reads them as one list, and checks that the writer's output reads
// back as an equal record. The reading tests pass a SmokeListState from record to record, because
// repeated ids and the expansion total are judged over the list and not within one record. The
// fixed fields take 75 bytes, so the form byte sits at offset 75, the payload length at 76 and the
// payload at 80; the tests below depend on these offsets.
Bytes smoke_bytes(std::uint32_t id, std::array<std::uint16_t, 3> dims, std::uint8_t form, const Bytes& payload,
                  std::int64_t corner_x = -4) {
    return cat({le(id), Bytes{2}, le<std::int64_t>(1), le<std::int64_t>(2), le<std::int64_t>(3), le(0.5f), le(0.0f),
                le(0.0f), le<std::uint32_t>(9), le(corner_x), le<std::int64_t>(0), le<std::int64_t>(0), le(dims[0]),
                le(dims[1]), le(dims[2]), Bytes{form}, le(static_cast<std::uint32_t>(payload.size())), payload});
}

// Reads every record of `bytes` as one list; the running total starts at
// `message_length`.
std::optional<DecodeError> list_error(const Bytes& bytes, std::size_t count, std::uint64_t message_length) {
    ReadCursor in(bytes);
    // One state must serve the whole list: with a fresh one per record, the repeated id and the
    // fifth megabyte would go unnoticed.
    SmokeListState list;
    list.running_total = message_length;
    for (std::size_t i = 0; i < count; ++i) {
        auto r = read_smoke_record(in, list);
        if (!r.ok()) return r.error();
    }
    // Bytes left after `count` records count as a length fault, so a row also fails if a record
    // consumes too little.
    return in.at_end() ? std::nullopt : std::optional(DecodeError::Length);
}

TEST(SmokeRecord, DecodeTable) {
    const Bytes block = lz4_compress_block(Bytes(1'000'000, 0));
    // Expands to 7 bytes where a 2x2x2 field needs 8, so the fault shows only after decompression.
    const Bytes short_block = lz4_compress_block(Bytes(7, 3));
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t count;
        std::optional<DecodeError> expected;
    };
    const Bytes one_mb = smoke_bytes(1, {100, 100, 100}, 1, block);
    auto fields = [&](std::size_t n) {
        Bytes b;
        // The loop index becomes the id, since equal ids would be refused as Invalid before the
        // budget is reached.
        for (std::size_t i = 0; i < n; ++i) b = cat({b, smoke_bytes(static_cast<std::uint32_t>(i), {100, 100, 100}, 1, block)});
        return b;
    };
    const Bytes four = fields(4), five = fields(5);
    // The payload must expand to exactly the product of the dimensions. A payload running past the
    // message is Invalid here, not Length; Length is what the exhausted budget gives. For the
    // corner row, INT64_MAX - 1 plus a width of 4 leaves the 64-bit range.
    const Case cases[] = {
        {"raw 2x2x2", smoke_bytes(1, {2, 2, 2}, 0, Bytes(8, 5)), 1, std::nullopt},
        {"zero dimension with a byte", smoke_bytes(1, {0, 2, 2}, 0, Bytes(1, 5)), 1, DecodeError::Invalid},
        {"raw one byte short", smoke_bytes(1, {2, 2, 2}, 0, Bytes(7, 5)), 1, DecodeError::Invalid},
        {"block one byte short", smoke_bytes(1, {2, 2, 2}, 1, short_block), 1, DecodeError::Invalid},
        {"empty payload", smoke_bytes(1, {2, 2, 2}, 0, {}), 1, DecodeError::Invalid},
        {"form 2", smoke_bytes(1, {2, 2, 2}, 2, Bytes(8, 5)), 1, DecodeError::Invalid},
        {"weapon 255", [] { Bytes b = smoke_bytes(1, {2, 2, 2}, 0, Bytes(8, 5)); b[4] = 255; return b; }(), 1,
         DecodeError::Invalid},
        {"payload beyond the message", without_last(smoke_bytes(1, {2, 2, 2}, 0, Bytes(8, 5))), 1, DecodeError::Invalid},
        {"same id twice", cat({smoke_bytes(1, {1, 1, 1}, 0, Bytes(1, 5)), smoke_bytes(1, {1, 1, 1}, 0, Bytes(1, 5))}), 2,
         DecodeError::Invalid},
        {"corner at the top of the cell range", smoke_bytes(1, {4, 1, 1}, 0, Bytes(4, 5), INT64_MAX - 1), 1,
         DecodeError::Invalid},
        {"one compressible megabyte", one_mb, 1, std::nullopt},
        {"four of them", four, 4, std::nullopt},
        {"five of them", five, 5, DecodeError::Length},
    };
    // The total starts at the list's own size plus 200, as if the list sat inside a slightly
    // larger message.
    for (const auto& c : cases) EXPECT_EQ(list_error(c.bytes, c.count, c.bytes.size() + 200), c.expected) << c.name;
}

TEST(SmokeRecord, WriterChoosesTheSmallerForm) {
    SmokeRecord zeros{1, 2, {}, 3, {0, 0, 0}, {64, 64, 64}, Bytes(64 * 64 * 64, 0)};
    Bytes out;
    ByteWriter w(out);
    ASSERT_TRUE(write_smoke_record(w, zeros).ok());
    // 262,144 equal bytes shrink to little more than a thousand, as LZ4 spends about one byte per
    // 255 repeated ones, so form 1 wins.
    EXPECT_EQ(out[75], 1);
    EXPECT_LT(out.size(), 2000u);
    ReadCursor in(out);
    SmokeListState list{{}, out.size()};
    auto back = read_smoke_record(in, list);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, zeros);

    // Eight bytes without a repeat gain nothing from LZ4, which adds at least a token byte, so the
    // raw form is the smaller one.
    SmokeRecord noise{1, 2, {}, 3, {0, 0, 0}, {4, 2, 1}, hex("01 9A 33 F0 77 12 C4 5E")};
    Bytes raw;
    ByteWriter r(raw);
    ASSERT_TRUE(write_smoke_record(r, noise).ok());
    EXPECT_EQ(raw[75], 0);
    EXPECT_EQ(raw.size(), 80u + 8);

    SmokeRecord wrong = noise;
    // Leaves 7 density bytes for 4 x 2 x 1 = 8 cells.
    wrong.density.pop_back();
    EXPECT_FALSE(write_smoke_record(r, wrong).ok());
    EXPECT_FALSE(smoke_list_valid(std::vector{noise, noise}));
    EXPECT_TRUE(smoke_list_valid(std::vector{noise}));
    SmokeRecord other = noise;
    other.id = 5;
    EXPECT_TRUE(smoke_list_valid(std::vector{noise, other}));
    // The repeated id is found even when another record stands between the two.
    EXPECT_FALSE(smoke_list_valid(std::vector{noise, other, noise}));
}

}  // namespace
}  // namespace tovek::protocol::test
