#include "platform/crypto/sodium_init.hpp"

#include <sodium.h>

#include "core/assert.hpp"

namespace tovek::crypto {

void ensure_sodium() noexcept {
    // sodium_init is idempotent and thread-safe; the static only saves the
    // repeated call. It fails only when the library cannot work at all.
    static const bool ready = sodium_init() >= 0;
    TOVEK_ASSERT(ready, "libsodium initialisation");
}

}  // namespace tovek::crypto
