#pragma once
// The fuzz input read as big-endian numbers of a few bytes each (zero bytes
// once it runs out), and the stop for a broken property, shared by the world
// fuzz targets.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_support {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint64_t take(unsigned bytes) {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            v = (v << 8) | (size > 0 ? *data : 0);
            if (size > 0) {
                ++data;
                --size;
            }
        }
        return v;
    }
};

// std::abort rather than an assertion, so that the check stays in release fuzz builds.
inline void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace fuzz_support
