/*
 * Plain value types for what a client and a coordinator say to each other, all held by the single
 * variant `Message`. A receiver picks the kind with `std::get_if` and then compares the nonce,
 * which ties an answer to its request; kinds without a nonce have no such link. The order of the
 * alternatives in the variant is part of the protocol, since the index is the kind number, so
 * moving one renumbers others. The structs own their strings and vectors and compare field by
 * field, so a message can be kept, copied and compared without the datagram it came from.
 */
#pragma once
// The messages exchanged with coordinator services, as values: 23 kinds of
// message and the records carried inside them. Their datagram form (magic
// and compact JSON) is in wire.hpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "defs/identifiers.hpp"
#include "settings/endpoint.hpp"
#include "transport/address.hpp"

namespace tovek::coordinator {

using Bytes16 = std::array<std::uint8_t, 16>;
using Bytes32 = std::array<std::uint8_t, 32>;
using Sha256 = defs::Sha256Digest;
using transport::SocketAddress;

// A coordinator (or relay) as the settings and the relay catalogue name it.
using Endpoint = settings::Endpoint;

// A missing port and port 0 are different values here, and equality tells them apart. The order of
// `addresses` counts too: the same addresses in another order make an unequal announcement.
struct Announcement {
    std::optional<std::uint16_t> port;
    std::vector<std::string> addresses;
    std::string name;
    Sha256 manifest{};
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

// One public server as a coordinator lists it.
struct Listing {
    SocketAddress address;
    std::vector<SocketAddress> addresses;
    Bytes32 instance{};
    std::string key;  // identity key, 64 lower-case hex digits
    std::string name;
    std::string map;
    std::uint16_t players = 0;
    std::uint16_t capacity = 0;
    bool accepting = false;
    std::array<std::uint16_t, 2> protocol{};
    Sha256 manifest{};
    friend bool operator==(const Listing&, const Listing&) = default;
};

// The part of a `Listing` that changes while a server runs, under the same names and types, so it
// can be copied into a listing field by field.
struct LiveStatus {
    Sha256 manifest{};
    std::string map;
    std::uint16_t players = 0;
    std::uint16_t capacity = 0;
    bool accepting = false;
    friend bool operator==(const LiveStatus&, const LiveStatus&) = default;
};

// Additions carry whole listings while removals carry the identity key alone, in the same text
// form as `Listing::key`, so the two can be matched by comparing strings.
struct DirectoryFrame {
    bool reset = false;
    bool ready = false;
    std::vector<Listing> entries;
    std::vector<std::string> removed;  // identity keys, 64 lower-case hex digits
    friend bool operator==(const DirectoryFrame&, const DirectoryFrame&) = default;
};

// A relay rendezvous keeps waiting on Pending, Unavailable and Busy and ends on the other states;
// a punch rendezvous ends on whichever state it is told. Pending is the zero value and the default
// in `msg::Ack`.
enum class RegistrationState : std::uint8_t { Pending, Listed, Unavailable, Busy, Rejected, IdentityInUse, Withdrawn };

// "Pending", "Listed", ... as shown in refusals.
std::string_view registration_state_name(RegistrationState state) noexcept;

namespace msg {
// Asks for one catalogue entry. The nonce stays the same for the whole catalogue, so it is the
// index that tells one request from the next.
struct RelayCandidates {
    std::uint64_t nonce = 0;
    Bytes32 server{};
    // Counts from 0 and equals the number of relays accepted so far: the first request asks for 0,
    // and after two accepted relays the next asks for 2.
    std::uint32_t index = 0;
    friend bool operator==(const RelayCandidates&, const RelayCandidates&) = default;
};
// Echoes the nonce and index of its request; an answer with another index, such as a late copy of
// the previous one, is ignored. Keep the `msg::` prefix in use: `coordinator::RelayCandidate` is a
// different type, the result handed to the caller.
struct RelayCandidate {
    std::uint64_t nonce = 0;
    std::uint32_t index = 0;
    std::optional<Endpoint> endpoint;  // none: the end of the catalogue
    friend bool operator==(const RelayCandidate&, const RelayCandidate&) = default;
};
struct RelayRegister {
    std::uint64_t nonce = 0;
    Bytes32 binding{};
    friend bool operator==(const RelayRegister&, const RelayRegister&) = default;
};
// Has the same fields as `Connect` but stays a type of its own, because the kind decides whether a
// relay or a punch path is asked for.
struct RelayConnect {
    std::uint64_t nonce = 0;
    Bytes32 server{};
    Bytes32 binding{};
    friend bool operator==(const RelayConnect&, const RelayConnect&) = default;
};
// The answer to `RelayConnect`: the game socket is given this address and token before it starts
// its handshake.
struct RelayPath {
    std::uint64_t nonce = 0;
    SocketAddress address;
    Bytes16 token{};
    friend bool operator==(const RelayPath&, const RelayPath&) = default;
};
struct RelayPeer {
    SocketAddress address;
    Bytes16 token{};
    friend bool operator==(const RelayPeer&, const RelayPeer&) = default;
};
struct RelayReady {
    Bytes16 token{};
    friend bool operator==(const RelayReady&, const RelayReady&) = default;
};
// In a rendezvous the nonce is not drawn separately: it is the first 8 bytes of this token read as
// a little-endian number.
struct Bind {
    std::uint64_t nonce = 0;
    Bytes32 token{};  // the sender's binding
    friend bool operator==(const Bind&, const Bind&) = default;
};
// Answers `Bind` under the same nonce with the address at which the game socket was seen. Until it
// arrives a rendezvous sends no connect request.
struct Bound {
    std::uint64_t nonce = 0;
    SocketAddress address;
    friend bool operator==(const Bound&, const Bound&) = default;
};
// A rendezvous sends this with the nonce of its `Bind` plus one, so that answers to the two
// requests cannot be confused.
struct Connect {
    std::uint64_t nonce = 0;
    Bytes32 server{};
    Bytes32 binding{};
    friend bool operator==(const Connect&, const Connect&) = default;
};
// The answer to `Connect`. It has no token, and that absence is what later selects punching over
// the use of a relay.
struct Path {
    std::uint64_t nonce = 0;
    SocketAddress address;
    friend bool operator==(const Path&, const Path&) = default;
};
struct Punch {
    SocketAddress address;
    friend bool operator==(const Punch&, const Punch&) = default;
};
struct Verify {
    std::uint16_t port = 0;
    friend bool operator==(const Verify&, const Verify&) = default;
};
struct Announce {
    std::uint64_t nonce = 0;
    Announcement announcement;
    Bytes32 binding{};
    friend bool operator==(const Announce&, const Announce&) = default;
};
struct Withdraw {
    std::uint64_t nonce = 0;
    friend bool operator==(const Withdraw&, const Withdraw&) = default;
};
struct Status {
    std::uint64_t nonce = 0;
    Bytes32 binding{};
    LiveStatus status;
    friend bool operator==(const Status&, const Status&) = default;
};
struct StatusAck {
    std::uint64_t nonce = 0;
    friend bool operator==(const StatusAck&, const StatusAck&) = default;
};
struct Subscribe {
    std::uint64_t nonce = 0;
    friend bool operator==(const Subscribe&, const Subscribe&) = default;
};
struct Unsubscribe {
    std::uint64_t nonce = 0;
    friend bool operator==(const Unsubscribe&, const Unsubscribe&) = default;
};
struct DirectoryAck {
    std::uint64_t nonce = 0;
    std::uint64_t sequence = 0;
    friend bool operator==(const DirectoryAck&, const DirectoryAck&) = default;
};
struct DirectoryRejected {
    std::uint64_t nonce = 0;
    friend bool operator==(const DirectoryRejected&, const DirectoryRejected&) = default;
};
struct Directory {
    std::uint64_t nonce = 0;
    std::uint64_t sequence = 0;
    DirectoryFrame frame;
    friend bool operator==(const Directory&, const Directory&) = default;
};
// In a rendezvous this arrives in place of a path, under the nonce of the connect request, and
// only `state` is looked at there.
struct Ack {
    std::uint64_t nonce = 0;
    RegistrationState state = RegistrationState::Pending;
    std::uint32_t ttl_seconds = 0;
    friend bool operator==(const Ack&, const Ack&) = default;
};
}  // namespace msg

// The alternatives in kind order: the index is the kind number.
using Message = std::variant<msg::RelayCandidates, msg::RelayCandidate, msg::RelayRegister, msg::RelayConnect,
                             msg::RelayPath, msg::RelayPeer, msg::RelayReady, msg::Bind, msg::Bound, msg::Connect,
                             msg::Path, msg::Punch, msg::Verify, msg::Announce, msg::Withdraw, msg::Status,
                             msg::StatusAck, msg::Subscribe, msg::Unsubscribe, msg::DirectoryAck,
                             msg::DirectoryRejected, msg::Directory, msg::Ack>;

// Taken from the variant, so a new alternative also lengthens `kMessageOps`. A braced list left
// one text short would still compile and give the last kind an empty text.
inline constexpr std::size_t kMessageKinds = std::variant_size_v<Message>;

// The "op" text of each kind, in kind order.
extern const std::array<std::string_view, kMessageKinds> kMessageOps;

}  // namespace tovek::coordinator
