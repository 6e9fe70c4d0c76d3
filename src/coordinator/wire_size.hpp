#pragma once
// The size a message's datagram would have, counted as the encoder writes
// it but without keeping the bytes; counting stops one byte past the
// budget. The value checks use it to ask whether something fits.

#include <cstddef>

#include "coordinator/message.hpp"

namespace tovek::coordinator {

std::size_t counted_datagram_bytes(const Message& message);

}  // namespace tovek::coordinator
