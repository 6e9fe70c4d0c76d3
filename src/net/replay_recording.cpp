/*
 * Doubles a full list's capacity, so 4 of 4 becomes 8.
 */
#include "net/replay_recording.hpp"

namespace tovek::net {

std::uint64_t grown_capacity(std::uint64_t size, std::uint64_t capacity) noexcept {
    if (size < capacity) return capacity;
    return capacity == 0 ? 1 : capacity * 2;
}

}  // namespace tovek::net
