#pragma once
// What the server browser knows of a server's status: the outcome of the
// latest probe or lookup of an address, and the last settled status that
// the rows show.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "transport/identity_key.hpp"

namespace tovek::settings {

enum class ProbeFailure : std::uint8_t {
    NoResponse,
    LookupTimedOut,
    LookupUnavailable,
    InvalidAddress,
    DifferentVersion,
    InvalidStatus,
    IdentityChanged,
    InstanceChanged,
    ConnectionUnavailable,
};
// The row text: "No response", "Lookup timed out", ...
std::string_view probe_failure_text(ProbeFailure failure) noexcept;

// The server answered the status probe.
struct ProbeReply {
    std::string map;
    std::uint16_t players = 0;
    std::uint16_t capacity = 0;
    bool accepting = false;
    std::chrono::nanoseconds round_trip{0};
    bool relayed = false;
    std::optional<transport::IdentityKey> server_key;  // the key that answered; rows group servers by it
    friend bool operator==(const ProbeReply&, const ProbeReply&) = default;
};

struct ProbeChecking {
    friend bool operator==(const ProbeChecking&, const ProbeChecking&) = default;
};

// Queued or under way, answered, or failed.
using ProbeOutcome = std::variant<ProbeChecking, ProbeReply, ProbeFailure>;

struct LiveStatus {
    std::string map;
    std::uint16_t players = 0;
    std::uint16_t capacity = 0;
    bool accepting = false;
    friend bool operator==(const LiveStatus&, const LiveStatus&) = default;
};

// The last settled status of one address, for the identity it was taken for.
struct StatusSnapshot {
    std::optional<transport::IdentityKey> key;
    std::variant<ProbeFailure, LiveStatus> status;
    friend bool operator==(const StatusSnapshot&, const StatusSnapshot&) = default;
};

}  // namespace tovek::settings
