/*
 * Feeds byte strings built in memory to decode_native_audio and checks the samples it returns or
 * the error it gives. The accepted payloads are a five-sample clip and one that fills the size
 * limit to the byte. The refused ones sit in a table that pairs one kind of damage with the exact
 * message expected, which tells a bad header field from lengths that disagree and from
 * unacceptable metadata text.
 */
#include "assets/native_audio.hpp"

#include <gtest/gtest.h>

#include "assets/payload_builders.hpp"

namespace tovek::assets::native_audio_test {
namespace {

using testing::audio_payload;
using testing::AudioSpec;
using testing::Bytes;

TEST(NativeAudio, DecodesSamplesInOrder) {
    auto r = decode_native_audio(audio_payload({.sample_count = 5}).b);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->info.name, "a");
    EXPECT_EQ(r->samples, (std::vector<std::int16_t>{0, 1, -1, 2, -2}));
}

// Valid metadata of exactly `length` bytes: the smallest description with a
// longer title.
std::string metadata_of_length(std::size_t length) {
    const std::string base(testing::kSmallestInfo);
    std::string text = base;
    // The title's one letter becomes length - base.size() + 1 letters, so the text grows by
    // exactly length - base.size() bytes. A length more than one below base.size() would wrap this
    // unsigned count.
    text.replace(text.find("\"T\""), 3, "\"" + std::string(length - base.size() + 1, 'T') + "\"");
    return text;
}

TEST(NativeAudio, LargestPayloadDecodes) {
    Bytes largest = audio_payload({.metadata = metadata_of_length(4096), .sample_count = 480'000});
    ASSERT_EQ(largest.b.size(), kNativeAudioMaxBytes);
    // 24 header bytes + 4,096 metadata bytes + 480,000 samples of 2 bytes = 964,120.
    ASSERT_EQ(largest.b.size(), 964'120u);
    auto r = decode_native_audio(largest.b);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->samples.size(), 480'000u);
}

TEST(NativeAudio, RefusalsTable) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string_view message;
    };
    std::vector<Case> cases;
    // Each edit gets a freshly built payload, so damage from one row cannot carry over into the
    // next.
    const auto edited = [](auto edit) {
        Bytes b = audio_payload();
        edit(b);
        return b;
    };
    cases.push_back({"23 bytes", edited([](Bytes& b) { b.b.resize(23); }), kInvalidAudioHeader});
    // One byte over the limit is reported as a header error, like an input too short to hold the
    // header; length errors are for sizes that disagree with the counts.
    cases.push_back({"964,121 bytes",
                     edited([](Bytes& b) { b.b.resize(kNativeAudioMaxBytes + 1); }), kInvalidAudioHeader});
    cases.push_back({"magic", edited([](Bytes& b) { b.b[0] = 'X'; }), kInvalidAudioHeader});
    cases.push_back({"version 1", edited([](Bytes& b) { b.put_u32(4, 1); }), kInvalidAudioHeader});
    cases.push_back({"rate 44100", edited([](Bytes& b) { b.put_u32(8, 44100); }), kInvalidAudioHeader});
    cases.push_back({"two channels", edited([](Bytes& b) { b.put_u16(12, 2); }), kInvalidAudioHeader});
    cases.push_back({"format 2", edited([](Bytes& b) { b.put_u16(14, 2); }), kInvalidAudioHeader});
    cases.push_back({"reserved", edited([](Bytes& b) { b.put_u16(22, 1); }), kInvalidAudioHeader});
    {
        Bytes zero = audio_payload({.sample_count = 0});  // total length agrees with the count
        cases.push_back({"0 samples", zero, kInvalidAudioLength});
    }
    cases.push_back({"480,001 samples", edited([](Bytes& b) { b.put_u32(16, 480'001); }), kInvalidAudioLength});
    cases.push_back({"extra byte", edited([](Bytes& b) { b.u8(0); }), kInvalidAudioLength});
    cases.push_back({"missing byte", edited([](Bytes& b) { b.b.pop_back(); }), kInvalidAudioLength});
    cases.push_back({"metadata 4097", edited([](Bytes& b) { b.put_u16(20, 4097); }), kInvalidAudioLength});
    // The length field agrees with the empty text, so the refusal comes from the metadata and not
    // from the length check.
    cases.push_back({"metadata length 0",
                     audio_payload({.metadata = "", .sample_count = 1}), defs::kInvalidArtifactMetadata});
    cases.push_back({"noncanonical metadata",
                     audio_payload({.metadata = std::string(testing::kSmallestInfo) + " ", .sample_count = 1}),
                     defs::kInvalidArtifactMetadata});
    for (const auto& c : cases) {
        auto r = decode_native_audio(c.bytes.b);
        // Leaves the test on an accepted payload, so error() below is read only from a failed
        // result.
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), c.message) << c.what;
        EXPECT_EQ(r.error().kind(), core::ErrorKind::InvalidData) << c.what;
    }
}

}  // namespace
}  // namespace tovek::assets::native_audio_test
