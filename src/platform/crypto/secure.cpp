/*
 * Zeroes memory through sodium_memzero, skipping the call for empty ranges.
 */
#include "platform/crypto/secure.hpp"

#include <sodium.h>

namespace tovek::crypto {

void secure_wipe(void* data, std::size_t size) noexcept {
    if (size != 0) sodium_memzero(data, size);
}

}  // namespace tovek::crypto
