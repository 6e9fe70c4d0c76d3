#pragma once
// The native audio payload "TAUD": version 2, 48 kHz mono signed 16-bit
// samples (1 to 480,000 of them) after a 24-byte header and the artifact's
// canonical description. Every audio artifact of a session is decoded once to
// prove it well formed and again when the sound bank is built.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "defs/artifact_info.hpp"
#include "core/result.hpp"

namespace tovek::assets {

inline constexpr std::size_t kNativeAudioHeaderBytes = 24;
inline constexpr std::uint32_t kNativeAudioMaxSamples = 480'000;
inline constexpr std::size_t kNativeMetadataMaxBytes = 4096;
inline constexpr std::size_t kNativeAudioMaxBytes =
    kNativeAudioHeaderBytes + kNativeMetadataMaxBytes + 2 * std::size_t{kNativeAudioMaxSamples};  // 964,120

inline constexpr std::string_view kInvalidAudioHeader = "invalid native audio header/format";
inline constexpr std::string_view kInvalidAudioLength = "invalid native audio length";
inline constexpr std::string_view kNoMemoryForAudio = "not enough memory for native audio samples";

struct NativeAudio {
    defs::Info info;
    std::vector<std::int16_t> samples;  // in file order
};

struct NativeAudioLayout {
    std::uint32_t sample_count = 0;
    std::size_t metadata_length = 0;
};

// The header checks alone: the format fields, then the lengths (the texts
// above, kind InvalidData). Reads nothing past the header.
core::Result<NativeAudioLayout> check_native_audio_header(std::span<const std::uint8_t> payload);

// Checks the whole payload and gives its description and samples; keeps no
// reference to the bytes. Failures are the texts above (kind InvalidData;
// OutOfMemory for the samples' allocation).
core::Result<NativeAudio> decode_native_audio(std::span<const std::uint8_t> payload);

}  // namespace tovek::assets
