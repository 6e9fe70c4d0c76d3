#include "map/lz4_body.hpp"

#include <lz4.h>

#include <climits>

namespace tovek::map {

Lz4Outcome decode_lz4_block(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) noexcept {
    if (block.size() > static_cast<std::size_t>(INT_MAX) || out.size() > static_cast<std::size_t>(INT_MAX))
        return Lz4Outcome::Malformed;
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
                                      static_cast<int>(block.size()), static_cast<int>(out.size()));
    if (n < 0) return Lz4Outcome::Malformed;
    if (static_cast<std::size_t>(n) != out.size()) return Lz4Outcome::WrongSize;
    return Lz4Outcome::Ok;
}

std::optional<std::vector<std::uint8_t>> compress_if_shorter(std::span<const std::uint8_t> raw,
                                                             std::vector<std::uint8_t>& work) {
    if (raw.empty() || raw.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return std::nullopt;
    const int bound = LZ4_compressBound(static_cast<int>(raw.size()));
    if (work.size() < static_cast<std::size_t>(bound)) work.resize(static_cast<std::size_t>(bound));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), reinterpret_cast<char*>(work.data()),
                                       static_cast<int>(raw.size()), bound);
    if (n <= 0 || static_cast<std::size_t>(n) >= raw.size()) return std::nullopt;
    return std::vector<std::uint8_t>(work.begin(), work.begin() + n);
}

std::optional<std::vector<std::uint8_t>> compress_if_shorter(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> work;
    return compress_if_shorter(raw, work);
}

}  // namespace tovek::map
