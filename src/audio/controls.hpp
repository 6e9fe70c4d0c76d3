/*
 * Holds floats as 32-bit patterns in atomics and groups them with ordinary atomics into a block of
 * settings and a block of counters that start at zero. Fields are not tied to each other, so a
 * reader that loads several may see a mix of old and new values.
 */
#pragma once
// The two records the game thread and the output callback share: the
// controls the game side writes (volumes, speed word, generation, active)
// and the counters of one output session. Every field is its own atomic;
// nobody takes a lock.

#include <atomic>
#include <bit>
#include <cstdint>

namespace tovek::audio {

class AtomicFloat {
public:
    explicit AtomicFloat(float v = 0.0f) : bits_(std::bit_cast<std::uint32_t>(v)) {}
    // Relaxed order means a value is never torn, but seeing it says nothing about other memory; do
    // not use it to signal that other data is ready.
    float load() const noexcept { return std::bit_cast<float>(bits_.load(std::memory_order_relaxed)); }
    void store(float v) noexcept { bits_.store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> bits_;
};

struct MixerControls {
    // The volumes are stored as given, without clamping.
    MixerControls(float master, float world, float interface)
        : master_volume(master), world_volume(world), interface_volume(interface) {}
    AtomicFloat master_volume;
    AtomicFloat world_volume;
    AtomicFloat interface_volume;
    // Copied into the pending batch whenever a cue is queued or refused.
    std::atomic<std::uint32_t> speed_mode{1};
    std::atomic<std::uint32_t> generation{0};
    // While this is false, Mixer::play_cue drops new cues before they take a voice id.
    std::atomic<bool> active{true};
};

// Use atomic increments when several threads may count; a separate load and store could lose one.
struct AudioStats {
    std::atomic<std::uint64_t> echo_started{0};
    std::atomic<std::uint64_t> delayed_onsets{0};
    std::atomic<std::uint64_t> reverb_frames{0};
    std::atomic<std::uint64_t> active{0};
    std::atomic<std::uint64_t> ambient_started{0};
    std::atomic<std::uint64_t> wraps{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> nonzero_frames{0};
    std::atomic<std::uint64_t> commands{0};
    std::atomic<std::uint64_t> spatial_updates{0};
    std::atomic<std::uint64_t> errors{0};
    std::atomic<std::uint64_t> error_mark{0};
    std::atomic<std::uint64_t> recovered_errors{0};
    std::atomic<std::uint64_t> xruns{0};
    std::atomic<std::uint64_t> started{0};
    std::atomic<std::uint64_t> foreground_started{0};
    std::atomic<std::uint64_t> rejected{0};
    std::atomic<std::uint64_t> foreground_rejected{0};
    std::atomic<std::uint64_t> evicted{0};
    std::atomic<std::uint64_t> foreground_evicted{0};
    std::atomic<std::uint64_t> foreground_silent_evicted{0};
    std::atomic<std::uint64_t> finished{0};
    std::atomic<std::uint64_t> peak{0};
    std::atomic<std::uint64_t> signal_frames{0};
    std::atomic<std::uint64_t> limited_frames{0};
    std::atomic<std::uint64_t> clipped_frames{0};
};

}  // namespace tovek::audio
