#pragma once
// Shared pieces of the content-transfer tests: objects with known digests, a
// ledger with a chosen amount of memory, and a clock that moves by a fixed
// step each time it is read.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/crypto/sha256.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net::testing {

inline std::vector<std::uint8_t> object_bytes(std::size_t n, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 131 + (i >> 10));
    return out;
}

// Capacity is half of the memory reported.
inline world::LoadingLedger::MemorySource memory_of(std::uint64_t bytes) {
    return [bytes]() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{bytes, bytes, bytes}; };
}

class SteppingClock final : public os::Clock {
public:
    explicit SteppingClock(std::chrono::nanoseconds step) : step_(step.count()) {}
    os::MonotonicTime now_monotonic() const override {
        return os::MonotonicTime(std::chrono::nanoseconds(now_.fetch_add(step_)));
    }
    os::WallTime now_wall() const override { return os::WallTime{}; }

private:
    std::int64_t step_;
    mutable std::atomic<std::int64_t> now_{0};
};

}  // namespace tovek::net::testing
