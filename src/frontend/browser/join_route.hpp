#pragma once
// The connection attempt of a join, in three phases: reach the server, ask
// it for its route hints, try a direct path to the hinted addresses and keep
// whichever path is better. Status probes of the server rows run the same
// machine under a throw-away identity.

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "frontend/browser/game_connect.hpp"
#include "net/session/route_hints.hpp"

namespace tovek::frontend {

class JoinRoute {
public:
    // The first phase: probe_server_status with the addresses, the server
    // key and instance and at most one assistance listing.
    static core::Result<JoinRoute> start(std::vector<transport::SocketAddress> addresses,
                                         std::shared_ptr<const transport::LocalIdentity> identity,
                                         std::optional<transport::IdentityKey> server_key,
                                         std::optional<InstanceKey> instance,
                                         std::optional<AssistanceListing> listing,
                                         const os::Clock& clock = os::system_clock(),
                                         crypto::RandomSource& random = crypto::system_random());

    // One step: nothing yet, the error that ends the join, or the chosen path.
    std::optional<core::Result<GamePath>> poll();

    bool done() const noexcept { return std::holds_alternative<Done>(phase_); }

private:
    struct Connecting {
        GameServerConnect connect;
    };
    struct Hints {
        net::StatusReport first_status;
        bool first_via_relay = false;
        net::RouteHintQuery query;
    };
    struct Direct {
        GamePath first;
        GameServerConnect second;
    };
    struct Done {};

    JoinRoute(std::shared_ptr<const transport::LocalIdentity> identity, GameServerConnect connect,
              const os::Clock& clock, crypto::RandomSource& random)
        : identity_(std::move(identity)), phase_(Connecting{std::move(connect)}), clock_(&clock), random_(&random) {}
    std::optional<core::Result<GamePath>> finish(core::Result<GamePath> result);

    std::shared_ptr<const transport::LocalIdentity> identity_;
    std::variant<Connecting, Hints, Direct, Done> phase_;
    const os::Clock* clock_;
    crypto::RandomSource* random_;
};

// A server lists at most this many direct addresses worth a second attempt.
inline constexpr std::size_t max_direct_hints = 128;
// The distinct socket addresses of the hints that name one, in hint order,
// at most max_direct_hints of them, leaving out `proved`: the address a
// direct first path already reached.
std::vector<transport::SocketAddress> direct_hint_addresses(
    const std::vector<protocol::RouteHint>& hints, const std::optional<transport::SocketAddress>& proved = std::nullopt);

// Whether the hinted direct path replaces the first one: shorter round trip,
// or a relayed first path and a second at most 1 ms slower.
bool second_path_wins(std::chrono::nanoseconds first, bool first_via_relay, std::chrono::nanoseconds second);

// Whether a running session moves to a new path: never with the current
// round trip unknown; from a relay when new <= current + 1 ms; otherwise
// when new + max(current / 8, 1 ms) < current.
bool should_switch_path(std::chrono::nanoseconds next, std::optional<std::chrono::nanoseconds> current,
                        bool current_via_relay);

}  // namespace tovek::frontend
