#pragma once
// Builders shared by the audio tests and the benchmark: native audio
// payloads with chosen samples, a bank of such sounds, and positions.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/bank.hpp"
#include "world/position.hpp"

namespace tovek::audio::testing {

// The smallest artifact description, its description padded to reach the
// metadata length asked for (at least 84 bytes).
inline std::string info_of_length(std::size_t length) {
    const std::string head = R"({"authors":[],"description":")";
    const std::string tail = R"(","license":null,"name":"a","origins":[],"title":"T"})";
    return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

inline std::vector<std::uint8_t> payload_of(const std::vector<std::int16_t>& samples, std::size_t metadata = 84) {
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    for (char c : std::string("TAUD")) out.push_back(static_cast<std::uint8_t>(c));
    u32(2);
    u32(48000);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(samples.size()));
    const std::string info = info_of_length(metadata);
    u16(static_cast<std::uint32_t>(info.size()));
    u16(0);
    out.insert(out.end(), info.begin(), info.end());
    for (auto s : samples) u16(static_cast<std::uint16_t>(s));
    return out;
}

inline std::vector<std::int16_t> constant_samples(std::size_t n, std::int16_t v) {
    return std::vector<std::int16_t>(n, v);
}

// 1, 2, 3, ... wrapping below 32767: a known non-zero ramp.
inline std::vector<std::int16_t> ramp_samples(std::size_t n) {
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(1 + i % 30000);
    return out;
}

// A bank built straight from samples (the ledger is not involved).
inline AudioBank bank_of(const std::vector<std::vector<std::int16_t>>& sounds) {
    AudioBank bank;
    for (const auto& samples : sounds) {
        auto decoded = std::make_shared<assets::NativeAudio>();
        decoded->samples = samples;
        auto envelope = loudness_envelope(samples).value();
        bank.loudness.push_back(envelope.empty() ? 0.0f : envelope.front());
        bank.envelopes.push_back(std::move(envelope));
        bank.sounds.push_back(std::move(decoded));
    }
    return bank;
}

inline world::Position at(double x, double y, double z) {
    return world::Position{}.translate({x, y, z}).value();
}

}  // namespace tovek::audio::testing
