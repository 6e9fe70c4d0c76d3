#pragma once
// One attempt to reach a game server: a secure connection with a status
// query to every address at once, and for each coordinator that lists the
// server an assisted attempt that asks it for a punched path (after
// 300 ms), for its relay catalogue, and for relayed paths (after 1.2 s,
// through the coordinator and each relay it names). Paths that complete
// their handshake get a status query of their own. The first poll in which
// answers arrive ends the race: fewest whole milliseconds, then direct over
// relayed, then IPv6 over IPv4, then the smaller random tie-break.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "coordinator/relay_catalogue.hpp"
#include "coordinator/rendezvous.hpp"
#include "core/result.hpp"
#include "net/session/status_query.hpp"

namespace tovek::coordinator {

using InstanceKey = std::array<std::uint8_t, 32>;

// A coordinator that lists the server, and the game address it lists.
struct AssistanceListing {
    Endpoint coordinator;
    SocketAddress game_address;
};

// The status answer carries the round trip, the server's key and instance.
struct GamePath {
    net::StatusReport status;
    transport::TransportSocket connection;
    bool via_relay = false;
};

class GameServerConnect {
public:
    GameServerConnect(GameServerConnect&&) noexcept;
    GameServerConnect& operator=(GameServerConnect&&) noexcept;
    ~GameServerConnect();

    os::MonotonicTime deadline() const noexcept { return deadline_; }
    bool finished() const noexcept { return finished_; }
    const std::optional<core::Error>& last_error() const noexcept { return last_error_; }

    // Where "secure game path=… elapsed_ms=…" goes (standard error).
    std::function<void(std::string_view)> lines;

    struct State;

private:
    GameServerConnect();
    friend core::Result<GameServerConnect> probe_server_status(std::vector<SocketAddress>,
                                                               std::shared_ptr<const transport::LocalIdentity>,
                                                               std::optional<transport::IdentityKey>,
                                                               std::optional<InstanceKey>,
                                                               std::span<const AssistanceListing>, bool,
                                                               const os::Clock&, crypto::RandomSource&,
                                                               CoordinatorResolver&);
    friend std::optional<core::Result<GamePath>> connect_game_server(GameServerConnect&);

    std::unique_ptr<State> state_;
    os::MonotonicTime deadline_{};
    std::optional<core::Error> last_error_;
    std::optional<InstanceKey> expected_instance_;
    bool finished_ = false;
};

// 1 to 128 usable addresses ("status needs usable addresses within the 4 KiB
// DNS budget"), sorted, duplicates removed, one probe each; a connection
// that cannot start is kept as the last error. A listing needs the server
// key ("assisted status needs a server identity"), a usable game address
// ("assistance needs a usable game address") and a coordinator that passes
// check_coordinator_key. Deadline 20 s with a listing, 5 s without.
core::Result<GameServerConnect> probe_server_status(std::vector<SocketAddress> addresses,
                                                    std::shared_ptr<const transport::LocalIdentity> identity,
                                                    std::optional<transport::IdentityKey> server_key,
                                                    std::optional<InstanceKey> expected_instance,
                                                    std::span<const AssistanceListing> listings, bool eager,
                                                    const os::Clock& clock = os::system_clock(),
                                                    crypto::RandomSource& random = crypto::system_random(),
                                                    CoordinatorResolver& resolver = CoordinatorResolver::process());

// One non-blocking poll: nothing yet, the winning path, or the error that
// ends the attempt. After a result every poll gives nothing.
std::optional<core::Result<GamePath>> connect_game_server(GameServerConnect& attempt);

// Whether (a, its flags) beats the best so far, by the rules above.
struct RaceEntry {
    std::chrono::nanoseconds round_trip{0};
    bool via_relay = false;
    bool local_ipv4 = false;
    std::uint64_t tie_break = 0;
};
bool race_entry_wins(const RaceEntry& candidate, const RaceEntry& best) noexcept;

}  // namespace tovek::coordinator
