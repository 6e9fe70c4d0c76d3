// Every message the codec reads survives encoding and decoding unchanged,
// has the size its layout gives, and is refused when a byte is missing or
// left over.

#include <gtest/gtest.h>

#include "protocol/codec.hpp"
#include "samples.hpp"
#include "wire_bytes.hpp"

namespace tovek::protocol::test {
namespace {

TEST(RoundTrip, EveryBuiltKindHasASample) {
    std::vector<bool> seen(KIND_COUNT, false);
    for (const auto& s : samples()) seen[s.message.index()] = true;
    const std::vector<std::size_t> built = {0, 1, 6, 20, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 16, 17, 18, 19, 21};
    for (std::size_t k : built) EXPECT_TRUE(seen[k]) << k;
}

TEST(RoundTrip, EncodeThenDecodeGivesTheSameValue) {
    std::vector<std::uint8_t> buffer;
    for (const auto& s : samples()) {
        auto encoded = encode_within_limit(s.message, buffer);
        ASSERT_TRUE(encoded.ok()) << s.name;
        EXPECT_EQ(buffer.size(), s.size) << s.name;
        EXPECT_EQ(buffer[6], s.message.index()) << s.name;
        auto decoded = decode_message(buffer, DATAGRAM_LIMIT);
        ASSERT_TRUE(decoded.ok()) << s.name << " " << decode_error_name(decoded.error());
        EXPECT_TRUE(*decoded == s.message) << s.name;
    }
}

TEST(RoundTrip, OneByteMoreOrLessIsALengthFault) {
    std::vector<std::uint8_t> buffer;
    for (const auto& s : samples()) {
        if (s.open_ended) continue;
        ASSERT_TRUE(encode_within_limit(s.message, buffer).ok()) << s.name;
        for (const auto& input : {without_last(buffer), with_extra(buffer)}) {
            auto r = decode_message(input, DATAGRAM_LIMIT);
            ASSERT_FALSE(r.ok()) << s.name << " size " << input.size();
            EXPECT_EQ(r.error(), DecodeError::Length) << s.name << " size " << input.size();
        }
    }
}

TEST(RoundTrip, EveryPrefixIsRefused) {
    // Cutting a message anywhere inside its fixed fields is a length fault,
    // never a crash or a value read past the end.
    std::vector<std::uint8_t> buffer;
    for (const auto& s : samples()) {
        ASSERT_TRUE(encode_within_limit(s.message, buffer).ok()) << s.name;
        const std::size_t fixed = s.open_ended ? s.fixed_fields : buffer.size();
        for (std::size_t n = 0; n < fixed; ++n) {
            auto r = decode_message(std::span(buffer.data(), n), DATAGRAM_LIMIT);
            ASSERT_FALSE(r.ok()) << s.name << " cut at " << n;
            EXPECT_EQ(r.error(), DecodeError::Length) << s.name << " cut at " << n;
        }
    }
}

}  // namespace
}  // namespace tovek::protocol::test
