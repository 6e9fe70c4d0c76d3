#pragma once
// One attempt to reach a game server: a secure connection with a status
// query to every resolved address at once, polled until the first poll in
// which answers arrive; the best of them wins and its connection becomes
// the game connection. Paths through a coordinator (punched or relayed)
// belong to the coordinator client, which this build does not have: an
// attempt asked for one is refused before anything opens.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "net/session/status_query.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "settings/endpoint.hpp"
#include "transport/identity.hpp"
#include "transport/identity_key.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::frontend {

using InstanceKey = std::array<std::uint8_t, 32>;

// A coordinator that lists the server, and the game address it lists.
struct AssistanceListing {
    settings::Endpoint coordinator;
    transport::SocketAddress game_address;
};

// The status answer carries the round trip, the server's key and instance
// (`identity_key`, `process_key`).
struct GamePath {
    net::StatusReport status;
    transport::TransportSocket connection;
    bool via_relay = false;
};

// Port not 0; IPv4 (also as ::ffff:a.b.c.d) not 0.0.0.0, 255.255.255.255 or
// multicast; IPv6 not :: and not multicast.
bool is_usable_endpoint_address(const transport::SocketAddress& address) noexcept;

class GameServerConnect {
public:
    GameServerConnect(GameServerConnect&&) noexcept = default;
    GameServerConnect& operator=(GameServerConnect&&) noexcept = default;

    std::size_t direct_probes() const noexcept { return probes_.size(); }
    os::MonotonicTime deadline() const noexcept { return deadline_; }
    bool finished() const noexcept { return finished_; }
    const std::optional<core::Error>& last_error() const noexcept { return last_error_; }

private:
    struct DirectProbe {
        net::StatusQuery query;
        std::uint64_t tie_break = 0;
        bool via_relay = false;
        bool local_ipv4 = false;
    };
    GameServerConnect(const os::Clock& clock) : clock_(&clock) {}
    friend core::Result<GameServerConnect> probe_server_status(std::vector<transport::SocketAddress>,
                                                               std::shared_ptr<const transport::LocalIdentity>,
                                                               std::optional<transport::IdentityKey>,
                                                               std::optional<InstanceKey>,
                                                               std::span<const AssistanceListing>, bool,
                                                               const os::Clock&, crypto::RandomSource&);
    friend std::optional<core::Result<GamePath>> connect_game_server(GameServerConnect&);

    std::vector<DirectProbe> probes_;
    os::MonotonicTime deadline_{};
    std::optional<core::Error> last_error_;
    std::optional<InstanceKey> expected_instance_;
    bool finished_ = false;
    const os::Clock* clock_;
};

// 1 to 128 usable addresses ("status needs usable addresses within the 4 KiB
// DNS budget"); sorted, duplicates removed, one probe each. A connection
// that cannot start is kept as the last error. Deadline 5 s.
core::Result<GameServerConnect> probe_server_status(std::vector<transport::SocketAddress> addresses,
                                                    std::shared_ptr<const transport::LocalIdentity> identity,
                                                    std::optional<transport::IdentityKey> server_key,
                                                    std::optional<InstanceKey> expected_instance,
                                                    std::span<const AssistanceListing> listings, bool eager,
                                                    const os::Clock& clock = os::system_clock(),
                                                    crypto::RandomSource& random = crypto::system_random());

// One non-blocking poll: nothing yet, the winning path, or the error that
// ends the attempt. After a result every poll gives nothing.
std::optional<core::Result<GamePath>> connect_game_server(GameServerConnect& attempt);

}  // namespace tovek::frontend
