// Action requests and results: action bytes, choice bytes and view angles.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decode_helpers.hpp"

namespace tovek::protocol::test {
namespace {

// Session, epoch, request and life, then the action byte and payload, then
// the angles and the three trailing numbers.
Bytes action_request(const Bytes& action, float yaw, float pitch) {
    // The header takes 7 bytes and the ids 18, so the action byte sits at offset 25 and, without a
    // payload, the yaw starts at 26. The cuts in the decode test count on these offsets.
    return cat({header(12), hex("01 00 00 00 00 00 00 00  02 00 00 00  03 00 00 00  04 00"), action,
                le(yaw), le(pitch), hex("00 00 00 00  00 00 00 00  00 00 00 00")});
}

// Outcome and hit count go in as raw bytes, so a test can send an outcome the enum does not name.
Bytes action_result(std::uint8_t outcome, std::uint8_t hits) {
    return cat({header(13), hex("01 00 00 00 00 00 00 00  02 00 00 00  03 00 00 00"), Bytes{outcome},
                hex("00 00 00 00"), Bytes{hits}});
}

TEST(ActionMessages, DecodeEdges) {
    const float above_pi = std::nextafter(3.1415927f, 4.0f);  // 3.1415930
    // 25 bytes end right after the life. The decoder runs out of input before it could judge
    // action 9, so the length is the fault to expect.
    Bytes cut_before_action = action_request(hex("09"), 0, 0);
    cut_before_action.resize(25);
    Bytes cut_in_pitch_with_bad_yaw = action_request(hex("01"), INF, 0);
    // 26 bytes up to the yaw, 4 for the whole yaw and 2 of the pitch's 4. The infinite yaw has
    // arrived complete, yet missing bytes win over a bad value already read.
    cut_in_pitch_with_bad_yaw.resize(26 + 4 + 2);
    // Most limits have a row on each side: tool 254 passes and 255 does not, Use takes 1 but not
    // 2. In a loadout choice the 16-bit index may be 65535, while item 255 is refused. Both angle
    // bounds are themselves allowed.
    const DecodeCase cases[] = {
        {"Fire at the angle bounds", action_request(hex("01"), 3.1415927f, -1.54f), std::nullopt},
        {"yaw just above pi", action_request(hex("01"), above_pi, 0), DecodeError::Invalid},
        {"pitch just above 1.54", action_request(hex("01"), 0, std::nextafter(1.54f, 2.0f)), DecodeError::Invalid},
        {"NaN pitch", action_request(hex("01"), 0.5f, NaN), DecodeError::Invalid},
        {"infinite yaw", action_request(hex("01"), INF, 0), DecodeError::Invalid},
        {"infinite yaw, cut inside the pitch", cut_in_pitch_with_bad_yaw, DecodeError::Length},
        {"SelectTool 254", action_request(hex("00 FE"), 0, 0), std::nullopt},
        {"SelectTool 255", action_request(hex("00 FF"), 0, 0), DecodeError::Invalid},
        {"ChooseWeapon 255", action_request(hex("03 FF"), 0, 0), DecodeError::Invalid},
        {"ChooseLoadout item 255", action_request(hex("06 00 00 FF"), 0, 0), DecodeError::Invalid},
        {"ChooseLoadout index 65535", action_request(hex("06 FF FF 00"), 0, 0), std::nullopt},
        {"Use byte 2", action_request(hex("05 02"), 0, 0), DecodeError::Invalid},
        {"Use byte 1", action_request(hex("05 01"), 0, 0), std::nullopt},
        {"action 9", action_request(hex("09"), 0, 0), DecodeError::Invalid},
        {"action 255", action_request(hex("FF"), 0, 0), DecodeError::Invalid},
        {"cut before the action byte", cut_before_action, DecodeError::Length},
        {"outcome 4", action_result(4, 255), std::nullopt},
        {"outcome 5", action_result(5, 0), DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error_of(c.input), c.expected) << c.name;
}

TEST(ActionMessages, SizesByAction) {
    // Requests without a payload are 46 bytes, one-byte payloads 47, the
    // loadout choice 49; one byte more is a length fault.
    struct Case {
        Bytes action;
        // Size of the whole message, header included: 7 + 18 + 1 + 8 for the angles + 12 for the
        // trailing numbers = 46, plus the payload.
        std::size_t size;
    };
    const Case cases[] = {{hex("00 01"), 47}, {hex("01"), 46},       {hex("02"), 46}, {hex("03 01"), 47},
                          {hex("04"), 46},    {hex("05 00"), 47},    {hex("06 01 00 01"), 49},
                          {hex("07"), 46},    {hex("08"), 46}};
    for (const auto& c : cases) {
        const Bytes input = action_request(c.action, 0, 0);
        // Pins the size of the built input first, so a wrong helper shows up here and not as a
        // puzzling decode error.
        EXPECT_EQ(input.size(), c.size);
        EXPECT_EQ(decode_error_of(input), std::nullopt) << int(c.action[0]);
        EXPECT_EQ(decode_error_of(with_extra(input)), DecodeError::Length) << int(c.action[0]);
    }
}

TEST(ActionMessages, EncoderRefusesWhatItsDecoderRefuses) {
    // The leading 1, 2, 3, 4 are session, epoch, request and life. They stay fixed, so the action
    // and the two angles alone decide the verdict.
    const auto request = [](Action a, float yaw, float pitch) {
        return ActionRequest{1, 2, 3, 4, a, yaw, pitch, 0, 0, 0};
    };
    EXPECT_EQ(encode_error_of(request(action::Fire{}, 3.1415927f, -1.54f)), std::nullopt);
    EXPECT_EQ(encode_error_of(request(action::Fire{}, std::nextafter(3.1415927f, 4.0f), 0)), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(request(action::Fire{}, 0, NaN)), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(request(action::Fire{}, -INF, 0)), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(request(action::SelectTool{255}, 0, 0)), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(request(action::ChooseWeapon{255}, 0, 0)), EncodeError::Invalid);
    EXPECT_EQ(encode_error_of(request(action::ChooseLoadout{0, 255}, 0, 0)), EncodeError::Invalid);
    // The cast is needed because 5 lies one past the highest outcome the decoder takes, as the
    // decode table shows.
    EXPECT_EQ(encode_error_of(ActionResult{1, 2, 3, static_cast<ActionOutcome>(5), 0, 0}), EncodeError::Invalid);
}

TEST(ActionMessages, OutcomeNames) {
    EXPECT_EQ(action_outcome_name(ActionOutcome::Applied), "Applied");
    EXPECT_EQ(action_outcome_name(ActionOutcome::Unavailable), "Unavailable");
    EXPECT_EQ(action_outcome_name(ActionOutcome::Cooldown), "Cooldown");
    EXPECT_EQ(action_outcome_name(ActionOutcome::Empty), "Empty");
    EXPECT_EQ(action_outcome_name(ActionOutcome::Reloading), "Reloading");
}

}  // namespace
}  // namespace tovek::protocol::test
