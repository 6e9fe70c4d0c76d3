#pragma once
// A coordinator on a UDP socket of 127.0.0.1 for tests: one transport
// responder per client address, and
// - a directory service that answers `subscribe` with a reset frame and
//   snapshot frames (as many listings as fit one datagram, the last marked
//   ready), then sends change frames and keep-alives when the test asks;
// - a rendezvous service: endpoint probes bind their source to a binding,
//   `bind` is answered with `bound`, `connect` with the server's `path`
//   and `relay_connect` with a `relay_path` whose token a forwarder serves
//   (one upstream socket per token toward the server);
// - a relay catalogue answering `relay_candidates` from a list.
// Knobs make it refuse. It runs when the test steps it; it records every
// message it decoded.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/message.hpp"
#include "platform/os/clock.hpp"
#include "transport/identity.hpp"
#include "transport/net/udp_socket.hpp"
#include "transport/support/test_responder.hpp"

namespace tovek::test {

class TestCoordinator {
public:
    // The identity of a fixed test seed (never a product default), on an
    // ephemeral port of 127.0.0.1 unless told where.
    explicit TestCoordinator(std::uint8_t seed_fill = 0xC0, const transport::SocketAddress& bind = loopback_v4());

    const transport::SocketAddress& address() const { return address_; }
    std::string address_text() const;
    std::string key_hex() const;
    coordinator::Endpoint endpoint() const { return {address_text(), key_hex()}; }

    // Reads and answers every datagram waiting; returns how many.
    int step(os::MonotonicTime now);

    // --- directory ---
    std::map<std::string, coordinator::Listing> listings;
    // Sends one change frame to every subscriber.
    void upsert(const coordinator::Listing& listing);
    void remove(const std::string& key);
    void keep_alive();
    // Sends a frame as it stands (any sequence, nonce and content) to every
    // subscriber, bypassing the codec's checks on the way out.
    void send_frame(std::uint64_t sequence, const coordinator::DirectoryFrame& frame);
    // Sends raw bytes sealed to every connected client.
    void send_sealed(std::span<const std::uint8_t> payload);

    // --- rendezvous and relays ---
    // Game servers by identity key, where paths lead.
    std::map<coordinator::Bytes32, transport::SocketAddress> servers;
    // Relays offered by the catalogue, in order.
    std::vector<coordinator::Endpoint> relays;
    bool answer_catalogue = true;
    // Answers `connect` with this state instead of a path.
    std::optional<coordinator::RegistrationState> punch_refusal;
    // Answers this many `relay_connect` with `ack` Busy before the path.
    int relay_busy_rounds = 0;
    // A path of its own choosing instead of the server's address.
    std::optional<transport::SocketAddress> path_override;
    // Probes seen: binding -> observed source.
    std::map<coordinator::Bytes32, transport::SocketAddress> bindings;
    std::size_t relayed_datagrams = 0;  // forwarded toward servers

    // Knobs.
    bool reject_subscriptions = false;  // answer `subscribe` with `directory_rejected`
    bool ignore_subscriptions = false;  // leave `subscribe` unanswered
    bool snapshot_on_subscribe = true;  // false: only the reset frame
    bool reset_first = true;            // false: frame 1 is a change frame

    struct Received {
        transport::SocketAddress from;
        coordinator::Message message;
    };
    const std::vector<Received>& received() const { return received_; }
    std::size_t count_of(std::size_t kind) const;
    std::size_t connected_clients() const;

private:
    struct Peer {
        std::unique_ptr<ResponderCore> core;
        std::size_t consumed = 0;
    };
    struct Subscriber {
        transport::SocketAddress peer;
        std::uint64_t nonce = 0;
        std::uint64_t next_sequence = 1;
    };
    void handle(const transport::SocketAddress& from, const coordinator::Message& message);
    void send_message(const transport::SocketAddress& to, const coordinator::Message& message);
    void send_payload(const transport::SocketAddress& to, std::span<const std::uint8_t> payload);
    void send_snapshot(Subscriber& s);
    void forward_from_upstreams();
    struct RelaySession {
        transport::UdpSocket upstream;
        transport::SocketAddress client;
        transport::SocketAddress server;
    };
    std::map<coordinator::Bytes16, RelaySession> relay_sessions_;
    // `bind` seen before its probe: binding -> (client, nonce).
    std::map<coordinator::Bytes32, std::pair<transport::SocketAddress, std::uint64_t>> pending_binds_;
    std::uint8_t next_token_ = 1;

    std::shared_ptr<const transport::LocalIdentity> identity_;
    std::optional<transport::UdpSocket> socket_;
    transport::SocketAddress address_;
    std::map<transport::SocketAddress, Peer> peers_;
    std::vector<Subscriber> subscribers_;
    std::vector<Received> received_;
};

}  // namespace tovek::test
