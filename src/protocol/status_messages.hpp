#pragma once
// Server status, path probes and route hints: small conversations that
// never touch the game state.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

inline constexpr std::size_t STATUS_MAP_MAX = 128;
inline constexpr std::uint16_t ROUTE_HINT_COUNT_MAX = 585;
inline constexpr std::size_t ROUTE_URL_MIN = 8;
inline constexpr std::size_t ROUTE_URL_MAX = 512;

struct StatusRequest {
    static constexpr MessageKind kind = MessageKind::StatusRequest;
    std::uint64_t nonce = 0;
    friend bool operator==(const StatusRequest&, const StatusRequest&) = default;
};

struct ServerStatus {
    std::uint16_t players = 0;
    std::uint16_t capacity = 0;  // nonzero and not below players
    bool accepting = false;
    std::string map;  // 1..128 bytes of UTF-8 without control characters
    friend bool operator==(const ServerStatus&, const ServerStatus&) = default;
};

bool server_status_valid(const ServerStatus& status) noexcept;
DecodeResult<ServerStatus> read_server_status(ReadCursor& in);
EncodeStatus write_server_status(ByteWriter& out, const ServerStatus& status);

struct StatusReply {
    static constexpr MessageKind kind = MessageKind::StatusReply;
    std::uint64_t nonce = 0;  // echo of the request's nonce
    ServerStatus status;
    friend bool operator==(const StatusReply&, const StatusReply&) = default;
};

struct PathProbe {
    static constexpr MessageKind kind = MessageKind::PathProbe;
    std::uint64_t session = 0;
    std::uint64_t probe = 0;  // token of the candidate path
    friend bool operator==(const PathProbe&, const PathProbe&) = default;
};

struct PathProbeReply {
    static constexpr MessageKind kind = MessageKind::PathProbeReply;
    std::uint64_t session = 0;
    std::uint64_t probe = 0;
    friend bool operator==(const PathProbeReply&, const PathProbeReply&) = default;
};

struct RouteQuery {
    static constexpr MessageKind kind = MessageKind::RouteQuery;
    std::uint64_t query = 0;
    std::uint16_t first = 0;  // index of the first hint wanted
    std::uint32_t mask = 0;   // bit i asks for hint first + i
    friend bool operator==(const RouteQuery&, const RouteQuery&) = default;
};

// One other way of reaching a server.
namespace route {
struct Directory {
    std::string url;  // "https://..." without white space or control characters
    Hash key{};       // not all zero
    friend bool operator==(const Directory&, const Directory&) = default;
};
struct Ipv4 {
    std::array<std::uint8_t, 4> address{};  // network order
    std::uint16_t port = 0;
    friend bool operator==(const Ipv4&, const Ipv4&) = default;
};
struct Ipv6 {
    std::array<std::uint8_t, 16> address{};  // network order
    std::uint16_t port = 0;
    friend bool operator==(const Ipv6&, const Ipv6&) = default;
};
}  // namespace route

using RouteHint = std::variant<route::Directory, route::Ipv4, route::Ipv6>;

inline constexpr std::uint8_t ROUTE_TAG_DIRECTORY = 1;
inline constexpr std::uint8_t ROUTE_TAG_IPV4 = 4;
inline constexpr std::uint8_t ROUTE_TAG_IPV6 = 6;

bool route_hint_valid(const RouteHint& hint) noexcept;
DecodeResult<RouteHint> read_route_hint(ReadCursor& in);
EncodeStatus write_route_hint(ByteWriter& out, const RouteHint& hint);

struct RouteHints {
    static constexpr MessageKind kind = MessageKind::RouteHints;
    std::uint64_t query = 0;  // echo of the query id
    std::uint16_t index = 0;  // below count, or 0 when count is 0
    std::uint16_t count = 0;  // at most 585; 0 means the server has none
    std::optional<RouteHint> hint;  // present exactly when count is nonzero
    friend bool operator==(const RouteHints&, const RouteHints&) = default;
};

DecodeStatus read_payload(ReadCursor& in, StatusRequest& m);
DecodeStatus read_payload(ReadCursor& in, StatusReply& m);
DecodeStatus read_payload(ReadCursor& in, PathProbe& m);
DecodeStatus read_payload(ReadCursor& in, PathProbeReply& m);
DecodeStatus read_payload(ReadCursor& in, RouteQuery& m);
DecodeStatus read_payload(ReadCursor& in, RouteHints& m);

EncodeStatus write_payload(ByteWriter& out, const StatusRequest& m);
EncodeStatus write_payload(ByteWriter& out, const StatusReply& m);
EncodeStatus write_payload(ByteWriter& out, const PathProbe& m);
EncodeStatus write_payload(ByteWriter& out, const PathProbeReply& m);
EncodeStatus write_payload(ByteWriter& out, const RouteQuery& m);
EncodeStatus write_payload(ByteWriter& out, const RouteHints& m);

}  // namespace tovek::protocol
