// The sound bank: header limits, loudness envelopes, the ledger charge
// before decoding.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/bank.hpp"
#include "audio_fixtures.hpp"

namespace tovek::audio {
namespace {

using testing::payload_of;

// Builds a ledger whose memory probe reports the same figure for physical, page-file and virtual
// memory, so no one of the three sets a tighter limit than the others. The figure is captured by
// value and stays fixed however much the test itself allocates.
world::LoadingLedger ledger_with(std::uint64_t available) {
    return world::LoadingLedger([available]() -> core::Result<os::MemoryStatus> {
        os::MemoryStatus s{};
        s.available_physical = available;
        s.available_page_file = available;
        s.available_virtual = available;
        return s;
    });
}

TEST(AudioBank, TheLargestPayloadIsAcceptedAndOneByteMoreRefused) {
    // 4 GiB, so that a refusal below comes from the payload and not from memory.
    auto ledger = ledger_with(std::uint64_t{1} << 32);
    AudioBank bank;
    auto largest = payload_of(testing::constant_samples(480'000, 3), 4096);
    // 24 header bytes + 4,096 of metadata + 480,000 samples × 2 bytes = 964,120.
    ASSERT_EQ(largest.size(), 964'120u);
    auto index = prepare_audio_bank(bank, largest, ledger);
    ASSERT_TRUE(index.ok()) << index.error().text();
    EXPECT_EQ(*index, 0u);
    // The extra byte also breaks the length sum, yet the header text is expected below: the size
    // limit has to be reported ahead of the length check.
    largest.push_back(0);
    auto refused = prepare_audio_bank(bank, largest, ledger);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "invalid native audio header/format");
    EXPECT_EQ(bank.sounds.size(), 1u);
    // The same payload twice gives two indices.
    auto small = payload_of(testing::constant_samples(10, 1));
    EXPECT_EQ(*prepare_audio_bank(bank, small, ledger), 1u);
    EXPECT_EQ(*prepare_audio_bank(bank, small, ledger), 2u);
    EXPECT_EQ(ledger.state().reserved, 0u);  // the reservation is given back
}

TEST(AudioBank, HeaderAndLengthFaultsHaveTheirTexts) {
    auto ledger = ledger_with(std::uint64_t{1} << 32);
    struct Row {
        std::size_t at;
        std::uint8_t value;
        const char* text;
    };
    // Offsets into the 24-byte header, whose fields are little-endian, so each row changes a
    // field's low byte. At 16 the count goes from 10 to 11, which asks for 22 sample bytes where
    // 20 follow.
    const Row rows[] = {
        {0, 'X', "invalid native audio header/format"},   // magic
        {4, 3, "invalid native audio header/format"},     // version
        {12, 2, "invalid native audio header/format"},    // channels
        {22, 1, "invalid native audio header/format"},    // reserved
        {16, 11, "invalid native audio length"},          // sample count that does not add up
    };
    for (const auto& r : rows) {
        // A fresh bank and payload for each row keep one altered byte as the only fault.
        AudioBank bank;
        auto payload = payload_of(testing::constant_samples(10, 1));
        payload[r.at] = r.value;
        auto result = prepare_audio_bank(bank, payload, ledger);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(), r.text) << r.at;
        EXPECT_TRUE(bank.sounds.empty());
    }
}

TEST(AudioBank, EnvelopeIsTheLoudestBlockFromEachBlockOn) {
    // 960 samples: one block; 961: two, the second from one sample.
    EXPECT_EQ(loudness_envelope(testing::constant_samples(960, 100)).value().size(), 1u);
    auto two = testing::constant_samples(961, 0);
    // 16384 / 32768 = 0.5. The short block is averaged over its own single sample; over 960 it
    // would come to about 0.016.
    two[960] = 16384;
    const auto e = loudness_envelope(two).value();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_FLOAT_EQ(e[1], 0.5f);
    EXPECT_FLOAT_EQ(e[0], 0.5f);  // raised to the louder later block
    // Block RMS: half the samples at 8192, half at 0 → sqrt(0.5) × 0.25.
    std::vector<std::int16_t> half(960, 0);
    for (std::size_t i = 0; i < 480; ++i) half[i] = 8192;
    EXPECT_NEAR(loudness_envelope(half).value()[0], std::sqrt(0.5f) * 0.25f, 1e-6f);
    auto ledger = ledger_with(std::uint64_t{1} << 32);
    AudioBank bank;
    ASSERT_TRUE(prepare_audio_bank(bank, payload_of(testing::constant_samples(5, 0)), ledger).ok());
    EXPECT_EQ(bank.loudness[0], 0.0f);  // silent
}

TEST(AudioBank, AShortLedgerDecodesNothingAndLeavesTheBankUnchanged) {
    // Half of 2 × 1000 bytes of headroom cannot hold a 4,000-sample sound.
    auto ledger = ledger_with(2000);
    AudioBank bank;
    // 4,000 samples need 8,000 bytes decoded.
    auto result = prepare_audio_bank(bank, payload_of(testing::constant_samples(4000, 1)), ledger);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "not enough memory to prepare audio");
    // The three vectors run parallel, one entry per sound, so a failure may not lengthen any of
    // them.
    EXPECT_TRUE(bank.sounds.empty());
    EXPECT_TRUE(bank.envelopes.empty());
    EXPECT_TRUE(bank.loudness.empty());
    EXPECT_EQ(bank.sounds.capacity(), 0u);  // no growth either

    // Here the probe itself fails. Four samples are few enough that size is not the cause, and the
    // error text differs from that of a shortage.
    auto failing = world::LoadingLedger(
        []() -> core::Result<os::MemoryStatus> { return core::fail(core::Error(core::ErrorKind::Other, "x")); });
    auto unobserved = prepare_audio_bank(bank, payload_of(testing::constant_samples(4, 1)), failing);
    ASSERT_FALSE(unobserved.ok());
    EXPECT_EQ(unobserved.error().message(), "audio memory observation unavailable");
}

}  // namespace
}  // namespace tovek::audio
