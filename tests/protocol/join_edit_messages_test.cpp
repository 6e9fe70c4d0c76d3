// Field rules of the joining, loading, edit, frame-part and water-update
// messages, from hand-written bytes.

#include <gtest/gtest.h>

#include <cmath>

#include "decode_helpers.hpp"

namespace tovek::protocol::test {
namespace {

// Writes the 22-byte input record. The axis is a raw byte so that cases can hold values outside -1
// to 1: 0xFF reads as -1 and is accepted, 0xFE as -2 and is refused.
Bytes tick_input_bytes(std::uint8_t forward, float yaw = 0.0f, float pitch = 0.0f) {
    return cat({Bytes{forward, 0xFF, 1, 0, 1, 0, 0, 7, 8, 9}, le<std::uint32_t>(5), le(yaw), le(pitch)});
}

// Places an already built input record between the fixed fields, so a case can vary the record and
// keep valid surroundings.
Bytes client_input(const Bytes& input) {
    return cat({header(5), le<std::uint64_t>(1), le<std::uint32_t>(2), le<std::uint32_t>(3), Bytes(32, 0), input,
                le<std::uint16_t>(4), le<std::uint32_t>(5), le<std::uint32_t>(6), le<std::uint32_t>(7)});
}

// The stated length and the real number of data bytes are separate arguments, which lets a case
// make them disagree: 3 stated with 4 supplied is a length fault. le() takes its width from the
// argument type, so changing the type of n would change the layout.
Bytes transfer_part(std::uint16_t n, std::size_t data) {
    return cat({header(3), le<std::uint64_t>(1), le<std::uint32_t>(2), Bytes{1}, le<std::uint32_t>(0), le(n),
                Bytes(data, 0xAB)});
}

// The stated length is independent of the reason, so a text can be cut short. A length outside 1
// to 512 is Invalid, whereas a permitted length with too few bytes behind it is a Length fault.
Bytes server_close(std::uint16_t n, const Bytes& reason) {
    return cat({header(17), le<std::uint64_t>(1), le(n), reason});
}

// Gives exactly 66 bytes, with the yaw at offset 50 and the pitch at 54. The cut cases rely on
// these offsets: 54 bytes end just before the pitch and 56 end in the middle of it.
Bytes edit_request(std::uint8_t place, float yaw, float pitch) {
    return cat({header(7), le<std::uint64_t>(1), le<std::uint32_t>(2), le<std::uint32_t>(3), Bytes{place},
                le<std::uint16_t>(4), le<std::int64_t>(-1), le<std::int64_t>(2), le<std::int64_t>(3), le(yaw),
                le(pitch), le<std::uint32_t>(5), le<std::uint32_t>(6)});
}

// The outcome is a raw byte, so that 8, the first value past the valid range, can be written.
Bytes edit_result(std::uint8_t outcome) {
    return cat({header(8), le<std::uint64_t>(1), le<std::uint32_t>(2), le<std::uint32_t>(3), Bytes{outcome},
                le<std::uint64_t>(4)});
}

// Fields with rules are arguments; the cell 16, 40, 3 is fixed. The sequence may not be 0 and the
// previous revision may not equal the new one. The top byte of the voxel selects what it holds: 0
// is empty, and then the low 24 bits and the material must be zero too. A collapsed change must
// leave an empty voxel.
Bytes terrain_change(std::uint64_t sequence, std::uint64_t revision, std::uint64_t previous, std::uint32_t voxel,
                     std::uint16_t material, std::uint8_t collapsed) {
    return cat({header(9), le<std::uint64_t>(1), le<std::uint32_t>(2), le(sequence), le(revision), le(previous),
                le<std::uint64_t>(16), le<std::uint64_t>(40), le<std::uint64_t>(3), le(voxel), le(material),
                Bytes{collapsed}});
}

// Total, offset and data length are free of each other. A valid part starts at a multiple of 1024
// and carries 1024 bytes or whatever is left: with a total of 2000, the part at 1024 needs 976
// bytes and 975 is refused. The largest total, 4,194,304, has its last part at 4095 × 1024 =
// 4,193,280.
Bytes frame_part(std::uint64_t session, std::uint8_t frame_class, std::uint32_t total, std::uint32_t offset,
                 std::size_t data) {
    return cat({header(21), le(session), le<std::uint32_t>(2), Bytes{frame_class}, le<std::uint32_t>(3), le(total),
                le(offset), Bytes(data, 0x5A)});
}

// Unlike a frame part, this one gives the index of the part and not a byte offset. With a total of
// 2500, part 2 starts at 2048 and must hold 452 bytes, and part 3 does not exist. Equal revisions
// are accepted, a falling pair is not.
Bytes water_update(std::uint64_t from, std::uint64_t to, std::uint32_t total, std::uint32_t part, std::size_t data) {
    return cat({header(32), le<std::uint64_t>(1), le<std::uint32_t>(2), le<std::uint32_t>(3), le(from), le(to),
                le(total), le(part), Bytes(data, 0x11)});
}

// Expects n to be no more than the size of b, since resize would otherwise pad with zeros instead
// of cutting.
Bytes cut_to(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// The next float above each bound. The bounds themselves are accepted, so these values catch a
// comparison that is off by the smallest possible step.
const float YAW_ABOVE = std::nextafter(3.1415927f, 4.0f);
const float PITCH_ABOVE = std::nextafter(1.54f, 2.0f);

// Where a record is both cut and wrong, the expected error fixes the order of the checks. A bool
// of 2 is refused as soon as it is read, even with the rest absent, while the angles are judged
// only after both have been read. Moving a check in the decoder can therefore change the error
// without changing what is accepted.
TEST(JoinEditMessages, DecodeTable) {
    // A row holds a name, the bytes and the expected error, with nullopt for a message that must
    // decode. Accepted rows stand next to refused ones so that a limit is fixed from both sides,
    // such as outcomes 7 and 8 or water totals 8 and 9.
    const DecodeCase cases[] = {
        {"Depart header only", header(10), DecodeError::Length},
        {"Depart", cat({header(10), Bytes(8, 0)}), std::nullopt},
        {"JoinRequest", cat({header(0), Bytes(32, 0xFF)}), std::nullopt},
        {"WorldTransferRequest bool 2", cat({header(2), Bytes(12, 0), Bytes{2}, Bytes(8, 0)}), DecodeError::Invalid},
        {"WorldTransferRequest bool 2 cut", cat({header(2), Bytes(12, 0), Bytes{2}}), DecodeError::Invalid},
        {"ClientInput", client_input(tick_input_bytes(1, 3.1415927f, -1.54f)), std::nullopt},
        {"ClientInput forward 2", client_input(tick_input_bytes(2)), DecodeError::Invalid},
        {"ClientInput forward 0xFE", client_input(tick_input_bytes(0xFE)), DecodeError::Invalid},
        {"ClientInput yaw above pi", client_input(tick_input_bytes(0, YAW_ABOVE)), DecodeError::Invalid},
        {"ClientInput pitch NaN", client_input(tick_input_bytes(0, 0.0f, NaN)), DecodeError::Invalid},
        // A bad axis is judged after the record: a cut record is a length fault.
        {"ClientInput bad axis then cut", cat({header(5), Bytes(44, 0), Bytes{2, 0, 0}}), DecodeError::Length},
        {"WorldTransferPart 1024", transfer_part(1024, 1024), std::nullopt},
        {"WorldTransferPart n 0", transfer_part(0, 0), DecodeError::Length},
        {"WorldTransferPart n 1025", transfer_part(1025, 1025), DecodeError::Length},
        {"WorldTransferPart byte after data", transfer_part(3, 4), DecodeError::Length},
        {"ServerClose 512 cut 20 short", server_close(512, Bytes(492, 'a')), DecodeError::Length},
        {"ServerClose 513", server_close(513, Bytes(513, 'a')), DecodeError::Invalid},
        {"ServerClose 0", server_close(0, {}), DecodeError::Invalid},
        {"ServerClose tab", server_close(3, text("a\tb")), DecodeError::Invalid},
        {"ServerClose C1 control", server_close(2, hex("C2 85")), DecodeError::Invalid},
        {"ServerClose not UTF-8", server_close(1, hex("FF")), DecodeError::Invalid},
        {"EditRequest at the bounds", edit_request(1, -3.1415927f, 1.54f), std::nullopt},
        {"EditRequest yaw above pi", edit_request(0, YAW_ABOVE, 0.0f), DecodeError::Invalid},
        {"EditRequest pitch above", edit_request(0, 0.0f, -PITCH_ABOVE), DecodeError::Invalid},
        {"EditRequest infinite yaw", edit_request(0, INF, 0.0f), DecodeError::Invalid},
        {"EditRequest NaN yaw", edit_request(0, NaN, 0.0f), DecodeError::Invalid},
        // Both angles are read before either is judged: a cut is a length fault.
        {"EditRequest cut after a NaN yaw", cut_to(edit_request(0, NaN, 0.0f), 54), DecodeError::Length},
        {"EditRequest NaN yaw, cut inside the pitch", cut_to(edit_request(0, NaN, 0.0f), 56), DecodeError::Length},
        {"EditRequest place 2", edit_request(2, 0.0f, 0.0f), DecodeError::Invalid},
        {"EditRequest place 2 then cut", cat({header(7), Bytes(16, 0), Bytes{2}}), DecodeError::Invalid},
        {"EditRequest 65 bytes", without_last(edit_request(0, 0.0f, 0.0f)), DecodeError::Length},
        {"EditRequest 67 bytes", with_extra(edit_request(0, 0.0f, 0.0f)), DecodeError::Length},
        {"EditResult outcome 7", edit_result(7), std::nullopt},
        {"EditResult outcome 8", edit_result(8), DecodeError::Invalid},
        {"TerrainChange special solid", terrain_change(1, 2, 1, 0x03123456, 9, 0), std::nullopt},
        {"TerrainChange top byte 2", terrain_change(1, 2, 1, 0x02000000, 9, 0), DecodeError::Invalid},
        {"TerrainChange top 0 low bits", terrain_change(1, 2, 1, 0x00000001, 0, 0), DecodeError::Invalid},
        {"TerrainChange top 249", terrain_change(1, 2, 1, 0xF9000000, 0, 0), std::nullopt},
        {"TerrainChange top 253", terrain_change(1, 2, 1, 0xFD000000, 0, 0), DecodeError::Invalid},
        {"TerrainChange top 1", terrain_change(1, 2, 1, 0x01FFFFFF, 4, 0), std::nullopt},
        {"TerrainChange top 5", terrain_change(1, 2, 1, 0x05000000, 4, 0), std::nullopt},
        {"TerrainChange top 7", terrain_change(1, 2, 1, 0x07000000, 4, 0), DecodeError::Invalid},
        {"TerrainChange empty with material", terrain_change(1, 2, 1, 0, 1, 0), DecodeError::Invalid},
        {"TerrainChange sequence 0", terrain_change(0, 2, 1, 0, 0, 0), DecodeError::Invalid},
        {"TerrainChange previous = revision", terrain_change(1, 2, 2, 0, 0, 0), DecodeError::Invalid},
        {"TerrainChange collapsed solid", terrain_change(1, 2, 1, 0x03000000, 0, 1), DecodeError::Invalid},
        {"TerrainChange collapsed empty", terrain_change(1, 2, 1, 0, 0, 1), std::nullopt},
        {"TerrainChange collapsed 2", terrain_change(1, 2, 1, 0, 0, 2), DecodeError::Invalid},
        {"FramePart last of 4 MiB", frame_part(1, 0, 4194304, 4193280, 1024), std::nullopt},
        {"FramePart total 1153", frame_part(1, 0, 1153, 0, 1024), DecodeError::Invalid},
        {"FramePart total above 4 MiB", frame_part(1, 0, 4194305, 0, 1024), DecodeError::Invalid},
        {"FramePart offset 1000", frame_part(1, 0, 4000, 1000, 1024), DecodeError::Invalid},
        {"FramePart offset at total", frame_part(1, 0, 2048, 2048, 0), DecodeError::Invalid},
        {"FramePart class 4", frame_part(1, 4, 2000, 0, 1024), DecodeError::Invalid},
        {"FramePart session 0", frame_part(0, 1, 2000, 0, 1024), DecodeError::Invalid},
        {"FramePart short data", frame_part(1, 1, 2000, 1024, 975), DecodeError::Invalid},
        {"FramePart cut in header", cat({header(21), Bytes(24, 1)}), DecodeError::Length},
        {"WaterUpdate last part", water_update(4, 4, 2500, 2, 452), std::nullopt},
        {"WaterUpdate last part too long", water_update(4, 4, 2500, 2, 1024), DecodeError::Invalid},
        {"WaterUpdate part beyond", water_update(4, 4, 2500, 3, 0), DecodeError::Invalid},
        {"WaterUpdate revisions backwards", water_update(5, 4, 2500, 0, 1024), DecodeError::Invalid},
        {"WaterUpdate total 8", water_update(4, 4, 8, 0, 8), DecodeError::Invalid},
        {"WaterUpdate total 9", water_update(4, 4, 9, 0, 9), std::nullopt},
        {"WaterUpdate total 4 MiB + 1", water_update(4, 4, 4194305, 0, 1024), DecodeError::Invalid},
        {"WaterUpdate cut in header", cat({header(32), Bytes(39, 0)}), DecodeError::Length},
    };
    // EXPECT, not ASSERT, so one wrong row does not hide the rows after it; the name says which
    // one failed.
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input), c.expected) << c.name;
}

TEST(JoinEditMessages, HandWrittenBytesDecodeToTheFields) {
    // Written out in full without the helper functions, so a mistake shared by a helper and the
    // decoder would show here. The last eight bytes are the session, low byte first.
    const Bytes depart = hex("54 4F 56 4B 00 5B 0A 88 77 66 55 44 33 22 11");
    auto d = decode_message(depart, DATAGRAM_LIMIT);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(std::get<Depart>(*d).session, 0x1122334455667788u);

    auto t = decode_message(terrain_change(7, 12, 11, 0x03ABCDEF, 9, 0), DATAGRAM_LIMIT);
    ASSERT_TRUE(t.ok());
    // The numbers 7, 12 and 11 differ, as do the three coordinates, so fields read in the wrong
    // order cannot compare equal.
    const Change expected{7, 12, 11, {16, 40, 3}, Block{0x03ABCDEF, 9}, false};
    EXPECT_EQ(std::get<TerrainChange>(*t).change, expected);

    auto e = decode_message(edit_request(1, 0.5f, -0.25f), DATAGRAM_LIMIT);
    ASSERT_TRUE(e.ok());
    // The place byte 1 becomes true, and the -1 checks that coordinates keep their sign. Both
    // angles are exact in binary, so comparing them for equality is sound.
    const EditRequest want{1, 2, 3, true, 4, {-1, 2, 3}, 0.5f, -0.25f, 5, 6};
    EXPECT_EQ(std::get<EditRequest>(*e), want);

    Bytes out;
    ASSERT_TRUE(encode_within_limit(want, out).ok());
    // The opposite direction: the encoder has to produce the same 66 bytes that the helper lays
    // out by hand.
    EXPECT_EQ(out, edit_request(1, 0.5f, -0.25f));
}

TEST(JoinEditMessages, EncoderRefusesWhatTheDecoderRefuses) {
    // Valid as it stands, so a refusal in the rows below comes from the edit made there.
    const Change good{1, 2, 1, {0, 0, 0}, Block{}, false};
    // Works on a copy of the valid change, so no edit carries over into the next row.
    auto with = [&](auto edit) {
        Change c = good;
        edit(c);
        return GameMessage(TerrainChange{1, 2, c});
    };
    // The values are built as structs, which can hold what the encoder must not send, such as an
    // outcome of 8 by cast. The collapsed row sets the block as well, because the base block is
    // empty and collapsing to empty is allowed.
    const std::pair<const char*, GameMessage> refused[] = {
        {"change sequence 0", with([](Change& c) { c.sequence = 0; })},
        {"change previous = revision", with([](Change& c) { c.previous = c.revision; })},
        {"collapsed solid", with([](Change& c) { c.collapsed = true, c.block = Block{0x03000000, 0}; })},
        // Checked although a peer would only drop it: nothing goes out that
        // a reader must refuse.
        {"voxel top byte 2", with([](Change& c) { c.block = Block{0x02000000, 0}; })},
        {"empty voxel with material", with([](Change& c) { c.block = Block{0, 3}; })},
        {"edit yaw", EditRequest{1, 2, 3, false, 4, {}, YAW_ABOVE, 0.0f, 0, 0}},
        {"edit pitch NaN", EditRequest{1, 2, 3, false, 4, {}, 0.0f, NaN, 0, 0}},
        {"edit outcome 8", EditResult{1, 2, 3, static_cast<EditOutcome>(8), 0}},
        {"input strafe 2", ClientInput{.input = TickInput{.strafe = 2}}},
        {"transfer part empty", WorldTransferPart{1, 2, false, 0, {}}},
        {"transfer part 1025", WorldTransferPart{1, 2, false, 0, Bytes(1025, 0)}},
        {"close empty", ServerClose{1, ""}},
        {"close 513", ServerClose{1, std::string(513, 'x')}},
        {"close DEL", ServerClose{1, "a\x7F"}},
        {"frame part short data", FramePart{1, 0, 0, 0, 2000, 1024, Bytes(975, 0)}},
        {"frame part session 0", FramePart{0, 0, 0, 0, 2000, 0, Bytes(1024, 0)}},
        {"water update part beyond", WaterUpdate{1, 2, 3, 4, 4, 2500, 3, {}}},
        {"water update backwards", WaterUpdate{1, 2, 3, 5, 4, 9, 0, Bytes(9, 0)}},
    };
    // The encoder answers Invalid throughout, also where the decoder reports Length: transfer
    // parts of 0 and 1025 bytes are a length fault when read but an invalid message when written.
    for (const auto& [name, m] : refused) EXPECT_EQ(encode_error_of(m), EncodeError::Invalid) << name;
}

TEST(JoinEditMessages, OutcomeNames) {
    // The returned text is compared exactly, so it has to keep the enumerator's spelling.
    EXPECT_EQ(edit_outcome_name(EditOutcome::Applied), "Applied");
    EXPECT_EQ(edit_outcome_name(EditOutcome::RateLimited), "RateLimited");
    EXPECT_EQ(edit_outcome_name(EditOutcome::Unavailable), "Unavailable");
}

}  // namespace
}  // namespace tovek::protocol::test
