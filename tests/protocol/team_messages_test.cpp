// Team signal targets, the bool fields of the small server answers and the
// join refusal texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decode_helpers.hpp"
#include "protocol/team_messages.hpp"

namespace tovek::protocol::test {
namespace {

// Checks the two forms of a signal target, then the one-byte fields of some small messages and the
// texts for join refusals. A target is written by `direction` or `map_point`, beginning with its
// tag, and `team_signal` wraps it in valid fields, so a fault can only come from the target. The
// header and the fields ahead of the target take 7 + 19 = 26 bytes, and the tests that cut
// messages count from there. Where a message is both cut and out of range, the expected error
// shows which check the decoder makes first.
Bytes team_signal(const Bytes& target) {
    return cat({header(34), hex("01 00 00 00 00 00 00 00  02 00 00 00  03 00 00 00  04 00  05"), target,
                hex("00 00 00 00  00 00 00 00")});
}
Bytes direction(float yaw, float pitch) { return cat({hex("00"), le(yaw), le(pitch)}); }
// Tag 01, two whole cells and a fraction within each, 25 bytes in all against 9 for a direction.
// There is no height.
Bytes map_point(std::int64_t x, std::int64_t z, float fx, float fz) {
    return cat({hex("01"), le(x), le(z), le(fx), le(fz)});
}

TEST(TeamMessages, SignalTargetDecodeEdges) {
    Bytes cut_inside_target = team_signal(map_point(1, 2, 0.5f, 0.5f));
    // Keeps the tag, the whole of x and one byte of z: 1 + 8 + 1 = 10.
    cut_inside_target.resize(26 + 10);
    Bytes cut_after_infinite_yaw = team_signal(direction(INF, 0));
    // Keeps the tag and the yaw but nothing of the pitch. The result is still Invalid, because a
    // value that is not finite is refused as soon as it is read.
    cut_after_infinite_yaw.resize(26 + 1 + 4);
    // Ranges are judged once both values of the target are read, so a finite
    // value out of range followed by a cut is a length fault.
    Bytes cut_after_yaw_out_of_range = team_signal(direction(5.0f, 0));
    // Two of the four pitch bytes remain, so the cut falls inside the second value.
    cut_after_yaw_out_of_range.resize(26 + 1 + 4 + 2);
    Bytes cut_after_fraction_out_of_range = team_signal(map_point(0, 0, 1.0f, 0.0f));
    // After the tag come 16 bytes of cells and the first fraction, then half of the second.
    cut_after_fraction_out_of_range.resize(26 + 1 + 16 + 4 + 2);
    // Direction bounds are inclusive, and `nextafter` supplies the very next float beyond them.
    // Fractions run from 0 up to but not including 1, because 1 would belong to the next cell;
    // 0.99999994f is the largest float below 1. Negative zero compares equal to zero and passes,
    // while -1e-30f fails. Cells have no such range, and even INT64_MIN is accepted.
    const DecodeCase cases[] = {
        {"direction at the bounds", team_signal(direction(-3.1415927f, 1.54f)), std::nullopt},
        {"pitch 1.5400001", team_signal(direction(0, std::nextafter(1.54f, 2.0f))), DecodeError::Invalid},
        {"yaw just above pi", team_signal(direction(std::nextafter(3.1415927f, 4.0f), 0)), DecodeError::Invalid},
        {"NaN pitch with a yaw out of range", team_signal(direction(5.0f, NaN)), DecodeError::Invalid},
        {"infinite yaw judged before the pitch is read", cut_after_infinite_yaw, DecodeError::Invalid},
        {"yaw out of range, cut inside the pitch", cut_after_yaw_out_of_range, DecodeError::Length},
        {"fraction 1, cut inside the second fraction", cut_after_fraction_out_of_range, DecodeError::Length},
        {"map point at fraction 0", team_signal(map_point(0, 0, 0.0f, 0.0f)), std::nullopt},
        {"map point at fraction 1", team_signal(map_point(0, 0, 1.0f, 0.0f)), DecodeError::Invalid},
        {"map point z at fraction 1", team_signal(map_point(0, 0, 0.0f, 1.0f)), DecodeError::Invalid},
        {"map point at fraction -0", team_signal(map_point(0, 0, -0.0f, -0.0f)), std::nullopt},
        {"map point at a negative fraction", team_signal(map_point(0, 0, -1e-30f, 0.0f)), DecodeError::Invalid},
        {"map point just below 1", team_signal(map_point(0, 0, 0.99999994f, 0.99999994f)), std::nullopt},
        {"map point at negative cells", team_signal(map_point(-7, INT64_MIN, 0.25f, 0.75f)), std::nullopt},
        {"map point with a NaN fraction", team_signal(map_point(0, 0, 0.5f, NaN)), DecodeError::Invalid},
        {"target tag 2", team_signal(hex("02")), DecodeError::Invalid},
        {"cut inside the target", cut_inside_target, DecodeError::Length},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input), c.expected) << c.name;
    // 26 bytes ahead of the target, 9 for the direction and 8 after it.
    EXPECT_EQ(team_signal(direction(0, 0)).size(), 43u);
    // 26 + 25 + 8, which also confirms the offsets used for the cuts above.
    EXPECT_EQ(team_signal(map_point(0, 0, 0, 0)).size(), 59u);
}

TEST(TeamMessages, SignalEncoderRefusesWhatItsDecoderRefuses) {
    const auto signal = [](SignalTarget t) { return TeamSignal{1, 2, 3, 4, 5, t, 6, 7}; };
    // Takes the upper yaw and lower pitch bounds, the opposite ends from the decode table, so both
    // tests together cover the four limits.
    EXPECT_EQ(encode_error_of(signal(signal_target::Direction{3.1415927f, -1.54f})), std::nullopt);
    EXPECT_EQ(encode_error_of(signal(signal_target::Direction{0, std::nextafter(1.54f, 2.0f)})), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(signal(signal_target::Direction{NaN, 0})), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(signal(signal_target::MapPoint{0, 0, 1.0f, 0})), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(signal(signal_target::MapPoint{0, 0, 0, -INF})), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(signal(signal_target::MapPoint{0, 0, -0.0f, 0})), std::nullopt);
}

TEST(TeamMessages, BoolFieldsAndShortMessages) {
    // Both messages stop just before their last byte, so the checks below can append a good or a
    // bad bool value.
    const Bytes result = cat({header(35), hex("01 00 00 00 00 00 00 00  02 00 00 00  03 00 00 00")});
    const Bytes ack = cat({header(33), hex("01 00 00 00 00 00 00 00  02 00 00 00  03 00 00 00  04 00 00 00"
                                           "  05 00 00 00")});
    EXPECT_EQ(decode_error_of(cat({result, hex("01")})), std::nullopt);
    EXPECT_EQ(decode_error_of(cat({result, hex("02")})), DecodeError::Invalid);
    EXPECT_EQ(decode_error_of(cat({ack, hex("00")})), std::nullopt);
    EXPECT_EQ(decode_error_of(cat({ack, hex("02")})), DecodeError::Invalid);
    EXPECT_EQ(decode_error_of(cat({header(11), hex("01 00 00 00 00 00 00 00")})), DecodeError::Length);
    // The last byte of this message is not a bool: FF is accepted here, while 02 is refused in the
    // two messages above.
    EXPECT_EQ(decode_error_of(cat({header(11), hex("01 00 00 00 00 00 00 00 FF")})), std::nullopt);
}

TEST(TeamMessages, JoinRefusalTexts) {
    struct Case {
        std::uint8_t reason;
        const char* text;
    };
    // Only 2, 3 and 4 have texts of their own. Unknown reasons such as 5 and 255 fall back to the
    // text of 0 and 1, so a newer server's code still gives a readable message.
    const Case cases[] = {
        {0, "server is full or has no free spawn"}, {1, "server is full or has no free spawn"},
        {2, "server stopped after a game error"},   {3, "you are banned from this server"},
        {4, "server is busy; try again shortly"},   {5, "server is full or has no free spawn"},
        {255, "server is full or has no free spawn"},
    };
    // The cast makes a failure print the reason as a number; a `std::uint8_t` would be printed as
    // a character.
    for (const auto& c : cases) EXPECT_EQ(join_refusal_text(c.reason), c.text) << int(c.reason);
}

}  // namespace
}  // namespace tovek::protocol::test
