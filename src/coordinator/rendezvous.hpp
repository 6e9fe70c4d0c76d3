#pragma once
// A rendezvous asks a coordinator (or a relay, which speaks the same
// protocol) to join the client's game socket with a server the client
// cannot reach directly. The coordinator first observes the game socket's
// public address (a `bind` with an unencrypted probe from that socket),
// then answers a `connect` with the server's address to punch toward, or a
// `relay_connect` with a relay token. Either way the result is a game
// connection whose handshake has started.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "coordinator/connection.hpp"
#include "coordinator/message.hpp"
#include "core/result.hpp"
#include "transport/identity_key.hpp"

namespace tovek::coordinator {

enum class GamePathKind : std::uint8_t { Punch, Relay };
std::string_view game_path_kind_name(GamePathKind kind) noexcept;  // "punch", "relay"

inline constexpr std::size_t kEndpointProbeBytes = 37;
// "TKNP", version 1, then the binding.
std::array<std::uint8_t, kEndpointProbeBytes> endpoint_probe(const Bytes32& binding) noexcept;

struct EndpointObservation {
    Bytes32 binding{};
    std::optional<SocketAddress> observed;
    std::optional<os::MonotonicTime> probe_sent;
    std::uint64_t nonce = 0;  // the binding's first 8 bytes, little-endian
    os::MonotonicTime started{};
};

struct StartedGamePath {
    transport::TransportSocket connection;
    SocketAddress peer;
};

class Rendezvous {
public:
    Rendezvous(Rendezvous&&) noexcept = default;
    Rendezvous& operator=(Rendezvous&&) noexcept = default;

    GamePathKind kind() const noexcept { return kind_; }
    const EndpointObservation& observation() const noexcept { return observation_; }
    CoordinatorConnection& connection() noexcept { return *connection_; }

private:
    Rendezvous() = default;
    friend core::Result<Rendezvous> start_rendezvous(Endpoint, transport::IpAddress::Family, const transport::IdentityKey&,
                                                     std::shared_ptr<const transport::LocalIdentity>, GamePathKind,
                                                     const os::Clock&, crypto::RandomSource&, CoordinatorResolver&);
    friend core::Result<std::optional<StartedGamePath>> rendezvous_game_path(Rendezvous&);
    core::Result<std::optional<StartedGamePath>> take_path(const SocketAddress& path, const Bytes16* token);

    std::optional<CoordinatorConnection> connection_;
    std::optional<transport::TransportSocket> game_socket_;
    os::MonotonicTime started_{};
    EndpointObservation observation_;
    std::optional<os::MonotonicTime> connect_sent_;
    std::shared_ptr<const transport::LocalIdentity> identity_;
    std::optional<transport::IdentityKey> server_key_;
    GamePathKind kind_ = GamePathKind::Punch;
    const os::Clock* clock_ = nullptr;
    crypto::RandomSource* random_ = nullptr;
};

// A punch rendezvous dials the coordinator only in the game address's
// family; a relay one in any.
core::Result<Rendezvous> start_rendezvous(Endpoint endpoint, transport::IpAddress::Family game_family,
                                          const transport::IdentityKey& server_key,
                                          std::shared_ptr<const transport::LocalIdentity> identity, GamePathKind kind,
                                          const os::Clock& clock = os::system_clock(),
                                          crypto::RandomSource& random = crypto::system_random(),
                                          CoordinatorResolver& resolver = CoordinatorResolver::process());

// One step: nothing yet, the started game connection with the server's
// address on the path, or the error that ends the rendezvous.
core::Result<std::optional<StartedGamePath>> rendezvous_game_path(Rendezvous& rendezvous);

// `bind` with the probe from the game socket: every 300 ms until the
// endpoint is observed (for at most 30 s), every 5 s after.
core::Status<> observe_game_endpoint(EndpointObservation& observation, CoordinatorConnection& connection,
                                     transport::TransportSocket& game_socket, os::MonotonicTime now);

}  // namespace tovek::coordinator
