#pragma once
// A 32-byte digest spelled as 64 lower-case hexadecimal digits, the high
// half of each byte first: the one spelling of digests in file names,
// identities and recipe texts.

#include <string>

#include "platform/crypto/sha256.hpp"

namespace tovek::crypto {

std::string hash_hex(const Sha256Digest& digest);

}  // namespace tovek::crypto
