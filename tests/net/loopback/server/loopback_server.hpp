#pragma once
// A game server for the session's tests: real UDP on 127.0.0.1 (or
// 127.0.0.2 for a second path), stepped between client ticks, every answer
// sealed by the transport's test responder. One responder per (source,
// connection id of its handshake), which keeps the ids its key refreshes
// bring. Every instance has an identity of its own, from a fresh random
// seed unless it is given one, and a fresh Noise static key: two servers
// are two servers to a client, and one given another's seed looks like it
// restarted. Messages go out through the session's own send_message, so
// large ones travel as frame parts.
//
// What it answers, each behaviour a knob: JoinRequest (a refusal, raw
// bytes, silence, or a served session), StatusRequest, RouteQuery,
// PathProbe (a probe on a new connection moves the admitted session
// there, with its numbering of events and terrain changes, and sends again
// the events the old path may have lost), the social resync (the events
// after the one it names go again), Depart and LAN discovery requests. A served session answers the join with its
// description (the same for a repeated token), serves objects by
// ManifestChunk and the world by WorldTransferPart (one part per set mask
// bit), and on every step sends an ObjectiveState and a ReplicatedState;
// with a match every admission gets a session number of its own (counting
// up from the description's, never given twice, so a player who joins
// again is a new player and not the old one respawned), its inputs move its body, its
// requests are answered by the match, and every step brings it the match's
// state, objectives and its view, every sixth its map (where the content
// declares navigation), every thirtieth the roster, and every sixtieth a
// social ping whose answer measures its ping. Social events are numbered
// for each player in the order it is sent them.

#include <array>
#include <deque>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "net/loopback/server/match_bots.hpp"
#include "net/loopback/server/match_play.hpp"
#include "protocol/game_message.hpp"
#include "transport/identity.hpp"
#include "transport/net/udp_socket.hpp"
#include "transport/support/test_responder.hpp"

namespace tovek::test {

// What happens to one outgoing datagram of a served session.
enum class DatagramFault { None, Drop, Duplicate, HoldBack };

struct JoinAnswer {
    enum class Kind { Silence, Refuse, Raw, Serve };
    Kind kind = Kind::Silence;
    std::uint8_t reason = 0;  // Refuse
    Bytes raw;                // Raw: the sealed payload sent as is
};

// What a served session is made of.
struct ServedSession {
    protocol::SessionDescription description;  // join_token is filled in
    // Objects by SHA-256: the manifest, artifacts, the map description and
    // the world state.
    std::map<std::array<std::uint8_t, 32>, std::vector<std::uint8_t>> objects;
    protocol::ObjectiveState objective;
    protocol::ReplicatedState state;  // tick and input_ack are filled in
};

class LoopbackServer {
public:
    using IdentitySeed = std::array<std::uint8_t, 32>;
    // Binds 127.0.0.<host> on an ephemeral port, or on `port`; its identity
    // comes from `seed`, or from a fresh random one.
    explicit LoopbackServer(std::uint8_t host = 1, std::uint16_t port = 0,
                            std::optional<IdentitySeed> seed = std::nullopt);

    const transport::SocketAddress& address() const noexcept { return sockets_.front().address; }
    // Listens on 127.0.0.<host> too: a second path to the same instance.
    // By value: a new path may move the list the other addresses live in.
    transport::SocketAddress add_path(std::uint8_t host);
    const std::shared_ptr<const transport::LocalIdentity>& identity() const noexcept { return identity_; }
    // What its identity came from: another server given it is this one
    // restarted.
    const IdentitySeed& seed() const noexcept { return seed_; }

    // Knobs.
    JoinAnswer join_answer;
    bool answer_status = true;
    protocol::ServerStatus status{3, 16, true, "harbour"};
    bool answer_route_queries = true;
    std::vector<protocol::RouteHint> route_hints;
    bool answer_probes = true;
    bool echo_depart = true;
    // The LAN advertisement a discovery request is answered with; silence
    // without one.
    std::optional<std::string> advertisement;
    std::optional<ServedSession> served;
    // With a match, a served session answers the players' requests and
    // every admitted connection gets its own states; without, only the
    // latest connection gets states, all with the served combat record and
    // session number.
    std::optional<MatchPlay> match;
    // With a match: players of the server's own, stepped before the match
    // on every step; what they change every admitted player hears.
    std::optional<MatchBots> bots;

    // Faults. `fault` judges each outgoing game datagram by the message it
    // carries (or is a frame part of) and the part's index: dropped, sent
    // twice, or held back and sent after the next datagram to that client.
    std::function<DatagramFault(const protocol::GameMessage& message, std::size_t part)> fault;
    // Objects served with their first byte changed.
    std::set<std::array<std::uint8_t, 32>> corrupt_objects;
    // Takes what arrives and sends nothing at all (no answers, no states).
    bool silent = false;
    // While silent, this one message still goes to the client of the latest
    // connection on every step, unchanged; `repeated` counts them.
    std::optional<protocol::GameMessage> repeat_while_silent;
    std::size_t repeated = 0;
    // Paths (0 the first, then in the order added) that drop what arrives
    // and send nothing, as a route that broke: the others keep serving.
    std::set<std::size_t> closed_paths;
    // Answers no world transfer request, but describes the session again on
    // every step so that the client keeps hearing from it.
    bool withhold_world = false;
    // WorldTransferRequests received that asked for at least one part.
    std::size_t transfer_requests_with_parts = 0;
    // Without it, a served session without a match streams nothing on its
    // own: the caller sends each state (with `send`) when it chooses.
    bool stream_served_state = true;
    // Sends each peer at most what fills this many bytes of its receive
    // buffer per step, the rest queued in order for the next: a message of
    // thousands of frame parts then reaches a client whose socket buffer
    // holds fewer, as a server paces a bulk message to what the path carries.
    std::optional<std::size_t> paced_bytes_per_step;
    std::size_t paced_datagrams() const noexcept;
    // Social resyncs received (each answered with the events numbered after
    // the one it names, from the log of what was sent).
    std::size_t resyncs = 0;

    // Takes every waiting datagram and answers it; returns how many.
    int step(os::MonotonicTime now);

    // Sends a game message to the client of the latest connection, as one
    // datagram or frame parts.
    void send(const protocol::GameMessage& message);
    // Sends a social event to every admitted player, numbered and logged as
    // the match's own events are.
    void send_event(protocol::social::EventKind event);
    // Sends a sealed payload as it is; from another of its paths (as
    // add_path counts them) when `from_path` names one.
    void send_raw(std::span<const std::uint8_t> payload, std::optional<std::size_t> from_path = std::nullopt);
    // Asks the client of the latest connection for a key refresh; without
    // `confirm` the refresh is never completed, and the first
    // `confirmations_lost` of its confirmations are lost on the way.
    void request_key_refresh(bool confirm, int confirmations_lost = 0);

    // Game messages received, decoded, in arrival order.
    const std::vector<protocol::GameMessage>& received() const noexcept { return received_; }
    template <class T>
    std::size_t count() const {
        std::size_t n = 0;
        for (const auto& m : received_) n += std::holds_alternative<T>(m) ? 1 : 0;
        return n;
    }
    std::size_t connections() const noexcept { return peers_.size(); }

private:
    // Why sends failed, each told once on standard error: a message the
    // match made that cannot be encoded would otherwise vanish unseen.
    std::set<std::string> send_failures_told_;
    struct Peer {
        explicit Peer(std::shared_ptr<const transport::LocalIdentity> identity) : core(std::move(identity)) {}
        ResponderCore core;
        transport::SocketAddress source;
        std::size_t path = 0;   // the socket it arrived on
        std::size_t taken = 0;  // data payloads already answered
        bool admitted = false;  // a served session was described to it
        std::uint64_t join_token = 0;
        std::uint64_t session = 0;  // with a match: its player's number
        std::uint32_t last_input = 0;
        std::uint32_t tick = 0;
        std::optional<Bytes> held_back;  // a datagram waiting for the next one
        std::deque<Bytes> paced;         // sealed, waiting for a later step
        std::uint32_t events = 0;        // social events sent: the last one's number
        // The latest of them (as many as a client holds back) with the tick
        // each went at: those the old path may have lost go again when the
        // session moves to a new one, and those after the one a resync
        // names when the client asks.
        std::deque<std::pair<std::uint32_t, protocol::GameMessage>> event_log;
        std::uint32_t heard_at = 0;  // the tick its client was last heard at
        // The social ping awaiting its answer: its token and when it went.
        std::optional<std::pair<std::uint32_t, os::MonotonicTime>> ping;
        // With a match: every terrain change for this player since its
        // world was described, the one of sequence n at n - 1, and how many
        // of them its inputs say it has applied; the rest are sent again.
        std::vector<protocol::TerrainChange> changes;
        std::uint64_t applied_changes = 0;
    };
    struct Path {
        transport::UdpSocket socket;
        transport::SocketAddress address;
    };
    int step_path(std::size_t path, os::MonotonicTime now, std::span<std::uint8_t> buffer);
    // The peer a datagram on this path from this source belongs to: filed
    // under the id of its handshake, it also owns the ids its key
    // refreshes bring. Null when none does.
    Peer* peer_for(std::size_t path, const transport::SocketAddress& source, const transport::ConnectionId& id);
    // Sends again the logged events it sent from that tick on.
    void send_events(Peer& peer, std::uint32_t from_tick);
    // Sends again the logged events numbered after the last one the client
    // says it applied: its answer to the client's resync.
    void send_events_after(Peer& peer, std::uint32_t last_applied);
    void answer(Peer& peer, const protocol::GameMessage& message);
    // A path probe on a new connection: the player's session moves there
    // (states and events follow it), as a server follows its player's path
    // change. Returns the tick from which the old path's events may have
    // been lost; nothing when no session moved.
    std::optional<std::uint32_t> adopt_session(Peer& peer, std::uint64_t session);
    // With a match: the session number of a new admission.
    std::uint64_t new_session(std::uint64_t first);
    void send_to(Peer& peer, const protocol::GameMessage& message);
    void send_sealed(Peer& peer, std::span<const std::uint8_t> payload);
    void serve(Peer& peer, const protocol::GameMessage& message);
    void stream_state(Peer& peer);
    void stream_match(Peer& peer);
    void deliver(const Delivery& delivery);

    IdentitySeed seed_{};
    std::shared_ptr<const transport::LocalIdentity> identity_;
    std::vector<Path> sockets_;
    std::map<std::tuple<std::size_t, transport::SocketAddress, transport::ConnectionId>, std::unique_ptr<Peer>> peers_;
    Peer* latest_ = nullptr;
    std::uint64_t next_session_ = 0;
    std::vector<protocol::GameMessage> received_;
    os::MonotonicTime now_{};
    std::uint32_t roster_revision_ = 0;
};

}  // namespace tovek::test
