#pragma once
// A smoke field as the replicated state carries it: a grid of one-byte
// densities, raw or as one LZ4 block, whichever is smaller.

#include <array>
#include <cstdint>
#include <span>
#include <set>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/read_cursor.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

inline constexpr std::size_t SMOKE_RECORD_SIZE = 80;  // without the payload

struct SmokeRecord {
    std::uint32_t id = 0;  // unique in the list
    std::uint8_t weapon = 0;  // never 255
    world::Position position;
    std::uint32_t age_ticks = 0;
    world::Cell3 corner{};
    std::array<std::uint16_t, 3> dims{};  // samples per axis, two per cell
    std::vector<std::uint8_t> density;    // x fastest, then y, then z
    friend bool operator==(const SmokeRecord&, const SmokeRecord&) = default;
};

// Samples of the grid, in 64 bits.
std::uint64_t smoke_sample_count(const std::array<std::uint16_t, 3>& dims) noexcept;
// The densities fill the grid exactly and the grid's far corner stays in
// the cell range.
bool smoke_record_valid(const SmokeRecord& s) noexcept;

// What reading one list of fields keeps between its records: the ids seen
// and the message length with every payload counted at its expanded size.
struct SmokeListState {
    std::set<std::uint32_t> ids;  // ordered: the peer chooses them
    std::uint64_t running_total = 0;  // starts at the whole message's length
};

DecodeResult<SmokeRecord> read_smoke_record(ReadCursor& in, SmokeListState& list);
// Writes the payload as one LZ4 block when that is shorter than the raw bytes.
EncodeStatus write_smoke_record(ByteWriter& out, const SmokeRecord& s);
// The encoder's list rules: each record valid, ids unique, and 80 bytes plus
// the raw densities per field within the bulk limit.
bool smoke_list_valid(std::span<const SmokeRecord> list);

}  // namespace tovek::protocol
