// The header, the order in which malformed inputs are judged, the limits and
// the kind table.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "decode_helpers.hpp"

namespace tovek::protocol::test {
namespace {

// A complete StatusRequest (kind 26, nonce 1): 15 bytes.
Bytes status_request() { return cat({header(26), hex("01 00 00 00 00 00 00 00")}); }

// A complete TeamSignalResult (kind 35) whose last byte is the `accepted` bool.
Bytes team_signal_result(std::uint8_t accepted) {
    // The body is a little-endian 64-bit 7, then the 32-bit values 2 and 9, then the bool, so the
    // message is 7 + 8 + 4 + 4 + 1 = 24 bytes. Passing 2 gives a message of the right length whose
    // only fault is its last byte.
    return cat({header(35), hex("07 00 00 00 00 00 00 00  02 00 00 00  09 00 00 00"), Bytes{accepted}});
}

// One row of the precedence table. Several rows carry two faults at once, and `expected` then
// names the one that has to be reported.
struct PrecedenceCase {
    std::string name;
    Bytes input;
    // Passed to the decoder as the largest input size it may accept; it varies by row so that the
    // limit itself can be tested on a 15-byte message.
    std::uint64_t limit;
    std::optional<DecodeError> expected;  // nothing: decodes
};

// Each input derived from `valid` changes as few bytes as it can, so the reported error can be
// traced to those bytes.
TEST(Envelope, ErrorPrecedence) {
    const Bytes valid = status_request();
    Bytes long_with_bad_magic = valid;
    long_with_bad_magic[0] = 'X';
    Bytes version_and_kind_bad = valid;
    // Byte 5 is the low half of the version (91 becomes 92) and byte 6 is the kind, where 36 is
    // one past the last known kind. Both are wrong, and the version must be the one reported.
    version_and_kind_bad[5] = 92;
    version_and_kind_bad[6] = 36;
    Bytes magic_and_version_bad = valid;
    // Byte 3 is the last magic byte and byte 4 the high half of the version, so this input fails
    // both checks.
    magic_and_version_bad[3] = 'X';
    magic_and_version_bad[4] = 1;

    // The rows fix this order: total size against the limit, magic, version, kind, body fields,
    // trailing bytes. Magic is judged only once four bytes are present: `54 4F 56` is Length, four
    // zero bytes are Magic. The version is judged byte by byte: after the magic, a lone `01` is
    // already Version, while a lone `00` could still become 91 and is Length. A bool byte of 2 is
    // Invalid even with an extra byte behind it, but cutting that byte off gives Length.
    const std::vector<PrecedenceCase> cases = {
        {"empty", {}, DATAGRAM_LIMIT, DecodeError::Length},
        {"three bytes of magic", hex("54 4F 56"), DATAGRAM_LIMIT, DecodeError::Length},
        {"bad magic", hex("54 4F 56 58 00 5B 1A"), DATAGRAM_LIMIT, DecodeError::Magic},
        {"bad magic, four bytes", hex("00 00 00 00"), DATAGRAM_LIMIT, DecodeError::Magic},
        {"magic alone", hex("54 4F 56 4B"), DATAGRAM_LIMIT, DecodeError::Length},
        {"magic and version high byte", hex("54 4F 56 4B 00"), DATAGRAM_LIMIT, DecodeError::Length},
        {"bad version high byte, five bytes", hex("54 4F 56 4B 01"), DATAGRAM_LIMIT, DecodeError::Version},
        {"version bytes swapped", hex("54 4F 56 4B 5B 00 1A"), DATAGRAM_LIMIT, DecodeError::Version},
        {"header without kind", hex("54 4F 56 4B 00 5B"), DATAGRAM_LIMIT, DecodeError::Length},
        {"version 92", hex("54 4F 56 4B 00 5C 1A"), DATAGRAM_LIMIT, DecodeError::Version},
        {"version 90, six bytes", hex("54 4F 56 4B 00 5A"), DATAGRAM_LIMIT, DecodeError::Version},
        {"kind 36", header(36), DATAGRAM_LIMIT, DecodeError::Invalid},
        {"kind 255 with a body", cat({header(255), hex("00 00 00 00 00 00 00 00")}), DATAGRAM_LIMIT,
         DecodeError::Invalid},
        {"header alone of a kind with a body", header(26), DATAGRAM_LIMIT, DecodeError::Length},
        {"short body", without_last(valid), DATAGRAM_LIMIT, DecodeError::Length},
        {"trailing byte", with_extra(valid), DATAGRAM_LIMIT, DecodeError::Length},
        {"over the limit, before the magic is looked at", long_with_bad_magic, 14, DecodeError::Length},
        {"exactly at the limit", valid, 15, std::nullopt},
        {"bad magic wins over bad version", magic_and_version_bad, DATAGRAM_LIMIT, DecodeError::Magic},
        {"bad version wins over unknown kind", version_and_kind_bad, DATAGRAM_LIMIT, DecodeError::Version},
        {"bool byte 2", team_signal_result(2), DATAGRAM_LIMIT, DecodeError::Invalid},
        {"cut before the bool byte", without_last(team_signal_result(2)), DATAGRAM_LIMIT,
         DecodeError::Length},
        {"bad field wins over trailing bytes", with_extra(team_signal_result(2)), DATAGRAM_LIMIT,
         DecodeError::Invalid},
        {"kind 35 with a valid body", team_signal_result(1), DATAGRAM_LIMIT, std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty optional on both sides means the input decoded as intended. EXPECT lets the
        // remaining rows run, and the name tells which one failed.
        EXPECT_EQ(decode_error_of(c.input, c.limit), c.expected) << c.name;
    }
}

TEST(Envelope, EveryOtherVersionIsAVersionError) {
    // A peer of another protocol version must be told apart from noise: the
    // session ends with "incompatible protocol version" only on this error.
    Bytes input = status_request();
    // Counts the versions tried, so that the loop cannot pass by skipping more than the one valid
    // pair.
    int checked = 0;
    for (int high = 0; high < 256; ++high) {
        for (int low = 0; low < 256; ++low) {
            // `low` stays below 256, so this skip matches only because the current version, 91,
            // fits in the low byte with a high byte of 0.
            if (high == 0 && low == PROTOCOL_VERSION) continue;
            input[4] = static_cast<std::uint8_t>(high);
            input[5] = static_cast<std::uint8_t>(low);
            const auto error = decode_error_of(input);
            // Has to be an ASSERT: the next check dereferences `error`, which would be empty if
            // the input had decoded.
            ASSERT_EQ(error, DecodeError::Version) << high << " " << low;
            ASSERT_TRUE(ends_session(*error));
            ++checked;
        }
    }
    // 256 * 256 pairs less the one that was skipped.
    EXPECT_EQ(checked, 65535);
    EXPECT_EQ(incompatible_version_text, "incompatible protocol version");
    // The other three errors must leave the session running; Version alone ends it.
    for (auto dropped : {DecodeError::Length, DecodeError::Magic, DecodeError::Invalid}) {
        EXPECT_FALSE(ends_session(dropped)) << decode_error_name(dropped);
    }
    // After the loop the version bytes hold FF FF. Putting 0 and 91 back makes the same buffer
    // decode, which shows that the version alone caused the errors above.
    input[4] = 0;
    input[5] = 91;
    EXPECT_EQ(decode_error_of(input), std::nullopt);
}

// The two byte orders differ within one message: the version 91 goes out as `00 5B`, high byte
// first, while the 64-bit nonce goes out low byte first.
TEST(Envelope, EncodedHeaderCarriesTheVersionMostSignificantByteFirst) {
    Bytes buffer;
    ASSERT_TRUE(encode_within_limit(StatusRequest{0x0102030405060708}, buffer).ok());
    EXPECT_EQ(buffer, cat({hex("54 4F 56 4B 00 5B 1A"), hex("08 07 06 05 04 03 02 01")}));
}

TEST(Envelope, EncodeRefusesAnEncodingAboveTheLimit) {
    // The encoded size is 7 header + 8 session + 32 hash + 4 index + 1024 data = 1075 bytes, since
    // the data carries no length prefix. The limit is inclusive: 1075 passes and 1074 is refused.
    const ArtifactChunk chunk{1, Hash{}, 0, Bytes(1024, 0xAB)};
    Bytes buffer;
    ASSERT_TRUE(encode_message(chunk, buffer, 1075).ok());
    EXPECT_EQ(buffer.size(), 1075u);
    auto refused = encode_message(chunk, buffer, 1074);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), EncodeError::TooLong);
}

TEST(Envelope, EncodeReusesTheBufferAndClearsIt) {
    // The buffer starts far larger than the message and full of 0xEE. A JoinRefused takes 7 + 8 +
    // 1 = 16 bytes, so appending to the old content or leaving its tail in place would show in the
    // size.
    Bytes buffer(5000, 0xEE);
    ASSERT_TRUE(encode_within_limit(JoinRefused{7, 2}, buffer).ok());
    EXPECT_EQ(buffer.size(), 16u);
    EXPECT_EQ(buffer[0], 'T');
}

TEST(Envelope, KindTable) {
    for (std::size_t k = 0; k < KIND_COUNT; ++k) {
        // Kind bytes run from 0 to KIND_COUNT - 1 without gaps; a hole in the table would stop the
        // test here, before the optional is dereferenced.
        const auto kind = kind_from_byte(static_cast<std::uint8_t>(k));
        ASSERT_TRUE(kind.has_value());
        const auto& info = kind_info(*kind);
        EXPECT_FALSE(info.name.empty());
        // These three kinds alone get the larger limit. A new bulk kind has to be added here as
        // well as to the table.
        const bool bulk = k == 6 || k == 16 || k == 19;
        EXPECT_EQ(info.limit, bulk ? BULK_LIMIT : DATAGRAM_LIMIT) << info.name;
        // Kind 18 has a frame class yet keeps the datagram limit, so having a frame class does not
        // imply the bulk limit.
        const bool framed = bulk || k == 18;
        EXPECT_EQ(info.frame_class.has_value(), framed) << info.name;
    }
    EXPECT_EQ(kind_from_byte(36), std::nullopt);
    // `frame_class` is an optional; comparing it with a number is false when it is empty, so a
    // missing class fails the check.
    EXPECT_EQ(kind_info(MessageKind::ReplicatedState).frame_class, 0);
    EXPECT_EQ(kind_info(MessageKind::NavigationState).frame_class, 1);
    EXPECT_EQ(kind_info(MessageKind::Social).frame_class, 2);
    EXPECT_EQ(kind_info(MessageKind::ObjectiveState).frame_class, 3);
    EXPECT_EQ(kind_info(MessageKind::TeamSignalResult).name, "TeamSignalResult");
}

// The messages are default-constructed, so the limit follows from the type held and not from how
// large the content is.
TEST(Envelope, MessageLimitFollowsTheKind) {
    EXPECT_EQ(message_limit(StatusRequest{}), DATAGRAM_LIMIT);
    EXPECT_EQ(message_limit(ReplicatedState{}), BULK_LIMIT);
    EXPECT_EQ(message_limit(ObjectiveState{}), BULK_LIMIT);
    EXPECT_EQ(message_limit(NavigationState{}), BULK_LIMIT);
    EXPECT_EQ(message_limit(FramePart{}), DATAGRAM_LIMIT);
}

TEST(Envelope, EveryKindHasAPayloadReader) {
    // A bare header of any kind is cut short inside its first field: the
    // kind's reader ran, rather than the payload being refused unread.
    for (std::uint8_t k = 0; k < KIND_COUNT; ++k) {
        EXPECT_EQ(decode_error_of(header(k)), DecodeError::Length) << int(k);
    }
}

TEST(Envelope, DecodedMessageKeepsNoReferenceIntoTheInput) {
    // An ArtifactChunk of 8 session, 32 hash and 4 index bytes; whatever follows, here `AA BB`,
    // becomes its data.
    Bytes input = cat({header(25), Bytes(8, 1), Bytes(32, 2), Bytes(4, 0), hex("AA BB")});
    auto r = decode_message(input, DATAGRAM_LIMIT);
    ASSERT_TRUE(r.ok());
    // Overwrites the source after decoding. If `data` were a view into `input`, it would now read
    // as zeros.
    std::fill(input.begin(), input.end(), 0);
    EXPECT_EQ(std::get<ArtifactChunk>(*r).data, hex("AA BB"));
}

// Pins the numeric values, so reordering the enumerators or inserting one between them fails here.
TEST(Envelope, DecodeErrorValues) {
    EXPECT_EQ(static_cast<int>(DecodeError::Length), 0);
    EXPECT_EQ(static_cast<int>(DecodeError::Magic), 1);
    EXPECT_EQ(static_cast<int>(DecodeError::Version), 2);
    EXPECT_EQ(static_cast<int>(DecodeError::Invalid), 3);
}

// The texts that quote a decode error ("invalid server status: {}",
// "invalid provider message: {}") show these names.
TEST(Envelope, DecodeErrorNamesAsShown) {
    // Length is shown as "Size", so the text is not always the enumerator's own name.
    const std::pair<DecodeError, std::string_view> names[] = {
        {DecodeError::Length, "Size"},
        {DecodeError::Magic, "Magic"},
        {DecodeError::Version, "Version"},
        {DecodeError::Invalid, "Invalid"},
    };
    for (const auto& [error, name] : names) EXPECT_EQ(decode_error_name(error), name);
}

}  // namespace
}  // namespace tovek::protocol::test
