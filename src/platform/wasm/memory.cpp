/*
 * Reserves one address range at the memory's maximum size, then opens it from the bottom up by
 * changing page protection. create() reserves and opens the first pages through grow(), which
 * later growth uses too. The base address never moves, so pointers into the data stay valid until
 * the object is destroyed.
 */
#include "platform/wasm/memory.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "platform/wasm/limits.hpp"

namespace tovek::wasm {

LinearMemory::~LinearMemory() {
    // The base stays null when the maximum is zero pages, since mmap refuses a zero length.
    if (base_ != nullptr) ::munmap(base_, reserved_);
}

core::Result<std::unique_ptr<LinearMemory>> LinearMemory::create(std::uint32_t pages, std::uint32_t max_pages) {
    std::unique_ptr<LinearMemory> m(new LinearMemory());
    m->max_pages_ = max_pages;
    m->reserved_ = std::uint64_t(max_pages) * kPageSize;
    if (m->reserved_ != 0) {
        void* p = ::mmap(nullptr, m->reserved_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            // errno is copied before the string building below can overwrite it.
            const int e = errno;
            return core::fail(core::Error(core::ErrorKind::OutOfMemory,
                                          std::string("memory reservation failed: ") + std::strerror(e)));
        }
        m->base_ = static_cast<std::uint8_t*>(p);
    }
    auto grown = m->grow(pages);
    if (!grown.ok()) {
        // Returning here destroys m, whose destructor gives the reservation back.
        return core::fail(std::move(grown).error());
    }
    return m;
}

core::Status<> LinearMemory::grow(std::uint32_t pages) {
    if (pages == 0) return core::ok_unit;
    const std::uint64_t new_size = size_ + std::uint64_t(pages) * kPageSize;
    if (new_size > reserved_) return core::fail(core::Error(core::ErrorKind::OutOfMemory, "memory reservation exceeded"));
    if (::mprotect(base_ + size_, new_size - size_, PROT_READ | PROT_WRITE) != 0) {
        return core::fail(core::Error(core::ErrorKind::OutOfMemory,
                                      std::string("memory growth failed: ") + std::strerror(errno)));
    }
    // Updated only after mprotect succeeds, so a failed growth leaves the old size in force.
    size_ = new_size;
    return core::ok_unit;
}

}  // namespace tovek::wasm
