#pragma once
// A content provider for the tests: the transport's in-process responder on
// 127.0.0.1 completes the handshake with a client TransportSocket, then
// answers ArtifactRequest and ArtifactChunkRequest from a table of objects.
// Each misbehaviour is a knob.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os/clock.hpp"
#include "protocol/game_message.hpp"
#include "transport/identity.hpp"
#include "transport/net/udp_socket.hpp"
#include "transport/support/test_responder.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::test {

class ProviderServer {
public:
    explicit ProviderServer(std::uint8_t seed);

    const transport::SocketAddress& address() const { return responder_.address(); }
    std::string key_hex() const { return identity_->identity_key().to_hex(); }
    // A client connection to this provider, established by pumping both
    // sides; none when the handshake does not finish in time.
    std::optional<transport::TransportSocket> connect(const os::Clock& clock);

    // The objects served, by hash.
    std::map<protocol::Hash, Bytes> objects;

    // Knobs.
    bool silent = false;                          // never answers a request
    bool offer_zero = false;                      // offers length 0 for everything
    std::optional<protocol::Hash> offered_hash;   // offers this hash instead
    std::optional<std::uint32_t> offered_length;  // offers this length instead
    bool foreign_sender = false;                  // answers from another address
    std::set<std::uint32_t> drop_once;            // chunks lost the first time they are asked for
    bool stop_chunks = false;                     // offers, then never sends a chunk
    // Sends the chunks asked for one at a time, one per interval, lowest
    // first, whether or not they are asked for again.
    std::optional<std::chrono::nanoseconds> chunk_interval;
    // With a chunk interval: chunks below this index go at once when asked.
    std::uint32_t burst_chunks = 0;
    // Spreads each object over `share` of what is left until `budget_end`
    // from its first request, the first chunk at once, never leaving two
    // chunks further apart than `longest_gap`.
    struct Pace {
        os::MonotonicTime budget_end{};
        double share = 0.0;
        std::chrono::nanoseconds longest_gap{};
    };
    std::optional<Pace> pace;

    // Answers every waiting datagram.
    void step(os::MonotonicTime now);
    void send(const protocol::GameMessage& message);

    int artifact_requests = 0;
    int chunk_requests = 0;
    // Connections asked for: each client's first hello is answered with a
    // cookie.
    int dials() const { return responder_.core.cookies_sent(); }

private:
    void answer(const protocol::GameMessage& message);

    std::shared_ptr<const transport::LocalIdentity> identity_;
    LoopbackResponder responder_;
    std::optional<transport::UdpSocket> foreign_;
    std::size_t taken_ = 0;
    os::MonotonicTime now_{};
    // With a chunk interval: the chunks asked for and not yet sent, by hash
    // and index, and when the next may go.
    std::set<std::pair<protocol::Hash, std::uint32_t>> asked_;
    std::set<std::pair<protocol::Hash, std::uint32_t>> trickled_;
    std::optional<os::MonotonicTime> next_chunk_at_;
    // With a pace: when each object was first asked for.
    std::map<protocol::Hash, os::MonotonicTime> paced_from_;
    void send_paced();
    void send_chunk(const protocol::Hash& hash, std::uint32_t index, std::uint64_t request);
    std::uint64_t trickle_request_ = 0;
};

}  // namespace tovek::test
