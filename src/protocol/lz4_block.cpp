/*
 * Wraps the LZ4 library's int-sized, pointer-based calls behind spans and vectors. Expansion
 * funnels through lz4_expand_into, and lz4_expand_exact adds the demand that the output be filled
 * completely.
 */
#include "protocol/lz4_block.hpp"

#include <lz4.h>

#include <limits>

namespace tovek::protocol {

std::optional<std::size_t> lz4_expand_into(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) noexcept {
    constexpr auto int_max = static_cast<std::size_t>(std::numeric_limits<int>::max());
    // LZ4 takes its lengths as int, so both sizes are checked before the casts below could turn
    // them negative.
    if (block.empty() || block.size() > int_max || out.size() > int_max) return std::nullopt;
    const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                             reinterpret_cast<char*>(out.data()), static_cast<int>(block.size()),
                                             static_cast<int>(out.size()));
    // Negative for malformed input and for output that would not fit.
    if (produced < 0) return std::nullopt;
    return static_cast<std::size_t>(produced);
}

bool lz4_expand_exact(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) noexcept {
    const auto produced = lz4_expand_into(block, out);
    return produced && *produced == out.size();
}

std::vector<std::uint8_t> lz4_compress_block(std::span<const std::uint8_t> input) {
    // This test must precede the cast to int and the bound calculation, which are meaningful only
    // up to LZ4's maximum input.
    if (input.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return {};
    const int n = static_cast<int>(input.size());
    // Space for the worst case, since incompressible data grows slightly; the resize below trims
    // it to the bytes written.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(LZ4_compressBound(n)));
    const int written = LZ4_compress_default(reinterpret_cast<const char*>(input.data()),
                                             reinterpret_cast<char*>(out.data()), n, static_cast<int>(out.size()));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

}  // namespace tovek::protocol
