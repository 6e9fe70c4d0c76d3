#pragma once
// Building expected wire bytes by hand in tests, independent of the codec's
// own writer.

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tovek::protocol::test {

using Bytes = std::vector<std::uint8_t>;

// Hex digits, spaces ignored: hex("54 4F 56 4B").
inline Bytes hex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 32-byte hash of one repeated byte.
inline std::array<std::uint8_t, 32> filled(std::uint8_t byte) {
    std::array<std::uint8_t, 32> h;
    h.fill(byte);
    return h;
}

inline Bytes repeat(std::uint8_t byte, std::size_t n) { return Bytes(n, byte); }

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

template <class T>
Bytes le(T value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    Bytes out;
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return out;
}

// The seven header bytes of a message of the given kind byte.
inline Bytes header(std::uint8_t kind) { return cat({hex("54 4F 56 4B 00 5B"), Bytes{kind}}); }

inline Bytes without_last(Bytes b) {
    b.pop_back();
    return b;
}

inline Bytes with_extra(Bytes b, std::uint8_t extra = 0) {
    b.push_back(extra);
    return b;
}

}  // namespace tovek::protocol::test
