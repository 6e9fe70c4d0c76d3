// The session description and the observer view: the two messages that
// carry a player's body.

#include <gtest/gtest.h>

#include <cmath>

#include "decode_helpers.hpp"

namespace tovek::protocol::test::session_observer_test {
namespace {

// Writes the 76 bytes of a body in wire order: cell, offset, velocity, step offset, two phases,
// steady time, sway and four flag bytes, the third of which is sprinting. The parameters are the
// values the tables push out of range; sway0 is a float so that NaN can be passed as well.
Bytes body_bytes(float sway0 = 0.5f, std::uint8_t grounded = 1, float stride = 0.0f) {
    return cat({le<std::int64_t>(10), le<std::int64_t>(20), le<std::int64_t>(-30), le(0.5f), le(0.0f), le(0.25f),
                le(1.0f), le(-341.01935f), le(0.0f), le(-1.0f), le(stride), le(6.2831850f), le(60.0f), le(sway0),
                le(-1.0f), Bytes{grounded, 0, 1, 0}});
}

// Holds the fields in wire form, so a test can set values that the message type could not express,
// such as an early state of 2. The defaults form a valid message: the interest box ends at the
// world's extent, 48 - (-16) = 64 on x, and 208 and 32 are the only description and snapshot
// lengths accepted in the table.
struct Description {
    std::uint16_t capacity = 16;
    std::array<std::int64_t, 3> min{-16, 0, 0};
    std::array<std::int64_t, 3> max{48, 50, 32};
    std::array<std::uint64_t, 3> imin{0, 0, 16};
    std::array<std::uint64_t, 3> imax{64, 50, 32};
    std::uint8_t early = 1;
    std::uint32_t description = 208;
    std::uint32_t snapshot = 32;
    std::uint8_t manifest_byte = 0;
    std::uint32_t manifest = 0;
    Bytes body = body_bytes();
};

// Spells out the layout independently of the encoder. The 7-byte header and 42 bytes of leading
// numbers put world_min at 49; twelve 64-bit bounds follow and end at 145, where early_state
// stands. The hashes, lengths and input sequence fill up to 258, and the 76-byte body brings the
// total to 334.
Bytes description(const Description& d) {
    Bytes b = cat({header(1), le(d.capacity), le<std::uint64_t>(11), le<std::uint64_t>(12), le<std::uint32_t>(13),
                   le<std::uint32_t>(14), le<std::uint64_t>(15), le<std::uint64_t>(16)});
    for (auto v : d.min) b = cat({b, le(v)});
    for (auto v : d.max) b = cat({b, le(v)});
    for (auto v : d.imin) b = cat({b, le(v)});
    for (auto v : d.imax) b = cat({b, le(v)});
    return cat({b, Bytes{d.early}, le(d.description), repeat(0xD1, 32), le(d.snapshot), repeat(0x51, 32),
                repeat(d.manifest_byte, 32), le(d.manifest), le<std::uint32_t>(17), d.body});
}

// Starts from the valid defaults and lets the caller alter them, so a refusal comes from the
// altered field and not from another one.
template <class F>
Bytes description_with(F edit) {
    Description d;
    edit(d);
    return description(d);
}

// Pins the layout to fixed offsets, which a round trip alone cannot do: an encoder and a decoder
// that swapped the same two fields would still agree with each other.
TEST(SessionDescription, OffsetsAndFields) {
    const Bytes wire = description({});
    ASSERT_EQ(wire.size(), 334u);
    // Spot offsets of the layout.
    EXPECT_EQ(wire[145], 1);     // early_state
    EXPECT_EQ(wire[146], 208);   // description_length
    EXPECT_EQ(wire[150], 0xD1);  // description_hash
    EXPECT_EQ(wire[182], 32);    // snapshot_length
    EXPECT_EQ(wire[258], 10);    // body cell x
    auto r = decode_message(wire, DATAGRAM_LIMIT);
    ASSERT_TRUE(r.ok()) << decode_error_name(r.error());
    const auto& m = std::get<SessionDescription>(*r);
    EXPECT_EQ(m.capacity, 16);
    EXPECT_EQ(m.water_revision, 16u);
    EXPECT_EQ(m.world_min[0], -16);
    EXPECT_EQ(m.interest_max[1], 50u);
    EXPECT_EQ(m.input_sequence, 17u);
    EXPECT_EQ(m.body.velocity[1], -341.01935f);
    EXPECT_EQ(m.body.sway[0], 0.5f);
    EXPECT_TRUE(m.body.grounded);
    EXPECT_TRUE(m.body.sprinting);
    // Encoding the decoded message has to give back the same bytes, so no field may be dropped or
    // normalised on the way.
    Bytes again;
    ASSERT_TRUE(encode_within_limit(m, again).ok());
    EXPECT_EQ(again, wire);
}

TEST(SessionDescription, DecodeTable) {
    // An expected nullopt means the input decodes. The first two inputs are both 20 bytes long,
    // yet a capacity of 0 is Invalid and a capacity of 1 is Length: the capacity is judged as soon
    // as it is read, before the missing bytes are noticed. Wrong values in the description,
    // snapshot and manifest lengths count as Length faults, not Invalid ones.
    const DecodeCase cases[] = {
        {"capacity 0, 20 bytes", cat({header(1), Bytes(13, 0)}), DecodeError::Invalid},
        {"cut after capacity", cat({header(1), le<std::uint16_t>(1), Bytes(11, 0)}), DecodeError::Length},
        {"world flat on y", description_with([](Description& d) { d.max[1] = d.min[1]; }), DecodeError::Invalid},
        {"y to 48 of 50", description_with([](Description& d) { d.imax[1] = 48; }), DecodeError::Invalid},
        {"y to 32 of 50", description_with([](Description& d) { d.imax[1] = 32; }), std::nullopt},
        {"interest start off the grid", description_with([](Description& d) { d.imin[2] = 8; }), DecodeError::Invalid},
        {"early state 2", description_with([](Description& d) { d.early = 2; }), DecodeError::Invalid},
        {"description 207", description_with([](Description& d) { d.description = 207; }), DecodeError::Length},
        {"snapshot 31", description_with([](Description& d) { d.snapshot = 31; }), DecodeError::Length},
        {"manifest length without hash", description_with([](Description& d) { d.manifest = 5; }), DecodeError::Length},
        {"manifest hash without length", description_with([](Description& d) { d.manifest_byte = 1; }),
         DecodeError::Length},
        {"manifest 192 MiB", description_with([](Description& d) { d.manifest_byte = 1, d.manifest = 201326592; }),
         std::nullopt},
        {"manifest 192 MiB + 1", description_with([](Description& d) { d.manifest_byte = 1, d.manifest = 201326593; }),
         DecodeError::Length},
        {"body sway 1.5", description_with([](Description& d) { d.body = body_bytes(1.5f); }), DecodeError::Invalid},
        {"body grounded 2", description_with([](Description& d) { d.body = body_bytes(0.5f, 2); }), DecodeError::Invalid},
        {"body stride 2 pi", description_with([](Description& d) { d.body = body_bytes(0.5f, 1, 6.2831855f); }),
         DecodeError::Invalid},
        {"body NaN sway", description_with([](Description& d) { d.body = body_bytes(NaN); }), DecodeError::Invalid},
        {"one byte short", without_last(description({})), DecodeError::Length},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide those after it; the name tells
    // which one failed.
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input), c.expected) << c.name;
}

TEST(SessionDescription, EncoderRefusesAnInvertedWorld) {
    auto r = decode_message(description({}), DATAGRAM_LIMIT);
    ASSERT_TRUE(r.ok());
    SessionDescription m = std::get<SessionDescription>(*r);
    // Inverted on x with an extent that wraps to a huge unsigned value, so
    // the interest rule alone would pass.
    m.world_min[0] = 48;
    // The extent becomes -16 - 48 = -64, which as an unsigned 64-bit number is 2 to the 64th minus
    // 64, far above the interest end of 64.
    m.world_max[0] = -16;
    m.interest_max[0] = 64;
    EXPECT_EQ(encode_error_of(m), EncodeError::Invalid);
    // Each check takes a new copy of the decoded message, so the fault set before it does not
    // carry over.
    SessionDescription zero = std::get<SessionDescription>(*r);
    zero.capacity = 0;
    EXPECT_EQ(encode_error_of(zero), EncodeError::Invalid);
    SessionDescription manifest = std::get<SessionDescription>(*r);
    // A length without a hash. The decoder reports the same mismatch as Length, while the encoder
    // calls it Invalid.
    manifest.manifest_length = 3;
    EXPECT_EQ(encode_error_of(manifest), EncodeError::Invalid);
}

// Writes 25 bytes before the sample: header 7, session 8, two 32-bit numbers, subject and flag. In
// the subject byte 255 is nobody, 254 a player and a lower number such as 7 a team. The flag tells
// whether a sample follows.
Bytes view(std::uint8_t subject, std::uint8_t flag, const Bytes& sample = {}) {
    return cat({header(20), le<std::uint64_t>(1), le<std::uint32_t>(2), le<std::uint32_t>(3), Bytes{subject, flag},
                sample});
}

// The defaults lean on each other: the link flag, flags 3 and 4 and the running task are only
// valid while alive is 1, and flag 4 also needs flag 3. A case that clears alive must clear the
// others too, or it tests more than one rule.
struct Sample {
    std::uint64_t id = 9;
    std::uint8_t alive = 1;
    std::array<std::uint8_t, 5> flags{0, 0, 0, 1, 1};
    std::uint16_t remaining = 5;
    std::uint16_t total = 5;
    // Raw bytes for presence, index and flag. An absent link is the single byte 00, so replacing
    // it shortens the sample by two bytes.
    Bytes link = hex("01 03 01");
};

// The id, loadout and link take 14 bytes, which is where the body starts and where the case
// without loadout and link picks up the rest. The two task counts are the last four bytes, so
// cutting one byte hits the total and cutting three reaches into the remaining count.
Bytes sample_bytes(const Sample& s) {
    return cat({le(s.id), hex("01 07 00"), s.link, body_bytes(), le(0.25f), le(-1.54f), Bytes{3}, le<std::uint16_t>(4),
                Bytes{5}, le<std::uint32_t>(6), hex("AA BB CC"), Bytes{s.alive},
                Bytes(s.flags.begin(), s.flags.end()), le(s.remaining), le(s.total)});
}

template <class F>
Bytes sample_with(F edit) {
    Sample s;
    edit(s);
    return sample_bytes(s);
}

TEST(ObserverView, DecodeTable) {
    const Bytes good = sample_bytes({});
    ASSERT_EQ(good.size(), 119u);
    const Bytes cut_in_alive = Bytes(good.begin(), good.begin() + 104);
    const DecodeCase cases[] = {
        {"nobody", view(255, 0), std::nullopt},
        {"player without sample", view(254, 0), std::nullopt},
        {"team 7", view(7, 0), std::nullopt},
        {"flag 2", view(254, 2), DecodeError::Invalid},
        {"player with sample", view(254, 1, good), std::nullopt},
        {"no loadout, no link", view(254, 1, cat({le<std::uint64_t>(9), Bytes{0, 0},
                                                   Bytes(good.begin() + 14, good.end())})), std::nullopt},
        {"team subject with a sample", view(7, 1, good), DecodeError::Invalid},
        // The subject is judged after task_remaining, before task_total.
        {"team subject, cut in task_total", view(7, 1, without_last(good)), DecodeError::Invalid},
        {"team subject, cut in task_remaining", view(7, 1, Bytes(good.begin(), good.end() - 3)), DecodeError::Length},
        {"id equals the session", view(254, 1, sample_with([](Sample& s) { s.id = 1; })), DecodeError::Invalid},
        {"id 0", view(254, 1, sample_with([](Sample& s) { s.id = 0; })), DecodeError::Invalid},
        {"task 5 of 0", view(254, 1, sample_with([](Sample& s) { s.total = 0; })), DecodeError::Invalid},
        {"task 0 of 5", view(254, 1, sample_with([](Sample& s) { s.remaining = 0; })), DecodeError::Invalid},
        {"task while dead", view(254, 1, sample_with([](Sample& s) { s.alive = 0, s.flags = {}, s.link = hex("00"); })),
         DecodeError::Invalid},
        {"flag 4 without 3", view(254, 1, sample_with([](Sample& s) { s.flags = {0, 0, 0, 0, 1}; })), DecodeError::Invalid},
        {"flag 3 while dead", view(254, 1, sample_with([](Sample& s) {
             // Everything else that needs a living player is cleared, which leaves flag 3 as the
             // only reason to refuse.
             s.alive = 0, s.remaining = 0, s.total = 0, s.link = hex("00"), s.flags = {0, 0, 0, 1, 0};
         })), DecodeError::Invalid},
        {"link flag while dead", view(254, 1, sample_with([](Sample& s) {
             // The default link stays in place with its flag set, and is the only thing here that
             // a dead player may not have.
             s.alive = 0, s.remaining = 0, s.total = 0, s.flags = {};
         })), DecodeError::Invalid},
        {"link index 255", view(254, 1, sample_with([](Sample& s) { s.link = hex("01 FF 00"); })), DecodeError::Invalid},
        {"flag byte 2", view(254, 1, sample_with([](Sample& s) { s.flags = {2, 0, 0, 1, 1}; })), DecodeError::Invalid},
        {"cut inside colour and alive", view(254, 1, cut_in_alive), DecodeError::Length},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input), c.expected) << c.name;
}

// Checks the rules from the encoder's side, starting from a decoded message that encodes back to
// the same bytes. Each refusal then changes one thing in a copy of it.
TEST(ObserverView, EncoderRules) {
    auto r = decode_message(view(254, 1, sample_bytes({})), DATAGRAM_LIMIT);
    ASSERT_TRUE(r.ok());
    const ObserverView good = std::get<ObserverView>(*r);
    Bytes out;
    ASSERT_TRUE(encode_within_limit(good, out).ok());
    EXPECT_EQ(out, view(254, 1, sample_bytes({})));
    // A team numbered 254 would be written as the byte that means a player, so the encoder has to
    // refuse it; 253 is still accepted among the samples.
    ObserverView team_254{1, 2, 3, ObservedSubject{ObservedSubject::Kind::Team, 254}, std::nullopt};
    EXPECT_EQ(encode_error_of(team_254), EncodeError::Invalid);
    ObserverView team_sample = good;
    team_sample.subject = ObservedSubject{ObservedSubject::Kind::Team, 3};
    EXPECT_EQ(encode_error_of(team_sample), EncodeError::Invalid);
    ObserverView own = good;
    // The observed player may not carry the id of the session the view is sent for; the decoder
    // refuses the same pair.
    own.sample->id = own.session;
    EXPECT_EQ(encode_error_of(own), EncodeError::Invalid);
    ObserverView yaw = good;
    // The very next float above the yaw limit, so the check fails if the limit is loosened by even
    // one step.
    yaw.sample->yaw = std::nextafter(3.1415927f, 4.0f);
    EXPECT_EQ(encode_error_of(yaw), EncodeError::Invalid);
}

}  // namespace
}  // namespace tovek::protocol::test::session_observer_test
