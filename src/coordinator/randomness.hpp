#pragma once
// What the coordinator client draws from the operating system's random
// source: nonces and fresh transport identities. A failing source gives the
// transport's random-source failure (kind Other, code 65538).

#include <cstdint>
#include <memory>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "transport/identity.hpp"

namespace tovek::coordinator {

core::Error random_source_error();

// 8 bytes of the random source as a little-endian number.
core::Result<std::uint64_t> random_nonce(crypto::RandomSource& random);

// An identity built from 32 fresh random bytes, which are wiped after.
core::Result<std::shared_ptr<const transport::LocalIdentity>> fresh_identity(crypto::RandomSource& random);

}  // namespace tovek::coordinator
