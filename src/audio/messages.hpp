#pragma once
// The records that cross between the game-side mixer and the output
// callback. Every message is a fixed-size, trivially copyable value: the
// channels copy it whole and the callback never allocates. Each slot table
// has 64 entries.

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "world/position.hpp"

namespace tovek::audio {

inline constexpr std::size_t kVoiceSlots = 64;
inline constexpr float kDefaultRange = 80.0f;

struct SpatialParams {
    float distance = 0.0f;
    float gain = 1.0f;
    float pan = 0.0f;
    float occlusion = 0.0f;
    friend bool operator==(const SpatialParams&, const SpatialParams&) = default;
};

// One reflected copy of a voice.
struct EchoTap {
    world::Position point;
    float gain = 0.0f;
    float delay = 0.0f;   // seconds still to wait
    float offset = 0.0f;  // seconds into the sound
};

// Only thunder carries its own wavefront.
struct OwnPropagation {
    float sound_speed = 0.0f;    // cells per second
    float since_arrival = 0.0f;  // seconds since the wavefront reached the listener
    float rate = 1.0f;           // playback rate
};

struct VoiceRequest {
    std::array<std::optional<EchoTap>, 2> echo_taps{};
    std::optional<std::uint64_t> group;
    std::optional<world::Position> position;  // absent: non-spatial, fixed pan
    std::optional<OwnPropagation> own_propagation;
    float gain = 0.0f;  // audible-level estimate that ranks requests
    std::uint8_t rank_foreground = 0;
    std::uint8_t rank_plain = 0;
    std::uint64_t id = 0;
    std::uint64_t sound = 0;
    float range = kDefaultRange;
    float delay = 0.0f;
    float offset = 0.0f;
    float volume = 0.0f;
    float pan = 0.0f;
    float occlusion = 0.0f;
    std::uint8_t looping = 0;
    std::uint8_t echo = 0;
    std::uint8_t surface_source = 0;
    std::uint8_t interface = 0;
    std::uint8_t foreground = 0;
};

// Requests rank by (rank_foreground, rank_plain, gain), each ascending.
bool key_less(const VoiceRequest& a, const VoiceRequest& b) noexcept;

struct StopEntry {
    std::uint64_t active = 0;  // 1: stop requested
    std::uint64_t group = 0;
};

// A monotonic time as the messages carry it.
struct Instant {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const Instant&, const Instant&) = default;
};

using RequestSlots = std::array<std::optional<VoiceRequest>, kVoiceSlots>;
using InstantSlots = std::array<std::optional<Instant>, kVoiceSlots>;

struct VoiceBatch {
    std::array<StopEntry, kVoiceSlots> stops{};
    RequestSlots requests{};
    InstantSlots started_at{};
    std::optional<Instant> sent_at;
    std::uint32_t speed_mode = 1;
    std::uint32_t generation = 0;
};

struct SourceUpdate {
    std::uint64_t group = 0;
    world::Position position;
};

struct OcclusionUpdate {
    std::uint64_t voice_id = 0;  // 0: free
    float occlusion = 0.0f;
};

struct ListenerFrame {
    RequestSlots ambient{};
    world::Position listener;
    std::array<SourceUpdate, kVoiceSlots> followers{};
    std::array<OcclusionUpdate, kVoiceSlots> occlusions{};
    std::uint32_t generation = 0;
    std::array<float, 3> lateral_axis{1.0f, 0.0f, 0.0f};
    float reverb_amount = 0.0f;
};

struct VoiceReport {
    std::optional<std::uint64_t> group;
    std::uint64_t id = 0;
    world::Position position;
    std::uint8_t surface_source = 0;
};

using VoiceReports = std::array<std::optional<VoiceReport>, kVoiceSlots>;

static_assert(std::is_trivially_copyable_v<VoiceBatch>);
static_assert(std::is_trivially_copyable_v<ListenerFrame>);
static_assert(std::is_trivially_copyable_v<VoiceReports>);

// Playback-speed word: the low two bits are the code (0 half, 1 normal,
// 2 double), the bits above count changes in steps of 4.
float speed_factor(std::uint32_t speed_mode) noexcept;

}  // namespace tovek::audio
