/*
 * Turns hex text into bytes and back, and copies plain characters into bytes for messages given as
 * text. Decoding skips characters that are not hex digits, while encoding writes two lowercase
 * digits per byte.
 */
#pragma once
// Hex helpers for typed-in test vectors and the Noise interoperability peer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::test {

inline std::vector<std::uint8_t> unhex(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out;
    // Holds the first digit of a pair, or -1 between pairs: "4f" stores 4, then pushes 4 * 16 + 15
    // = 79.
    int high = -1;
    for (char c : text) {
        const int d = digit(c);
        if (d < 0) continue;  // spaces and separators between bytes
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return out;
}

template <class Bytes>
std::string hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tovek::test
