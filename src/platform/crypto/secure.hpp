#pragma once
// Secret bytes that are overwritten with zeros when they go out of use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovek::crypto {

// Zeroes memory in a way the compiler may not drop as a dead store.
void secure_wipe(void* data, std::size_t size) noexcept;
inline void secure_wipe(std::span<std::uint8_t> bytes) noexcept { secure_wipe(bytes.data(), bytes.size()); }

// A fixed-size secret (key, seed, chaining key). Copies are independent
// secrets and are wiped on their own.
template <std::size_t N>
struct SecretBytes {
    std::array<std::uint8_t, N> bytes{};

    SecretBytes() = default;
    explicit SecretBytes(std::span<const std::uint8_t, N> from) noexcept {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = from[i];
    }
    SecretBytes(const SecretBytes&) = default;
    SecretBytes& operator=(const SecretBytes&) = default;
    ~SecretBytes() { wipe(); }

    void wipe() noexcept { secure_wipe(bytes.data(), N); }
    std::uint8_t* data() noexcept { return bytes.data(); }
    const std::uint8_t* data() const noexcept { return bytes.data(); }
    static constexpr std::size_t size() noexcept { return N; }
    std::span<std::uint8_t, N> span() noexcept { return bytes; }
    std::span<const std::uint8_t, N> span() const noexcept { return bytes; }
};

}  // namespace tovek::crypto
