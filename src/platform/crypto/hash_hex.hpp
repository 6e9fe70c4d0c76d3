#pragma once
// A 32-byte digest spelled as 64 lower-case hexadecimal digits, the high
// half of each byte first: the one spelling of digests in file names,
// identities and recipe texts.

#include <string>

#include "platform/crypto/sha256.hpp"

namespace tovek::crypto {

std::string hash_hex(const Sha256Digest& digest);
// The same 64 digits written into `out`, for callers that keep no string.
void write_hash_hex(const Sha256Digest& digest, char* out) noexcept;

}  // namespace tovek::crypto
