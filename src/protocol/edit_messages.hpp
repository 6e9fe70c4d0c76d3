#pragma once
// Block edits: the client's request, the server's answer, and the
// authoritative terrain change every client receives.

#include <array>
#include <cstdint>
#include <string_view>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

struct EditRequest {
    static constexpr MessageKind kind = MessageKind::EditRequest;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t request = 0;  // echoed by the EditResult
    bool place = false;         // false removes the block at `cell`
    std::uint16_t life = 0;
    CellTriple cell;  // absolute world cell, not checked here
    float yaw = 0.0f;
    float pitch = 0.0f;
    std::uint32_t ack_a = 0;
    std::uint32_t ack_b = 0;
    friend bool operator==(const EditRequest&, const EditRequest&) = default;
};

enum class EditOutcome : std::uint8_t {
    Applied = 0,
    OutOfReach = 1,
    Obstructed = 2,
    Protected = 3,
    Occupied = 4,
    RateLimited = 5,
    Invalid = 6,
    Unavailable = 7,
};
inline constexpr std::uint8_t EDIT_OUTCOME_COUNT = 8;

// The name, which is also the text printed for the outcome.
std::string_view edit_outcome_name(EditOutcome outcome) noexcept;

struct EditResult {
    static constexpr MessageKind kind = MessageKind::EditResult;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t request = 0;
    EditOutcome outcome = EditOutcome::Applied;
    std::uint64_t revision = 0;
    friend bool operator==(const EditResult&, const EditResult&) = default;
};

// The voxel a terrain change writes: both zero is air.
struct Block {
    std::uint32_t voxel = 0;
    std::uint16_t material = 0;
    friend bool operator==(const Block&, const Block&) = default;
};

// Whether the voxel has one of the three forms a change may carry (empty,
// special solid, plain solid) and an empty voxel names no material.
bool block_form_valid(const Block& block) noexcept;

// One authoritative change of the shared terrain.
struct Change {
    std::uint64_t sequence = 0;  // delivery order, never 0
    std::uint64_t revision = 0;  // revision produced
    std::uint64_t previous = 0;  // revision built on, below `revision`
    std::array<std::uint64_t, 3> target{};  // world-relative cell x, y, z
    Block block;
    bool collapsed = false;  // then `block` is empty
    friend bool operator==(const Change&, const Change&) = default;
};

// The rules of the change itself, apart from the voxel form: a nonzero
// sequence, a revision above the one built on, an empty block on collapse.
bool change_rules_hold(const Change& change) noexcept;

struct TerrainChange {
    static constexpr MessageKind kind = MessageKind::TerrainChange;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    Change change;
    friend bool operator==(const TerrainChange&, const TerrainChange&) = default;
};

DecodeStatus read_payload(ReadCursor& in, EditRequest& m);
DecodeStatus read_payload(ReadCursor& in, EditResult& m);
DecodeStatus read_payload(ReadCursor& in, TerrainChange& m);
EncodeStatus write_payload(ByteWriter& out, const EditRequest& m);
EncodeStatus write_payload(ByteWriter& out, const EditResult& m);
EncodeStatus write_payload(ByteWriter& out, const TerrainChange& m);

}  // namespace tovek::protocol
