/*
 * Checks that remembering key verdicts changes none of them. One KeyJudgements is asked about the
 * same keys twice, and another is handed to the datagram decoder twice, so that in each test the
 * second round can draw on what the first one stored and has to agree with it.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "coordinator/wire.hpp"
#include "support/coordinator/fixtures.hpp"
#include "support/coordinator/raw_datagram.hpp"

namespace tovek::coordinator {
namespace {

using test::key_hex;

TEST(KeyJudgements, JudgeAsTheCanonicalRuleAndRemember) {
    KeyJudgements judged;
    const std::string valid = key_hex(1);
    std::string upper = valid;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Uppercasing alters letters only. If key_hex(1) were all digits, `upper` would equal `valid`
    // and the checks below would contradict each other.
    ASSERT_NE(upper, valid);
    const std::string small_order = "01" + std::string(62, '0');  // the neutral point
    for (int round = 0; round < 2; ++round) {  // the second round answers from memory
        EXPECT_TRUE(judged.canonical(valid));
        EXPECT_FALSE(judged.canonical(upper));
        EXPECT_FALSE(judged.canonical(small_order));
        // Texts of 63 and 65 characters: the wrong length is refused even when nearly all of the
        // text matches a key already accepted.
        EXPECT_FALSE(judged.canonical(valid.substr(1)));
        EXPECT_FALSE(judged.canonical(valid + "0"));
    }
    // Seventy more keys push the first out of memory; it is judged again.
    for (int i = 2; i < 72; ++i) EXPECT_TRUE(judged.canonical(key_hex(static_cast<std::uint8_t>(i))));
    EXPECT_TRUE(judged.canonical(valid));
    EXPECT_FALSE(judged.canonical(upper));
}

TEST(KeyJudgements, ADatagramDecodesAlikeWithAndWithoutThem) {
    Listing a = test::valid_listing(1), b = test::valid_listing(2);
    Message frame = msg::Directory{7, 2, {false, true, {a, b}, {key_hex(3)}}};
    const auto datagram = encode_coordinator_datagram(frame).value();
    KeyJudgements judged;
    for (int round = 0; round < 2; ++round) {
        auto decoded = decode_coordinator_datagram(datagram, &judged);
        ASSERT_TRUE(decoded.ok()) << decoded.error().text();
        EXPECT_EQ(*decoded, frame);
    }
    // The two rounds above left accepted keys in the memory. A small-order key in the removal list
    // must still be refused, so removals are judged as well as listings.
    std::get<msg::Directory>(frame).frame.removed = {"01" + std::string(62, '0')};
    const auto refused = test::raw_directory_datagram(std::get<msg::Directory>(frame));
    EXPECT_EQ(decode_coordinator_datagram(refused, &judged).error(), core::invalid_data("invalid coordinator fields"));
}

}  // namespace
}  // namespace tovek::coordinator
