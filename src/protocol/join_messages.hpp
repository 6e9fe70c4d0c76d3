/*
 * Declares the in-memory form of seven messages and the pair of overloads that moves each one
 * between struct and bytes. The kind constant lets generic code get a message's kind from its type
 * alone, and the type of the second argument picks the matching read_payload or write_payload.
 * TickInput is the simulation's own type, so its validity test, reader and writer are free
 * functions, and ClientInput embeds one. JoinRequest is the one struct without a session; the
 * others hold it as their first field.
 */
#pragma once
// Joining, loading the world, the per-tick input and leaving: every kind of
// the join conversation except the session description.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"
#include "sim/tick_input.hpp"

namespace tovek::protocol {

// Largest data of one world transfer part.
inline constexpr std::size_t TRANSFER_PART_SIZE = 1024;
// Bounds of a server's closing reason, in bytes.
inline constexpr std::size_t CLOSE_REASON_MAX = 512;

struct JoinRequest {
    static constexpr MessageKind kind = MessageKind::JoinRequest;
    std::uint64_t join_token = 0;
    std::uint64_t allowance = 0;
    std::uint64_t allowance_with_world = 0;
    std::uint64_t world_bytes = 0;
    // The defaulted comparison covers the non-static fields, so a new field joins it by itself,
    // while its encoding has to be added to both payload functions by hand.
    friend bool operator==(const JoinRequest&, const JoinRequest&) = default;
};

struct WorldTransferRequest {
    static constexpr MessageKind kind = MessageKind::WorldTransferRequest;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    bool snapshot = false;  // false: the map description, true: the world snapshot
    std::uint32_t first = 0;
    // The mask spans 32 parts: first 64 with mask 5 asks for parts 64 and 66. In 32 bits, first +
    // i can wrap once first is above 4294967264.
    std::uint32_t mask = 0;  // bit i asks for part first + i
    friend bool operator==(const WorldTransferRequest&, const WorldTransferRequest&) = default;
};

struct WorldTransferPart {
    static constexpr MessageKind kind = MessageKind::WorldTransferPart;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    bool snapshot = false;
    // Part 3 starts at byte 3072. Widen to 64 bits before multiplying, because part 4194304
    // already gives an offset of 2^32.
    std::uint32_t part = 0;  // the data starts at part * 1024 of the object
    // A full part leaves 129 bytes of the 1153-byte datagram limit for the header and the other
    // fields.
    std::vector<std::uint8_t> data;  // 1..1024 bytes
    friend bool operator==(const WorldTransferPart&, const WorldTransferPart&) = default;
};

struct LoadingAllowance {
    static constexpr MessageKind kind = MessageKind::LoadingAllowance;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t sequence = 0;
    // These three counters appear with the same types in JoinRequest and ClientInput, so a change
    // to them touches three messages.
    std::uint64_t allowance = 0;
    std::uint64_t allowance_with_world = 0;
    std::uint64_t world_bytes = 0;
    friend bool operator==(const LoadingAllowance&, const LoadingAllowance&) = default;
};

// The player's input of one tick, as the simulation consumes it.
using TickInput = sim::TickInput;

inline constexpr std::size_t TICK_INPUT_SIZE = 22;

bool tick_input_valid(const TickInput& input) noexcept;
DecodeResult<TickInput> read_tick_input(ReadCursor& in);
EncodeStatus write_tick_input(ByteWriter& out, const TickInput& input);

struct ClientInput {
    static constexpr MessageKind kind = MessageKind::ClientInput;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t sequence = 0;
    std::uint64_t applied_terrain_sequence = 0;
    std::uint64_t allowance = 0;
    std::uint64_t allowance_with_world = 0;
    std::uint64_t world_bytes = 0;
    TickInput input;
    std::uint16_t life = 0;
    std::uint32_t view_tick = 0;
    std::uint32_t ack_a = 0;
    std::uint32_t ack_b = 0;
    friend bool operator==(const ClientInput&, const ClientInput&) = default;
};

struct Depart {
    static constexpr MessageKind kind = MessageKind::Depart;
    std::uint64_t session = 0;
    friend bool operator==(const Depart&, const Depart&) = default;
};

struct ServerClose {
    static constexpr MessageKind kind = MessageKind::ServerClose;
    std::uint64_t session = 0;
    std::string reason;  // 1..512 bytes of UTF-8 without control characters
    friend bool operator==(const ServerClose&, const ServerClose&) = default;
};

// The message is filled through the reference, so rely on its contents only after a successful
// status.
DecodeStatus read_payload(ReadCursor& in, JoinRequest& m);
DecodeStatus read_payload(ReadCursor& in, WorldTransferRequest& m);
DecodeStatus read_payload(ReadCursor& in, WorldTransferPart& m);
DecodeStatus read_payload(ReadCursor& in, LoadingAllowance& m);
DecodeStatus read_payload(ReadCursor& in, ClientInput& m);
DecodeStatus read_payload(ReadCursor& in, Depart& m);
DecodeStatus read_payload(ReadCursor& in, ServerClose& m);
EncodeStatus write_payload(ByteWriter& out, const JoinRequest& m);
EncodeStatus write_payload(ByteWriter& out, const WorldTransferRequest& m);
EncodeStatus write_payload(ByteWriter& out, const WorldTransferPart& m);
EncodeStatus write_payload(ByteWriter& out, const LoadingAllowance& m);
EncodeStatus write_payload(ByteWriter& out, const ClientInput& m);
EncodeStatus write_payload(ByteWriter& out, const Depart& m);
EncodeStatus write_payload(ByteWriter& out, const ServerClose& m);

}  // namespace tovek::protocol
