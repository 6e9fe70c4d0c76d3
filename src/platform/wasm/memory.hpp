#pragma once
// A linear memory: one address-space reservation of its largest possible
// size, made accessible page by page as it grows, so that growth is O(1)
// and never copies. Fresh pages read as zero.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace tovek::wasm {

class LinearMemory {
public:
    LinearMemory() = default;
    LinearMemory(const LinearMemory&) = delete;
    LinearMemory& operator=(const LinearMemory&) = delete;
    ~LinearMemory();

    // Reserves max_pages and makes the first `pages` accessible.
    static core::Result<std::unique_ptr<LinearMemory>> create(std::uint32_t pages, std::uint32_t max_pages);
    // Makes `pages` more pages accessible; the caller has checked the maximum.
    core::Status<> grow(std::uint32_t pages);

    std::uint8_t* data() const noexcept { return base_; }
    std::uint64_t size() const noexcept { return size_; }
    std::uint32_t pages() const noexcept { return static_cast<std::uint32_t>(size_ >> 16); }
    std::uint32_t max_pages() const noexcept { return max_pages_; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t reserved_ = 0;
    std::uint32_t max_pages_ = 0;
};

}  // namespace tovek::wasm
