#pragma once
// Which chunks of an object to ask for now: up to 32 requests in flight, each
// sent again when its timeout passes, the timeout derived from measured round
// trips. Fixed size, no allocation; one thread at a time.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/os/clock.hpp"

namespace tovek::net {

class ChunkWindow {
public:
    static constexpr std::size_t kSlots = 32;

    struct Request {
        std::uint32_t base = 0;
        std::uint32_t mask = 0;  // bit j asks for chunk base + j
        friend bool operator==(const Request&, const Request&) = default;
    };

    // The chunks to request now, or none. `received` holds one byte per
    // chunk (1 = received); `first_missing` is the first chunk not received.
    std::optional<Request> plan(std::uint64_t first_missing, std::span<const std::uint8_t> received,
                                os::MonotonicTime now);
    // A chunk arrived that was not received before: frees its slot and, for
    // a request sent only once, takes a round-trip sample.
    void acknowledge(std::uint64_t chunk, os::MonotonicTime now);

    // The retransmission timeout that the next plan starts from.
    std::chrono::nanoseconds retransmission_timeout() const noexcept;
    // The estimate behind the timeout, for tests: the timeout's 2 s cap
    // hides the samples' own 10 s clamp.
    std::optional<std::chrono::nanoseconds> smoothed_rtt() const noexcept { return srtt_; }
    std::chrono::nanoseconds rtt_variation() const noexcept { return rttvar_; }

private:
    struct Slot {
        std::optional<os::MonotonicTime> sent_at;  // none: free
        std::uint64_t chunk = 0;
        std::uint32_t attempts = 0;
    };

    std::array<Slot, kSlots> slots_{};
    std::optional<std::chrono::nanoseconds> srtt_;
    std::uint64_t next_unrequested_ = 0;
    std::chrono::nanoseconds rttvar_{0};
};

// A slot's timeout after `attempts` retransmissions: rto × 2^min(attempts, 4),
// at most 5 s.
std::chrono::nanoseconds chunk_request_timeout(std::chrono::nanoseconds rto, std::uint32_t attempts) noexcept;

}  // namespace tovek::net
