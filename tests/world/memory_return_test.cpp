// Giving a buffer's pages back before it is freed: whole pages inside the
// range read as zero afterwards, every byte outside them is kept, and the
// resumable form walks a buffer in page-aligned chunks.

#include "world/memory_return.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace tovek::world::memory_return_test {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// A buffer of `pages` pages starting `skew` bytes past a page boundary, all
// bytes set to 0xAB.
struct Buffer {
    std::vector<unsigned char> storage;
    unsigned char* data;
    std::size_t bytes;

    // A page of the storage on either side of the buffer is checked too.
    Buffer(std::size_t skew, std::size_t bytes_) : storage(bytes_ + 4 * kPage, 0xAB), bytes(bytes_) {
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        data = reinterpret_cast<unsigned char*>((base + kPage - 1) / kPage * kPage + kPage + skew);
    }
    // Whether each byte of [data - kPage, data + bytes + kPage) is zero
    // exactly where it lies in a whole page inside [data + from, data + to).
    void expect_zero_only_inside(std::size_t from, std::size_t to) const {
        const auto start = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t first = (start + from + kPage - 1) / kPage * kPage;
        const std::uintptr_t end = (start + to) / kPage * kPage;
        for (std::uintptr_t a = start - kPage; a < start + bytes + kPage; ++a) {
            const bool inside = a >= first && a < end;
            const unsigned char v = *reinterpret_cast<const unsigned char*>(a);
            if (v != (inside ? 0 : 0xAB)) {
                ADD_FAILURE() << "byte " << static_cast<std::ptrdiff_t>(a - start) << " is " << int{v};
                return;
            }
        }
    }
};

TEST(MemoryReturn, OnlyWholePagesInsideTheRangeAreGivenBack) {
    struct Case {
        const char* name;
        std::size_t skew;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"aligned whole pages", 0, 4 * kPage},
        {"skewed", 100, 4 * kPage},
        {"shorter than a page", 100, kPage - 200},
        {"one page straddled", 100, kPage},
        {"empty", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b(c.skew, c.bytes);
        return_memory(b.data, c.bytes);
        b.expect_zero_only_inside(0, c.bytes);
    }
    return_memory(nullptr, 4 * kPage);  // nothing to give back
}

TEST(MemoryReturn, StepsWalkABufferInPageAlignedChunks) {
    Buffer b(100, 10 * kPage);
    std::size_t done = 0;
    int steps = 0;
    while (!return_memory_step(b.data, b.bytes, done, 3 * kPage)) {
        ++steps;
        ASSERT_LT(steps, 10);
        // Every chunk but the last ends on a page boundary, so no page
        // between two chunks is missed.
        EXPECT_EQ((reinterpret_cast<std::uintptr_t>(b.data) + done) % kPage, 0u);
        b.expect_zero_only_inside(0, done);
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(done, b.bytes);
    b.expect_zero_only_inside(0, b.bytes);
    // A finished buffer stays finished.
    EXPECT_TRUE(return_memory_step(b.data, b.bytes, done, 3 * kPage));
    std::size_t none = 0;
    EXPECT_TRUE(return_memory_step(nullptr, 0, none));
}

}  // namespace
}  // namespace tovek::world::memory_return_test
