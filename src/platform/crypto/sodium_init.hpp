#pragma once
// libsodium picks its fastest code paths once per process; every wrapper that
// calls into it goes through here first.

namespace tovek::crypto {

void ensure_sodium() noexcept;

}  // namespace tovek::crypto
