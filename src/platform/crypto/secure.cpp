#include "platform/crypto/secure.hpp"

#include <sodium.h>

namespace tovek::crypto {

void secure_wipe(void* data, std::size_t size) noexcept {
    if (size != 0) sodium_memzero(data, size);
}

bool equal_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tovek::crypto
