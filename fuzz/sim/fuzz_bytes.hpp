#pragma once
// The fuzz input as a stream of plain values, shared by the simulation fuzz
// targets: once the bytes run out every further value is zero.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sim_fuzz {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    template <class T>
    T take() {
        T v{};
        if (at + sizeof(T) <= size) {
            std::memcpy(&v, data + at, sizeof(T));
            at += sizeof(T);
        } else {
            at = size;
        }
        return v;
    }
};

// Small coordinates (below `spread` from zero) most of the time, the edges of
// the cell range sometimes.
inline std::int64_t cell(Bytes& b, int spread) {
    const std::uint8_t pick = b.take<std::uint8_t>();
    if (pick < 240) return static_cast<std::int8_t>(pick) % spread;
    const std::int64_t edge = pick & 1 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return edge - (pick & 1 ? 1 : -1) * static_cast<std::int64_t>(b.take<std::uint8_t>() % 8);
}

// A fraction of a cell in [0, 1).
inline float unit_offset(Bytes& b) { return static_cast<float>(b.take<std::uint16_t>()) / 65536.0f; }

}  // namespace sim_fuzz
