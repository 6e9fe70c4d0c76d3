#pragma once
// Keeping a running session on the best path to its server: when the link
// stalls, every known address of the same server (proved by its key and
// instance) is probed and the first path found replaces the stalled one;
// while the link is healthy, a faster direct path is looked for at most
// every 30 s and taken only when it is clearly better.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <optional>
#include <utility>
#include <vector>

#include "frontend/browser/game_connect.hpp"
#include "transport/identity_key.hpp"

namespace tovek::frontend {

inline constexpr std::size_t max_recovery_addresses = 128;

struct SessionRecovery {
    std::optional<std::pair<std::uint64_t, InstanceKey>> watched;
    std::vector<transport::SocketAddress> addresses;
    // A running background search; an empty one marks "no candidates".
    std::optional<std::optional<GameServerConnect>> replacement;
    std::optional<GameServerConnect> recovery;
    std::optional<os::MonotonicTime> next_recovery_at;
    std::optional<os::MonotonicTime> refresh_at;
    // The server key last read from the connection and its checked form:
    // the check decompresses a curve point, too dear to repeat every tick
    // for the same bytes.
    std::optional<std::pair<std::array<std::uint8_t, 32>, std::optional<transport::IdentityKey>>> checked_key;

    void reset() {
        watched.reset();
        addresses.clear();
        replacement.reset();
        recovery.reset();
        next_recovery_at.reset();
        refresh_at.reset();
    }
};

// One listing per public-list coordinator, each with the current address.
std::vector<AssistanceListing> recovery_listings(const std::vector<settings::Endpoint>& coordinators,
                                                 const transport::SocketAddress& current);

// probe_server_status with both server keys, the listings, eager.
core::Result<GameServerConnect> probe_route_status(std::vector<transport::SocketAddress> addresses,
                                                   std::shared_ptr<const transport::LocalIdentity> identity,
                                                   const transport::IdentityKey& server_key,
                                                   const InstanceKey& instance,
                                                   std::span<const AssistanceListing> listings,
                                                   const os::Clock& clock = os::system_clock(),
                                                   crypto::RandomSource& random = crypto::system_random());

// Nothing yet, the replacement connection, or "no reachable replacement
// path" (the network failure goes to `lines` first).
std::optional<core::Result<transport::TransportSocket>> poll_recovery_path(
    std::optional<GameServerConnect>& attempt, const std::function<void(std::string_view)>& lines);

}  // namespace tovek::frontend
