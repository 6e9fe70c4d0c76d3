#pragma once
// The session's sound bank: every native audio payload of the session,
// checked, charged to the loading ledger before it is decoded, and kept with
// its loudness envelope. A sound's index in the bank is the sound index that
// requests carry.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "assets/native_audio.hpp"
#include "core/result.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::audio {

inline constexpr std::size_t kEnvelopeBlock = 960;  // 20 ms at 48 kHz

inline constexpr std::string_view kBankOverflow = "audio bank allocation overflow";
inline constexpr std::string_view kPreparationOverflow = "audio preparation allocation overflow";
inline constexpr std::string_view kMemoryUnobservable = "audio memory observation unavailable";
inline constexpr std::string_view kNoMemoryToPrepare = "not enough memory to prepare audio";
inline constexpr std::string_view kNoMemoryForBank = "not enough memory for audio bank";
inline constexpr std::string_view kNoMemoryForAnalysis = "not enough memory for audio analysis";

using Sound = std::shared_ptr<const assets::NativeAudio>;

struct AudioBank {
    std::vector<Sound> sounds;
    std::vector<std::vector<float>> envelopes;
    std::vector<float> loudness;  // each envelope's first value, 0 when empty
};

// RMS / 32768 of each started 960-sample block, then each entry raised to
// the loudest block from it to the end.
core::Result<std::vector<float>> loudness_envelope(std::span<const std::int16_t> samples);

// Makes room for one more envelope (doubling).
core::Status<> grow_audio_envelopes(std::vector<std::vector<float>>& envelopes);

// Adds one payload; on failure the bank is unchanged.
core::Result<std::uint64_t> prepare_audio_bank(AudioBank& bank, std::span<const std::uint8_t> payload,
                                               world::LoadingLedger& ledger);
core::Result<std::uint64_t> prepare_audio_bank(AudioBank& bank, std::span<const std::uint8_t> payload);

}  // namespace tovek::audio
