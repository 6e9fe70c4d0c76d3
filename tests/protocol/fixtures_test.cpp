// Hand-written wire bytes, taken from the message layouts, decode to the
// values they describe; encoding those values gives the same bytes back.

#include <gtest/gtest.h>

#include "protocol/codec.hpp"
#include "wire_bytes.hpp"

namespace tovek::protocol::test {
namespace {

// One message in both forms. It is used in both directions, so `wire` must be exactly what the
// encoder writes for `expected`, not merely something the decoder accepts.
struct Fixture {
    std::string name;
    // The whole message with its 7-byte header: four magic bytes, the version as `00 5B`, then the
    // kind.
    Bytes wire;
    // Float fields are compared exactly, so a literal must round to the very bits in `wire`:
    // 3.1415927f is 0x40490FDB, written `DB 0F 49 40`. A NaN would never compare equal to itself
    // and so cannot be used here.
    GameMessage expected;
};

// Builds the table anew on each call, and both tests loop over it, so one added row is checked for
// decoding and for encoding.
std::vector<Fixture> fixtures() {
    // The low byte comes first, so these bytes and `s` below are the same number. Rows that use
    // one in `wire` need the other in `expected`.
    const Bytes session = hex("08 07 06 05 04 03 02 01");  // 0x0102030405060708
    const std::uint64_t s = 0x0102030405060708;
    // Integers after the header are little-endian: port `81 6C` is 0x6C81 = 27777, and eight FF
    // bytes are the signed value -1. Variable parts differ in framing. ManifestChunk data has a
    // two-byte length (`03 00`), the status name a one-byte length counting bytes, not characters
    // (`43 61 66 C3 A9` is 5), and ArtifactChunk data simply runs to the end. An optional hash
    // follows a 0 or 1 byte. Alternatives start with a tag byte: 04, 06 or 01 for a route hint, 01
    // for Fire, 00 or 01 for a signal's direction or map point. An absent route hint has no tag;
    // the message just ends.
    return {
        {"ManifestChunkRequest",
         cat({hex("54 4F 56 4B 00 5B 0E"), session, repeat(0xAA, 32), hex("05 00 00 00  FF FF FF FF")}),
         ManifestChunkRequest{s, filled(0xAA), 5, 0xFFFFFFFF}},
        {"ManifestChunk",
         cat({hex("54 4F 56 4B 00 5B 0F"), session, repeat(0xBB, 32), hex("02 00 00 00  03 00  DE AD BE")}),
         ManifestChunk{s, filled(0xBB), 2, {0xDE, 0xAD, 0xBE}}},
        {"ArtifactRequest without hash", cat({hex("54 4F 56 4B 00 5B 16"), hex("2A 00 00 00 00 00 00 00 00")}),
         ArtifactRequest{42, std::nullopt}},
        {"ArtifactRequest with hash",
         cat({hex("54 4F 56 4B 00 5B 16"), hex("2A 00 00 00 00 00 00 00 01"), repeat(0xCC, 32)}),
         ArtifactRequest{42, filled(0xCC)}},
        {"ArtifactOffer", cat({hex("54 4F 56 4B 00 5B 17"), session, repeat(0x01, 32), hex("00 04 00 00")}),
         ArtifactOffer{s, filled(0x01), 1024}},
        {"ArtifactChunkRequest",
         cat({hex("54 4F 56 4B 00 5B 18"), session, repeat(0x02, 32), hex("20 00 00 00  01 00 00 80")}),
         ArtifactChunkRequest{s, filled(0x02), 32, 0x80000001}},
        {"ArtifactChunk", cat({hex("54 4F 56 4B 00 5B 19"), session, repeat(0x03, 32), hex("07 00 00 00  01 02")}),
         ArtifactChunk{s, filled(0x03), 7, {1, 2}}},
        {"StatusRequest", hex("54 4F 56 4B 00 5B 1A  EF CD AB 89 67 45 23 01"), StatusRequest{0x0123456789ABCDEF}},
        {"StatusReply",
         hex("54 4F 56 4B 00 5B 1B  01 00 00 00 00 00 00 00  03 00  10 00  01  05  61 72 65 6E 61"),
         StatusReply{1, ServerStatus{3, 16, true, "arena"}}},
        {"StatusReply with a two-byte character",
         hex("54 4F 56 4B 00 5B 1B  01 00 00 00 00 00 00 00  00 00  01 00  00  05  43 61 66 C3 A9"),
         StatusReply{1, ServerStatus{0, 1, false, "Caf\xC3\xA9"}}},
        {"PathProbe", cat({hex("54 4F 56 4B 00 5B 1C"), session, hex("FF EE DD CC BB AA 99 88")}),
         PathProbe{s, 0x8899AABBCCDDEEFF}},
        {"PathProbeReply", cat({hex("54 4F 56 4B 00 5B 1D"), session, hex("01 00 00 00 00 00 00 00")}),
         PathProbeReply{s, 1}},
        {"RouteQuery", hex("54 4F 56 4B 00 5B 1E  09 00 00 00 00 00 00 00  02 00  0F 00 00 00"),
         RouteQuery{9, 2, 15}},
        {"RouteHints none", hex("54 4F 56 4B 00 5B 1F  09 00 00 00 00 00 00 00  00 00  00 00"),
         RouteHints{9, 0, 0, std::nullopt}},
        {"RouteHints ipv4",
         hex("54 4F 56 4B 00 5B 1F  09 00 00 00 00 00 00 00  00 00  01 00  04  0A 00 00 01  81 6C"),
         RouteHints{9, 0, 1, RouteHint{route::Ipv4{{10, 0, 0, 1}, 27777}}}},
        {"RouteHints ipv6",
         hex("54 4F 56 4B 00 5B 1F  09 00 00 00 00 00 00 00  01 00  02 00  06"
             "  FE C0 00 00 00 00 00 00 00 00 00 00 00 00 00 01  BB 01"),
         RouteHints{9, 1, 2, RouteHint{route::Ipv6{{0xFE, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 443}}}},
        {"RouteHints directory",
         cat({hex("54 4F 56 4B 00 5B 1F  09 00 00 00 00 00 00 00  00 00  01 00  01  09 00"), text("https://a"),
              repeat(0x01, 32)}),
         RouteHints{9, 0, 1, RouteHint{route::Directory{"https://a", filled(0x01)}}}},
        {"ActionRequest Fire",
         cat({hex("54 4F 56 4B 00 5B 0C"), session,
              hex("03 00 00 00  01 00 00 00  02 00  01  DB 0F 49 40  B8 1E C5 BF  40 E2 01 00  05 00 00 00  00 00 00 00")}),
         ActionRequest{s, 3, 1, 2, action::Fire{}, 3.1415927f, -1.54f, 123456, 5, 0}},
        {"ActionRequest ChooseLoadout",
         cat({hex("54 4F 56 4B 00 5B 0C"), session,
              hex("03 00 00 00  01 00 00 00  02 00  06  34 12 07  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
                  "  00 00 00 00")}),
         ActionRequest{s, 3, 1, 2, action::ChooseLoadout{0x1234, 7}, 0.0f, 0.0f, 0, 0, 0}},
        {"ActionRequest Use on self",
         cat({hex("54 4F 56 4B 00 5B 0C"), session,
              hex("03 00 00 00  01 00 00 00  02 00  05  01  00 00 00 3F  00 00 00 00  00 00 00 00  00 00 00 00"
                  "  00 00 00 00")}),
         ActionRequest{s, 3, 1, 2, action::Use{true}, 0.5f, 0.0f, 0, 0, 0}},
        {"ActionRequest SelectTool",
         cat({hex("54 4F 56 4B 00 5B 0C"), session,
              hex("03 00 00 00  01 00 00 00  02 00  00  FE  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
                  "  00 00 00 00")}),
         ActionRequest{s, 3, 1, 2, action::SelectTool{254}, 0.0f, 0.0f, 0, 0, 0}},
        {"ActionResult", cat({hex("54 4F 56 4B 00 5B 0D"), session, hex("03 00 00 00  01 00 00 00  04  01 EF CD AB  FF")}),
         ActionResult{s, 3, 1, ActionOutcome::Reloading, 0xABCDEF01, 255}},
        {"TeamSignal direction",
         cat({hex("54 4F 56 4B 00 5B 22"), session,
              hex("04 00 00 00  11 00 00 00  02 00  05  00  DB 0F 49 C0  B8 1E C5 3F  01 00 00 00  02 00 00 00")}),
         TeamSignal{s, 4, 17, 2, 5, signal_target::Direction{-3.1415927f, 1.54f}, 1, 2}},
        {"TeamSignal map point",
         cat({hex("54 4F 56 4B 00 5B 22"), session,
              hex("04 00 00 00  11 00 00 00  02 00  05  01  FF FF FF FF FF FF FF FF  05 00 00 00 00 00 00 00"
                  "  00 00 00 3F  00 00 00 00  01 00 00 00  02 00 00 00")}),
         TeamSignal{s, 4, 17, 2, 5, signal_target::MapPoint{-1, 5, 0.5f, 0.0f}, 1, 2}},
        {"TeamSignalResult", cat({hex("54 4F 56 4B 00 5B 23"), session, hex("04 00 00 00  11 00 00 00  01")}),
         TeamSignalResult{s, 4, 17, true}},
        {"WaterAck",
         cat({hex("54 4F 56 4B 00 5B 21"), session,
              hex("04 00 00 00  0C 00 00 00  03 00 00 00  00 10 00 00  00")}),
         WaterAck{s, 4, 12, 3, 4096, false}},
        {"JoinRefused", hex("54 4F 56 4B 00 5B 0B  EF CD AB 89 67 45 23 01  03"),
         JoinRefused{0x0123456789ABCDEF, 3}},
    };
}

// Checks the reading direction alone, against bytes written by hand, so a mistake made alike in
// encoder and decoder cannot cancel itself out.
TEST(Fixtures, DecodeToTheDescribedValues) {
    for (const auto& f : fixtures()) {
        // The datagram limit is used for all rows, so a fixture has to fit in it, whatever limit
        // its kind has.
        auto decoded = decode_message(f.wire, DATAGRAM_LIMIT);
        // Stops at the first row that fails to decode, because the next line dereferences the
        // result. The streamed `error()` is evaluated only when the assertion fails.
        ASSERT_TRUE(decoded.ok()) << f.name << " " << decode_error_name(decoded.error());
        // Equality covers the kind of message as well as its fields, so a right-looking body
        // decoded as another kind still fails.
        EXPECT_TRUE(*decoded == f.expected) << f.name;
    }
}

// The counterpart of the decoding test: it starts from `expected` and never reads `wire` except to
// compare.
TEST(Fixtures, EncodeToTheSameBytes) {
    // Shared by all rows on purpose of the loop: a short message is encoded into a buffer that may
    // still hold a longer one, so the encoder must clear it each time.
    Bytes buffer;
    for (const auto& f : fixtures()) {
        // A refused encoding ends the test here, so the comparison below never looks at a buffer
        // left by a failed call.
        ASSERT_TRUE(encode_within_limit(f.expected, buffer).ok()) << f.name;
        // Compares length as well as content, so a missing or surplus byte at the end is caught
        // too.
        EXPECT_EQ(buffer, f.wire) << f.name;
    }
}

}  // namespace
}  // namespace tovek::protocol::test
