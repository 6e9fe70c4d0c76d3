#pragma once
// The anti-replay window of one key set: the newest accepted counter and a
// 1024-bit record of the counters just below it. Fixed size, no allocation.

#include <array>
#include <cstdint>
#include <optional>

namespace tovek::transport {

class AntiReplayWindow {
public:
    static constexpr std::uint64_t window_bits = 1024;

    // True when a datagram with counter n may be opened.
    bool check(std::uint64_t n) const noexcept;
    // Records n; the caller ran check(n) and the datagram authenticated.
    void accept(std::uint64_t n) noexcept;

    std::optional<std::uint64_t> highest() const noexcept { return highest_; }

private:
    bool bit(std::uint64_t offset) const noexcept { return (bits_[offset / 64] >> (offset % 64)) & 1u; }
    void shift_older(std::uint64_t by) noexcept;

    std::optional<std::uint64_t> highest_;
    std::array<std::uint64_t, window_bits / 64> bits_{};
};

}  // namespace tovek::transport
