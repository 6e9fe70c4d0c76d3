/*
 * Turns recorded client operations into bytes and back, and pins down what the encoder and decoder
 * refuse. An operation is one tag byte followed by its fields, and the tag equals the operation's
 * place in the round-trip table. The byte helpers build recordings by hand for the decoder, most
 * of them wrong in one spot, while the later tests hand operation values to the encoder. Errors
 * are compared by exact text, so where an input is wrong in two ways the message also fixes which
 * check comes first.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "net/replay_operation.hpp"
#include "replay_support.hpp"

namespace tovek::net::test {
namespace {

// Copies the float's bit pattern, so NaN and infinity pass through unchanged. The bytes are in the
// host's order, and comparing them with encoded output relies on the format using that same order.
Bytes f32_bytes(float v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Joins runs of bytes in order. An inner brace list gives literal bytes, so {9} is a single byte,
// whereas Bytes(24, 0) in parentheses means 24 zeros.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Tag 0 with the given fields; buttons and the carried bytes zero.
Bytes input_bytes(std::uint8_t recovery, std::int8_t forward, float yaw, float pitch, std::uint8_t buttons = 0) {
    // Twelve single bytes and two floats make the 20 bytes of a full input. The cast keeps the bit
    // pattern of a negative value: -1 becomes 0xFF.
    return cat({{0, recovery, static_cast<std::uint8_t>(forward), 0, buttons, 0, 0, 0, 0, 0, 0, 0},
                f32_bytes(yaw), f32_bytes(pitch)});
}

TEST(ReplayOperation, EveryKindRoundTripsWithItsSize) {
    const Bytes close = encoded_message(protocol::ServerClose{5, "closing"});
    // Entries must stay in tag order, because the loop compares each index with the encoded tag.
    // The sizes include the tag: an edit request is 1 + 1 flag + 3 * 8 for the cell + 2 * 4 for
    // the angles = 34. A name counts bytes, not letters, so its two accented letters take two
    // bytes each in UTF-8.
    const std::vector<std::pair<ReplayOperation, std::size_t>> cases = {
        {input_op(), 20},
        {replay_op::Pump{}, 1},
        {replay_op::ServerMessage{7, close}, 2 + close.size()},
        {replay_op::Action{8, 3, 1.0f, -1.0f}, 11},
        {replay_op::BlockEdit{1, 0.5f, 0.25f}, 10},
        {replay_op::EditRequest{0, {-1, 2, -3}, 0.5f, 0.25f}, 34},
        {replay_op::PlaceLine{0.1f, 0.2f}, 9},
        {replay_op::ClearPlacementPreview{}, 1},
        {replay_op::CancelPlacement{}, 1},
        {replay_op::Social{protocol::social::SelectTeam{3}}, 0},
        {replay_op::PlayerName{"Ünïcode name"}, 1 + std::strlen("Ünïcode name")},
        {replay_op::ContentConfirmation{hash_of(bytes_of("x"))}, 33},
        {replay_op::AllowanceSequence{0xFFFFFFFF}, 5},
        {replay_op::PointAction{2, protocol::signal_target::Direction{-3.0f, 1.5f}}, 0},
        {replay_op::Selection{65535, 255}, 4},
        {replay_op::PlaceStencil{-0.1f, -0.2f}, 9},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [op, size] = cases[i];
        auto bytes = encode_replay_operation(op);
        ASSERT_TRUE(bytes.ok()) << i << ": " << bytes.error().text();
        EXPECT_EQ(bytes->at(0), i);
        // A size of 0 in the table means the length is not checked; such an entry is held to its
        // tag and its round trip.
        if (size != 0) {
            EXPECT_EQ(bytes->size(), size) << i;
        }
        auto back = decode_replay_operation(*bytes);
        ASSERT_TRUE(back.ok()) << i << ": " << back.error().text();
        // Exact equality, floats included, so an angle that lost precision on the way would fail
        // here.
        EXPECT_EQ(*back, op) << i;
    }
}

// A round trip would still pass if encoder and decoder swapped the same two fields, so this
// compares against bytes written out by hand. The 0xFF next to forward is -1 as a signed byte, and
// the run 1, 2, 3 shows any reordering of the bytes after the buttons.
TEST(ReplayOperation, InputFieldLayout) {
    const Bytes bytes = encoded(input_op(0.5f, 1));
    const Bytes expected = cat({{0, 1, 1, 0xFF, 1 | 16, 1, 2, 3, 0x01, 0, 0, 0x80}, f32_bytes(0.5f), f32_bytes(-0.25f)});
    EXPECT_EQ(bytes, expected);
}

TEST(ReplayOperation, RefusedDecodings) {
    const Bytes close = encoded_message(protocol::ServerClose{5, "closing"});
    // A close message with 512 characters of text, padded with zeros in the table up to 1154
    // bytes. It must not be longer than that itself: the padding length is an unsigned subtraction
    // and would wrap to a huge count.
    Bytes longest_message = encoded_message(protocol::ServerClose{5, std::string(512, 'a')});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Bytes full_input = input_bytes(0, 0, 0, 0);
    const float inf = std::numeric_limits<float>::infinity();
    // Well-formed on the wire, but a recorded social operation must have no session set, so the
    // extra check after message decoding has to catch it.
    const Bytes social_with_session = [] {
        protocol::Social m;
        m.session = 1;
        m.body = protocol::social::Request{0, 0, protocol::social::KeepTeam{}};
        return encoded_message(m);
    }();
    // Decodes as a social message too, but its body is a reply, and a recording accepts requests
    // from the client.
    const Bytes social_reply = [] {
        protocol::Social m;
        m.body = protocol::social::Reply{};
        return encoded_message(m);
    }();
    // The sequence is the field at fault here: a recorded point action must leave it unset.
    const Bytes signal_with_sequence = [] {
        protocol::TeamSignal m;
        m.sequence = 4;
        return encoded_message(m);
    }();
    // Some rows are wrong twice to fix the order of checks. Bytes {0, 2} are both short and carry
    // a bad recovery flag, and the flag is reported, so it is checked before the rest is read. An
    // action does the opposite: {3, 9} is reported as truncated, so the bad kind 9 is noticed only
    // once all its fields are in.
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "truncated replay"},
        {"bare input tag", {0}, "truncated replay"},
        {"unknown tag", {16}, "unknown replay operation"},
        {"tag 255", {255}, "unknown replay operation"},
        {"pump with a byte", {1, 0}, "trailing replay operation bytes"},
        {"input one short", Bytes(full_input.begin(), full_input.end() - 1), "truncated replay"},
        {"input one long", cat({input_bytes(0, 0, 0, 0), {0}}), "trailing replay operation bytes"},
        {"recovery before all else", {0, 2}, "invalid replay recovery flag"},
        {"recovery with nan yaw", input_bytes(2, 0, nan, 0), "invalid replay recovery flag"},
        {"buttons", input_bytes(0, 0, 0, 0, 32), "invalid replay input flags"},
        {"nan yaw", input_bytes(0, 0, nan, 0), "nonfinite replay angle"},
        {"infinite pitch", input_bytes(0, 0, 0, -inf), "nonfinite replay angle"},
        {"forward 2", input_bytes(0, 2, 0, 0), "invalid replay input"},
        {"pitch 1.5400001", input_bytes(0, 0, 0, 1.5400001f), "invalid replay input"},
        {"yaw past pi", input_bytes(0, 0, std::nextafter(3.1415927f, 4.0f), 0), "invalid replay input"},
        {"readiness 16", cat({{2, 16}, close}), "invalid replay readiness"},
        {"message of 1154 bytes", cat({{2, 0}, longest_message, Bytes(1154 - longest_message.size(), 0)}),
         "invalid replay datagram"},
        {"not a message", {2, 0, 1, 2, 3}, "invalid replay datagram"},
        {"no message", {2, 0}, "invalid replay datagram"},
        {"action kind 9 with valid floats", cat({{3, 9, 0}, f32_bytes(0), f32_bytes(0)}), "invalid replay action"},
        {"action kind 9 short", {3, 9}, "truncated replay"},
        {"action nan", cat({{3, 1, 0}, f32_bytes(nan), f32_bytes(0)}), "nonfinite replay angle"},
        {"block edit flag 2", cat({{4, 2}, f32_bytes(0), f32_bytes(0)}), "invalid replay edit"},
        {"edit request flag 2", cat({{5, 2}, Bytes(24, 0), f32_bytes(0), f32_bytes(0)}), "invalid replay edit"},
        {"edit request short", cat({{5, 1}, Bytes(24, 0), f32_bytes(0)}), "truncated replay"},
        {"place line inf", cat({{6}, f32_bytes(inf), f32_bytes(0)}), "nonfinite replay angle"},
        {"clear preview with a byte", {7, 0}, "trailing replay operation bytes"},
        {"social with a session", cat({{9}, social_with_session}), "invalid replay social operation"},
        {"social reply", cat({{9}, social_reply}), "invalid replay social operation"},
        {"social of another kind", cat({{9}, close}), "invalid replay social operation"},
        {"name of 33 bytes", cat({{10}, bytes_of(std::string(33, 'n'))}), "invalid replay name"},
        {"empty name", {10}, "invalid replay name"},
        {"blank name", {10, ' ', '\t'}, "invalid replay name"},
        {"name with control", {10, 'a', 7}, "invalid replay name"},
        {"identity short", cat({{11}, Bytes(31, 0)}), "truncated replay"},
        {"identity long", cat({{11}, Bytes(33, 0)}), "trailing replay operation bytes"},
        {"allowance short", {12, 1, 2, 3}, "truncated replay"},
        {"point with a sequence", cat({{13}, signal_with_sequence}), "invalid replay point action"},
        {"point of another kind", cat({{13}, close}), "invalid replay point action"},
        {"selection short", {14, 1, 2}, "truncated replay"},
        {"stencil long", cat({{15}, f32_bytes(0), f32_bytes(0), {0}}), "trailing replay operation bytes"},
    };
    // The error kind is checked as well as the text, because truncated, trailing and out-of-range
    // input must all count as invalid data.
    for (const auto& c : cases) {
        auto r = decode_replay_operation(c.bytes);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().kind(), core::ErrorKind::InvalidData) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
}

// The accepted side of limits refused above. Pitch 1.54 passes where 1.5400001 fails, yaw passes
// at the float nearest pi but not one step beyond it, and a name may have 32 bytes but not 33. The
// input row also takes forward and yaw at their negative ends.
TEST(ReplayOperation, AcceptedLimits) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"pump", {1}},
        {"pitch 1.54 and yaw pi", input_bytes(0, -1, -3.1415927f, 1.54f)},
        {"name of 32 bytes", cat({{10}, bytes_of(std::string(32, 'n'))})},
    };
    for (const auto& c : cases) {
        auto r = decode_replay_operation(c.bytes);
        EXPECT_TRUE(r.ok()) << c.name << ": " << (r.ok() ? "" : r.error().text());
    }
}

// These refusals have wording of their own, apart from the decoder's. A forward of 2, a pitch just
// over the limit and a NaN yaw share one text here, although the decoder reports NaN separately as
// a nonfinite angle.
TEST(ReplayOperation, RefusedEncodings) {
    // Each variant starts from a fresh copy of a valid input and breaks one field, so the refusal
    // can be traced to that field.
    replay_op::Input wild = std::get<replay_op::Input>(input_op());
    wild.input.forward = 2;
    replay_op::Input far = std::get<replay_op::Input>(input_op());
    far.input.pitch = 1.5400001f;
    replay_op::Input nan = std::get<replay_op::Input>(input_op());
    nan.input.yaw = std::numeric_limits<float>::quiet_NaN();
    const std::pair<ReplayOperation, const char*> cases[] = {
        {wild, "cannot record invalid client input"},
        {far, "cannot record invalid client input"},
        {nan, "cannot record invalid client input"},
        {replay_op::PlayerName{std::string(33, 'a')}, "cannot record invalid client name"},
        {replay_op::PlayerName{" "}, "cannot record invalid client name"},
        {replay_op::Social{protocol::social::SelectTeam{254}}, "invalid recorded social operation"},
        {replay_op::PointAction{0, protocol::signal_target::Direction{4.0f, 0.0f}}, "invalid recorded point operation"},
    };
    for (const auto& [op, message] : cases) {
        auto r = encode_replay_operation(op);
        // Stops at the first operation that encodes, since asking a successful result for its
        // error would make no sense.
        ASSERT_FALSE(r.ok()) << message;
        EXPECT_EQ(r.error().message(), message);
    }
}

// What the reader would refuse is refused when recording, with the
// reader's own text, so no recording holds an unreadable operation.
TEST(ReplayOperation, EncodingRefusesWhatDecodingRefuses) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    replay_op::Input recovery = std::get<replay_op::Input>(input_op());
    // With forward broken as well, a different order of checks would give "cannot record invalid
    // client input" instead of the recovery text.
    recovery.recovery = 2;
    recovery.input.forward = 2;  // the recovery byte is looked at first
    // Starts as a valid message and is then stretched with zeros to one byte over the limit.
    Bytes oversized = encoded_message(protocol::ServerClose{5, "closing"});
    oversized.resize(REPLAY_DATAGRAM_MAX + 1, 0);
    // Where an angle is the fault, the kind or flag before it is valid: kind 4 with a NaN has to
    // get past the kind check to reach the angle check. The flag rows do the reverse, with good
    // angles behind a flag of 2.
    const std::pair<ReplayOperation, const char*> cases[] = {
        {replay_op::Action{9, 0, 0.0f, 0.0f}, "invalid replay action"},
        {replay_op::Action{4, 0, nan, 0.0f}, "nonfinite replay angle"},
        {replay_op::BlockEdit{2, 0.0f, 0.0f}, "invalid replay edit"},
        {replay_op::BlockEdit{1, 0.0f, inf}, "nonfinite replay angle"},
        {replay_op::EditRequest{2, {1, 2, 3}, 0.0f, 0.0f}, "invalid replay edit"},
        {replay_op::EditRequest{0, {1, 2, 3}, -inf, 0.0f}, "nonfinite replay angle"},
        {replay_op::PlaceLine{nan, 0.0f}, "nonfinite replay angle"},
        {replay_op::PlaceStencil{0.0f, nan}, "nonfinite replay angle"},
        {replay_op::ServerMessage{16, encoded_message(protocol::ServerClose{5, "closing"})}, "invalid replay readiness"},
        {replay_op::ServerMessage{3, oversized}, "invalid replay datagram"},
        {replay_op::ServerMessage{3, Bytes{0xff, 0xff, 0xff}}, "invalid replay datagram"},
        {recovery, "invalid replay recovery flag"},
    };
    // Each text here equals the decoder's for the same fault. If a check changes on one side,
    // change it on the other too, or recording could accept what reading later rejects.
    for (const auto& [op, message] : cases) {
        auto r = encode_replay_operation(op);
        ASSERT_FALSE(r.ok()) << message;
        EXPECT_EQ(r.error().message(), message);
    }
    // The last action kind with huge finite angles still records.
    EXPECT_TRUE(encode_replay_operation(replay_op::Action{8, 0, 3.0e38f, -3.0e38f}).ok());
}

}  // namespace
}  // namespace tovek::net::test
