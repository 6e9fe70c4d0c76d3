#pragma once
// The size a message's datagram would have, counted as the encoder writes
// it but without keeping the bytes; counting stops one byte past the
// budget. The value checks use it to ask whether something fits.

#include <cstddef>

#include "coordinator/message.hpp"

namespace tovek::coordinator {

std::size_t counted_datagram_bytes(const Message& message);

// A listing's name and map hold at most this many bytes.
inline constexpr std::size_t kMaxListingTextBytes = 128;

// The size of a directory datagram carrying `listing` alone at its largest:
// the largest nonce and sequence, the longest name and map, counts of
// 65535, not accepting.
std::size_t counted_largest_directory_bytes(const Listing& listing);

}  // namespace tovek::coordinator
