#include "world/memory_return.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace tovek::world {
namespace {

std::uintptr_t page_size() noexcept {
    static const std::uintptr_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<std::uintptr_t>(s) : std::uintptr_t{4096};
    }();
    return size;
}

}  // namespace

void return_memory(void* data, std::size_t bytes) noexcept {
    if (data == nullptr) return;
    const std::uintptr_t page = page_size();
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end <= first) return;
    // The pages read as zero afterwards; a failure only means they stay
    // resident until the free.
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

bool return_memory_step(void* data, std::size_t bytes, std::size_t& done, std::size_t limit) noexcept {
    if (done >= bytes) return true;
    const std::uintptr_t page = page_size();
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Chunks end on page boundaries so that no page between two is missed.
    std::size_t n = std::min(limit, bytes - done);
    if (n < bytes - done) {
        const std::uintptr_t end = (start + done + n) / page * page;
        if (end > start + done) n = end - (start + done);
    }
    return_memory(static_cast<char*>(data) + done, n);
    done += n;
    return done >= bytes;
}

}  // namespace tovek::world
