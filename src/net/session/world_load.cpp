/*
 * Checks a region snapshot's fixed-offset header fields against what the session knows, reading
 * them as little-endian integers. Byte 6 selects the form: 0 must leave the cut fields zero, 1
 * must agree with the given cut.
 */
#include "net/session/world_load.hpp"

#include <algorithm>

namespace tovek::net {

namespace {

std::uint64_t u64_at(std::span<const std::uint8_t> s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | s[at + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace

std::optional<std::string_view> snapshot_header_refusal(std::span<const std::uint8_t> s, const WorldCut* cut,
                                                        std::uint64_t world_revision, std::uint64_t water_base) {
    constexpr std::string_view invalid = "invalid terrain region snapshot";
    constexpr std::string_view unconfirmed = "snapshot references an unconfirmed world cut";
    // The size test comes first because it covers every later read; the last field ends at byte
    // 200.
    if (s.size() < 208 || s[6] > 1 || s[7] != 0) return invalid;
    if (s[6] == 0) {
        if (!std::all_of(s.begin() + 120, s.begin() + 208, [](std::uint8_t b) { return b == 0; })) return invalid;
        return std::nullopt;
    }
    // With these upper four bytes zero, narrowing the eight-byte read at 120 to 32 bits below
    // loses nothing.
    if (s[124] != 0 || s[125] != 0 || s[126] != 0 || s[127] != 0) return invalid;
    if (cut == nullptr) return unconfirmed;
    if (static_cast<std::uint32_t>(u64_at(s, 120)) != cut->transfer) return unconfirmed;
    // Revisions may be older than the session's, but not ahead of them.
    if (u64_at(s, 128) > cut->change_sequence || u64_at(s, 136) > world_revision) return unconfirmed;
    for (std::size_t a = 0; a < 3; ++a) {
        if (u64_at(s, 144 + 8 * a) != cut->interest.min[a] || u64_at(s, 168 + 8 * a) != cut->interest.max[a]) {
            return unconfirmed;
        }
    }
    const std::uint64_t water = u64_at(s, 192);
    if (water > cut->water_base || water > water_base) return unconfirmed;
    return std::nullopt;
}

}  // namespace tovek::net
