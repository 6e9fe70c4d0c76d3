/*
 * Runs send_message and send_frames against a recording sink in place of a socket, so a test can
 * decode each datagram that got through and compare it with what was asked. The sink can be told
 * to fail a chosen call, counted from zero, which shows what a failed send does to the parts after
 * it. A successful return does not prove that a datagram left, because some sink errors are
 * swallowed and others are handed back to the caller.
 */
#include <gtest/gtest.h>

#include "net/session/outgoing.hpp"
#include "protocol/codec.hpp"
#include "session_fixture.hpp"

namespace outgoing_test {

using namespace tovek;
using namespace tovek::net;

namespace {

const transport::SocketAddress server{transport::IpAddress::v4(127, 0, 0, 1), 27777};

// std::get throws when the message is of another kind, so a datagram that is not a frame part
// fails the test too.
protocol::FramePart decode_part(const std::vector<std::uint8_t>& datagram) {
    auto m = protocol::decode_message(datagram, protocol::DATAGRAM_LIMIT);
    EXPECT_TRUE(m.ok());
    return std::get<protocol::FramePart>(*m);
}

}  // namespace

TEST(Outgoing, FramesSplitIntoKilobyteParts) {
    struct Row {
        std::size_t total;
        std::size_t parts;
        std::size_t last_bytes;
    };
    // The last part holds what remains after the full 1024-byte ones: 1154 - 1024 = 130, and
    // 4'000'000 - 3906 * 1024 = 256. 4'194'304 is exactly 4096 * 1024, so its last part is full
    // and no empty part follows.
    for (const Row row : {Row{1154, 2, 130}, Row{4'000'000, 3907, 256}, Row{4'194'304, 4096, 1024}}) {
        tovek::test::RecordingSink sink;
        std::vector<std::uint8_t> encoded(row.total);
        // The pattern repeats every 256 bytes, so full parts all carry the same bytes. The offset
        // check proves their order; the joined bytes prove that nothing is lost or shifted inside
        // a part.
        for (std::size_t i = 0; i < encoded.size(); ++i) encoded[i] = static_cast<std::uint8_t>(i * 7);
        const protocol::FrameHeader header{77, 5, 9, protocol::FRAME_CLASS_REPLICATED_STATE};
        ASSERT_TRUE(send_frames(sink, server, header, encoded).ok());
        ASSERT_EQ(sink.sent.size(), row.parts) << row.total;
        std::vector<std::uint8_t> joined;
        for (std::size_t i = 0; i < sink.sent.size(); ++i) {
            const auto part = decode_part(sink.sent[i]);
            EXPECT_EQ(part.offset, i * 1024);
            EXPECT_EQ(part.total, row.total);
            EXPECT_EQ(part.session, 77u);
            EXPECT_EQ(part.epoch, 5u);
            EXPECT_EQ(part.sequence, 9u);
            EXPECT_EQ(part.data.size(), i + 1 == sink.sent.size() ? row.last_bytes : 1024u);
            joined.insert(joined.end(), part.data.begin(), part.data.end());
        }
        EXPECT_EQ(joined, encoded);
    }
}

TEST(Outgoing, WouldBlockLosesOnlyThatPart) {
    tovek::test::RecordingSink sink;
    sink.failures.push_back({2, core::Error(core::ErrorKind::WouldBlock, "busy")});
    // 4106 bytes make five parts. Call 2 fails, so the third datagram kept is the fourth part, at
    // offset 3072.
    std::vector<std::uint8_t> encoded(4 * 1024 + 10, 1);
    ASSERT_TRUE(send_frames(sink, server, {1, 0, 0, 0}, encoded).ok());
    ASSERT_EQ(sink.sent.size(), 4u);
    EXPECT_EQ(decode_part(sink.sent[2]).offset, 3 * 1024u);
}

TEST(Outgoing, SinkErrorsByKind) {
    struct Row {
        core::ErrorKind kind;
        bool reported;
    };
    for (const Row row : {Row{core::ErrorKind::WouldBlock, false}, Row{core::ErrorKind::ConnectionRefused, false},
                          Row{core::ErrorKind::ConnectionReset, false}, Row{core::ErrorKind::NetworkDown, true}}) {
        tovek::test::RecordingSink sink;
        sink.failures.push_back({0, core::Error(row.kind, "x")});
        sink.failures.push_back({1, core::Error(row.kind, "x")});
        std::vector<std::uint8_t> buffer;
        const auto sent = send_message(sink, server, protocol::Depart{5}, buffer);
        EXPECT_EQ(!sent.ok(), row.reported);
        // 3000 bytes make three parts, sent as calls 1 to 3 after the message's call 0. A
        // swallowed error at call 1 lets the rest go, four calls in all; a reported one ends at
        // two.
        std::vector<std::uint8_t> framed(3000, 2);
        const auto parts = send_frames(sink, server, {1, 0, 0, 0}, framed);
        EXPECT_EQ(!parts.ok(), row.reported);
        // A reported error stops the remaining parts.
        EXPECT_EQ(sink.calls, row.reported ? 2u : 4u);
    }
}

TEST(Outgoing, RefusedMessages) {
    tovek::test::RecordingSink sink;
    std::vector<std::uint8_t> buffer;
    // A field the decoder would refuse: a route hint with port 0 is fine, an
    // edit with a yaw beyond pi is not.
    protocol::EditRequest edit;
    edit.session = 1;
    edit.yaw = 4.0f;
    // The refusal comes before the sink is used, and it is an error to the caller, unlike a busy
    // socket.
    const auto refused = send_message(sink, server, edit, buffer);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message(), "invalid outgoing packet");
    EXPECT_TRUE(sink.sent.empty());
}

}  // namespace outgoing_test
