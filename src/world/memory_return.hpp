#pragma once
// Giving the memory of a buffer back to the system before it is freed.
//
// Freeing is not bounded work: when a free() leaves a large free block at
// the top of the heap, or frees a block the allocator mapped on its own,
// the allocator hands all of it back to the system inside that one call,
// and the system's cost grows with the resident pages it has to drop, about
// 50 us per MiB. Disposal that must stay within a step's time returns the
// pages of each large buffer first, a bounded amount per step, so that the
// free itself, and any later release of a heap top that takes this memory
// with it, finds next to nothing resident.

#include <cstddef>

namespace tovek::world {

// Bytes of a buffer that one disposal step gives back at most.
inline constexpr std::size_t kMemoryReturnChunk = std::size_t{1} << 20;

// Gives the whole system pages inside [data, data + bytes) back to the
// system. The memory stays allocated to the caller, but its content is
// lost: only for buffers whose content nobody reads again before they are
// freed. Does nothing for ranges without a whole page.
void return_memory(void* data, std::size_t bytes) noexcept;

// Resumable form for large buffers: gives back at most `limit` bytes of
// [data, data + bytes) from `done` on, advances `done`, and answers whether
// the whole buffer has been given back.
bool return_memory_step(void* data, std::size_t bytes, std::size_t& done,
                        std::size_t limit = kMemoryReturnChunk) noexcept;

}  // namespace tovek::world
