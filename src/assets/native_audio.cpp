/*
 * Checks and decodes an audio payload in two stages. The header check settles the format and the
 * lengths, and decoding starts from its result, so the description and the samples are read only
 * from a payload whose size already adds up. A description that does not parse is refused under
 * one fixed text.
 */
#include "assets/native_audio.hpp"

#include <new>

#include "assets/le_bytes.hpp"
#include "assets/native_refusal.hpp"

namespace tovek::assets {

core::Result<NativeAudioLayout> check_native_audio_header(std::span<const std::uint8_t> payload) {
    const std::size_t n = payload.size();
    if (n < kNativeAudioHeaderBytes || n > kNativeAudioMaxBytes) return core::fail(refuse_native(kInvalidAudioHeader));
    if (!le::magic(payload, "TAUD") || le::u32(payload, 4) != 2 || le::u32(payload, 8) != 48000 ||
        le::u16(payload, 12) != 1 || le::u16(payload, 14) != 1 || le::u16(payload, 22) != 0) {
        return core::fail(refuse_native(kInvalidAudioHeader));
    }

    const std::uint32_t count = le::u32(payload, 16);
    const std::size_t metadata_length = le::u16(payload, 20);
    // The size must match exactly, with no trailing bytes: 48,000 samples and a 100-byte
    // description need 24 + 100 + 96,000 = 96,124 bytes. The unchecked offsets in
    // decode_native_audio rely on this.
    if (count < 1 || count > kNativeAudioMaxSamples || metadata_length > kNativeMetadataMaxBytes ||
        n != kNativeAudioHeaderBytes + metadata_length + 2 * std::size_t{count}) {
        return core::fail(refuse_native(kInvalidAudioLength));
    }
    return NativeAudioLayout{count, metadata_length};
}

core::Result<NativeAudio> decode_native_audio(std::span<const std::uint8_t> payload) {
    TOVEK_TRY(const auto layout, check_native_audio_header(payload));
    const std::uint32_t count = layout.sample_count;
    const std::size_t metadata_length = layout.metadata_length;
    auto info = defs::parse_artifact_info(payload.subspan(kNativeAudioHeaderBytes, metadata_length));
    if (!info.ok()) return core::fail(refuse_native(defs::kInvalidArtifactMetadata));

    NativeAudio audio{std::move(info).value(), {}};
    try {
        // Reserving inside the try catches the samples' allocation here; the push_backs below then
        // never reallocate.
        audio.samples.reserve(count);
    } catch (const std::bad_alloc&) {
        return core::fail(core::Error(core::ErrorKind::OutOfMemory, std::string(kNoMemoryForAudio)));
    }
    const std::size_t first = kNativeAudioHeaderBytes + metadata_length;
    for (std::size_t i = 0; i < count; ++i) {
        // The cast keeps the bit pattern, so 0xFFFF becomes -1.
        audio.samples.push_back(static_cast<std::int16_t>(le::u16(payload, first + 2 * i)));
    }
    return audio;
}

}  // namespace tovek::assets
