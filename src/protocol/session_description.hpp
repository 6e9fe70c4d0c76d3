#pragma once
// The server's answer to a join: everything the client must load.

#include <array>
#include <cstdint>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/player_body_wire.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

inline constexpr std::uint32_t DESCRIPTION_LENGTH_MIN = 208;
inline constexpr std::uint32_t SNAPSHOT_LENGTH_MIN = 32;
inline constexpr std::uint32_t MANIFEST_LENGTH_MAX = 201'326'592;

struct SessionDescription {
    static constexpr MessageKind kind = MessageKind::SessionDescription;
    std::uint16_t capacity = 1;  // player slots, nonzero
    std::uint64_t join_token = 0;
    std::uint64_t session = 0;
    std::uint32_t social_epoch = 0;
    std::uint32_t epoch = 0;
    std::uint64_t revision = 0;        // terrain revision of the described world
    std::uint64_t water_revision = 0;
    std::array<std::int64_t, 3> world_min{};  // inclusive
    std::array<std::int64_t, 3> world_max{};  // exclusive, above world_min on every axis
    // The installed interest box, relative to world_min, page-aligned.
    std::array<std::uint64_t, 3> interest_min{};
    std::array<std::uint64_t, 3> interest_max{};
    bool early_state = false;
    std::uint32_t description_length = DESCRIPTION_LENGTH_MIN;
    Hash description_hash{};
    std::uint32_t snapshot_length = SNAPSHOT_LENGTH_MIN;
    Hash snapshot_hash{};
    Hash manifest_hash{};  // all zero: no manifest
    std::uint32_t manifest_length = 0;  // 0 exactly without a manifest
    std::uint32_t input_sequence = 0;
    PlayerBody body;
    friend bool operator==(const SessionDescription&, const SessionDescription&) = default;
};

// The world's extent and the interest box rule.
bool world_box_valid(const std::array<std::int64_t, 3>& min, const std::array<std::int64_t, 3>& max) noexcept;
bool interest_box_valid(const SessionDescription& m) noexcept;

DecodeStatus read_payload(ReadCursor& in, SessionDescription& m);
EncodeStatus write_payload(ByteWriter& out, const SessionDescription& m);

}  // namespace tovek::protocol
