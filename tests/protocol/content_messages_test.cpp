// Framing rules of the manifest and artifact chunk messages.

#include <gtest/gtest.h>

#include "decode_helpers.hpp"

namespace tovek::protocol::test {
namespace {

// Eight bytes holding 1 with the lowest byte first, the same session the encoder tests pass as a
// number.
const Bytes SESSION = hex("01 00 00 00 00 00 00 00");

// The tail starts with the tag byte, so an empty tail gives a request that stops before its tag.
Bytes artifact_request(Bytes tail) { return cat({header(22), SESSION, tail}); }
// No length field precedes the data: the payload is whatever follows the first 51 bytes.
Bytes artifact_chunk(std::size_t n) { return cat({header(25), SESSION, repeat(0x33, 32), hex("00 00 00 00"), repeat(7, n)}); }
// The announced length and the bytes really carried are separate arguments, so that a test can
// make them disagree.
Bytes manifest_chunk(std::uint16_t announced, std::size_t carried) {
    return cat({header(15), SESSION, repeat(0x44, 32), hex("00 00 00 00"), le(announced), repeat(9, carried)});
}

TEST(ContentMessages, DecodeEdges) {
    // The same bad sizes get different errors. An artifact chunk of 0 or 1025 bytes is Invalid,
    // while a manifest chunk is a Length fault, both when its announced length is out of range and
    // when it differs from the bytes carried.
    const DecodeCase cases[] = {
        {"artifact request without tag", artifact_request({}), DecodeError::Length},
        {"artifact request tag 0", artifact_request(hex("00")), std::nullopt},
        {"artifact request tag 0 and a byte", artifact_request(hex("00 00")), DecodeError::Length},
        {"artifact request tag 2", artifact_request(hex("02")), DecodeError::Invalid},
        {"artifact request tag 1, 20 hash bytes", artifact_request(cat({hex("01"), repeat(1, 20)})), DecodeError::Length},
        {"artifact request tag 1, whole hash", artifact_request(cat({hex("01"), repeat(1, 32)})), std::nullopt},
        {"artifact chunk without data", artifact_chunk(0), DecodeError::Invalid},
        {"artifact chunk of 1024", artifact_chunk(1024), std::nullopt},
        {"artifact chunk of 1025", artifact_chunk(1025), DecodeError::Invalid},
        {"manifest chunk 1024 carrying 1025", manifest_chunk(1024, 1025), DecodeError::Length},
        {"manifest chunk 1024 carrying 1023", manifest_chunk(1024, 1023), DecodeError::Length},
        {"manifest chunk 1024 carrying 1024", manifest_chunk(1024, 1024), std::nullopt},
        {"manifest chunk 0", manifest_chunk(0, 0), DecodeError::Length},
        {"manifest chunk 1025", manifest_chunk(1025, 1025), DecodeError::Length},
        {"offer of length 0", cat({header(23), SESSION, repeat(0, 32), hex("00 00 00 00")}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input), c.expected) << c.name;
    // 7 header + 8 session + 32 hash + 4 + 1024 data bytes = 1075.
    EXPECT_EQ(artifact_chunk(1024).size(), 1075u);
}

// The encoder answers Invalid for both kinds, although the decoder calls the manifest sizes a
// Length fault.
TEST(ContentMessages, EncoderRefusesChunksItsDecoderRefuses) {
    EXPECT_EQ(encode_error_of(ManifestChunk{1, Hash{}, 0, {}}), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(ManifestChunk{1, Hash{}, 0, Bytes(1025, 0)}), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(ArtifactChunk{1, Hash{}, 0, {}}), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(ArtifactChunk{1, Hash{}, 0, Bytes(1025, 0)}), EncodeError::Invalid);
}

TEST(ContentMessages, ArtifactRequestWithoutHashEndsInTagZero) {
    Bytes buffer;
    ASSERT_TRUE(encode_within_limit(ArtifactRequest{1, std::nullopt}, buffer).ok());
    // 7 header bytes, 8 for the session and 1 tag. The assertion also guards the read of the last
    // byte below.
    ASSERT_EQ(buffer.size(), 16u);
    EXPECT_EQ(buffer.back(), 0);
}

}  // namespace
}  // namespace tovek::protocol::test
