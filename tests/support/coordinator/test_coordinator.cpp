/*
 * Runs a whole coordinator on one UDP socket, driven by step(), which sorts each waiting datagram
 * into relay traffic, endpoint probe or sealed transport data. Sealed data passes through the
 * sender's ResponderCore, is decoded, and reaches handle(), which records the message and answers
 * according to the public knobs and maps. Replies go back through send_message() and
 * send_payload(), which need a peer whose core is keyed. Subscribers carry their own nonce and
 * running sequence number, shared by snapshots, changes and keep-alives.
 */
#include "support/coordinator/test_coordinator.hpp"

#include <array>

#include "coordinator/rendezvous.hpp"
#include "coordinator/wire.hpp"
#include "support/coordinator/raw_datagram.hpp"
#include "transport/address_text.hpp"
#include "transport/relay_wrap.hpp"

namespace tovek::test {

using namespace coordinator;

TestCoordinator::TestCoordinator(std::uint8_t seed_fill, const transport::SocketAddress& bind) {
    crypto::Ed25519Seed seed;
    seed.bytes.fill(seed_fill);
    identity_ = transport::build_noise(seed).value();
    socket_.emplace(transport::UdpSocket::bind(bind).value());
    // step() reads until a receive fails, so a blocking socket would hang it once the queue is
    // empty.
    socket_->set_nonblocking().value();
    // Read back after the bind, because a bind to port 0 gets its real port from the system.
    address_ = socket_->local_address().value();
}

std::string TestCoordinator::address_text() const { return transport::format_socket_address(address_); }
std::string TestCoordinator::key_hex() const { return identity_->identity_key().to_hex(); }

// The order of the tests matters: relay wraps and probes travel outside the sealed transport and
// must be taken out before the rest is fed to a ResponderCore. The count covers datagrams on the
// main socket, dropped ones included, but not those read from relay upstreams.
int TestCoordinator::step(os::MonotonicTime now) {
    int count = 0;
    std::array<std::uint8_t, 2048> buffer;
    for (;;) {
        auto received = socket_->receive_from(buffer);
        if (!received.ok()) break;
        ++count;
        const transport::SocketAddress from = received->from;
        const std::span<const std::uint8_t> datagram(buffer.data(), received->size);
        if (const auto wrapped = transport::read_relay_wrap(datagram)) {
            auto session = relay_sessions_.find(wrapped->relay_id);
            if (session != relay_sessions_.end()) {
                // The latest sender becomes the return address, so replies follow a client whose
                // source port changes.
                session->second.client = from;
                (void)session->second.upstream.send_to(wrapped->inner, session->second.server);
                ++relayed_datagrams;
            }
            // A wrap with an unknown relay id is dropped here and never reaches the transport.
            continue;
        }
        // The size is compared first, so the head bytes can be indexed.
        if (datagram.size() == kEndpointProbeBytes && datagram[0] == 'T' && datagram[1] == 'K' &&
            datagram[2] == 'N' && datagram[3] == 'P' && datagram[4] == 1) {
            Bytes32 binding{};
            std::copy(datagram.begin() + 5, datagram.end(), binding.begin());
            bindings[binding] = from;
            // A `bind` that arrived before its probe is answered now.
            if (auto waiting = pending_binds_.find(binding); waiting != pending_binds_.end()) {
                // The answer goes to the address that sent `bind`, which may differ from the
                // probe's source; that source is what the message reports.
                send_message(waiting->second.first, msg::Bound{waiting->second.second, from});
                pending_binds_.erase(waiting);
            }
            continue;
        }
        Peer& peer = peers_[from];
        if (!peer.core) peer.core = std::make_unique<ResponderCore>(identity_);
        for (const auto& reply : peer.core->handle(std::span(buffer).first(received->size), now)) {
            (void)socket_->send_to(reply, from);
        }
        // consumed is a cursor into the core's list of payloads, from which nothing is removed
        // here: with three payloads and consumed at 2, only the last is handled.
        while (peer.consumed < peer.core->received_data().size()) {
            const Bytes payload = peer.core->received_data()[peer.consumed++];
            auto message = decode_coordinator_datagram(payload);
            if (message.ok()) handle(from, *message);
        }
    }
    forward_from_upstreams();
    return count;
}

// Carries server replies back: whatever arrives on a session's upstream socket is wrapped with
// that session's token and sent to its client from the main socket. Having one socket per token is
// what tells the sessions apart.
void TestCoordinator::forward_from_upstreams() {
    std::array<std::uint8_t, 2048> buffer;
    std::array<std::uint8_t, 2048 + transport::relay_header_size> wrapped;
    for (auto& [token, session] : relay_sessions_) {
        for (;;) {
            auto received = session.upstream.receive_from(buffer);
            if (!received.ok()) break;
            // Larger datagrams are dropped, not cut, and the loop goes on to the next.
            if (received->size > 1200) continue;
            const std::size_t n = transport::write_relay_wrap(wrapped, token, std::span(buffer).first(received->size));
            (void)socket_->send_to(std::span(wrapped).first(n), session.client);
        }
    }
}

// kind is the index of the alternative in the Message variant. Payloads that failed to decode were
// not recorded and do not count.
std::size_t TestCoordinator::count_of(std::size_t kind) const {
    std::size_t n = 0;
    for (const Received& r : received_) n += r.message.index() == kind ? 1 : 0;
    return n;
}

std::size_t TestCoordinator::connected_clients() const {
    std::size_t n = 0;
    for (const auto& [address, peer] : peers_) n += peer.core->keyed() ? 1 : 0;
    return n;
}

// Silently sends nothing to an address that has no peer or whose handshake has not produced keys
// yet.
void TestCoordinator::send_payload(const transport::SocketAddress& to, std::span<const std::uint8_t> payload) {
    auto it = peers_.find(to);
    if (it == peers_.end() || !it->second.core->keyed()) return;
    const Bytes sealed = it->second.core->seal(transport::SealedChannel::Data, payload);
    (void)socket_->send_to(sealed, to);
}

void TestCoordinator::send_message(const transport::SocketAddress& to, const Message& message) {
    // What tests shape (frames, paths, relays) goes out as it stands: tests
    // send what a client must refuse.
    if (const auto* frame = std::get_if<msg::Directory>(&message)) return send_payload(to, raw_directory_datagram(*frame));
    if (const auto* path = std::get_if<msg::Path>(&message)) return send_payload(to, raw_path_datagram(*path));
    if (const auto* relay = std::get_if<msg::RelayPath>(&message)) return send_payload(to, raw_relay_path_datagram(*relay));
    if (const auto* candidate = std::get_if<msg::RelayCandidate>(&message)) {
        return send_payload(to, raw_relay_candidate_datagram(*candidate));
    }
    // The remaining kinds, such as Bound and Ack, go through the checked encoder and must be
    // valid.
    const auto datagram = encode_coordinator_datagram(message).value();
    send_payload(to, datagram);
}

// Packs listings greedily, in key order, into numbered frames. If three of five listings fit, the
// first frame carries three and the second carries two with ready set.
void TestCoordinator::send_snapshot(Subscriber& s) {
    std::vector<const Listing*> pending;
    for (const auto& [key, listing] : listings) pending.push_back(&listing);
    std::size_t next = 0;
    do {
        msg::Directory frame{s.nonce, s.next_sequence, {false, false, {}, {}}};
        while (next < pending.size()) {
            frame.frame.entries.push_back(*pending[next]);
            frame.frame.ready = next + 1 == pending.size();
            // Measured with the writer that send_message() uses for this kind, after ready is set,
            // so the size is that of the payload really sent. An entry that overflows is taken
            // back and opens the next frame.
            if (raw_directory_datagram(frame).size() > kMaxDatagramBytes) {
                frame.frame.entries.pop_back();
                frame.frame.ready = false;
                break;
            }
            ++next;
        }
        // With no listings the loop body still runs once, and the client learns from one empty
        // frame that the directory is complete.
        if (pending.empty()) frame.frame.ready = true;
        send_message(s.peer, frame);
        ++s.next_sequence;
    } while (next < pending.size());
}

void TestCoordinator::handle(const transport::SocketAddress& from, const Message& message) {
    // Recorded before any knob applies, so a test also sees the requests that were refused or
    // ignored.
    received_.push_back({from, message});
    if (const auto* subscribe = std::get_if<msg::Subscribe>(&message)) {
        if (ignore_subscriptions) return;
        if (reject_subscriptions) {
            send_message(from, msg::DirectoryRejected{subscribe->nonce});
            return;
        }
        for (const Subscriber& s : subscribers_) {
            if (s.peer == from && s.nonce == subscribe->nonce) return;  // a repeat while frames are on their way
        }
        Subscriber& s = subscribers_.emplace_back(Subscriber{from, subscribe->nonce, 1});
        // This frame takes sequence 1 and leaves next_sequence at 2, where the snapshot starts.
        send_message(from, msg::Directory{s.nonce, s.next_sequence++, {reset_first, false, {}, {}}});
        if (snapshot_on_subscribe) send_snapshot(s);
    } else if (const auto* unsubscribe = std::get_if<msg::Unsubscribe>(&message)) {
        std::erase_if(subscribers_,
                      [&](const Subscriber& s) { return s.peer == from && s.nonce == unsubscribe->nonce; });
    } else if (const auto* bind = std::get_if<msg::Bind>(&message)) {
        if (auto seen = bindings.find(bind->token); seen != bindings.end()) {
            send_message(from, msg::Bound{bind->nonce, seen->second});
        } else {
            // Kept until the probe arrives; a repeated `bind` replaces the entry, so the latest
            // nonce is answered.
            pending_binds_.insert_or_assign(bind->token, std::pair{from, bind->nonce});
        }
    } else if (const auto* connect = std::get_if<msg::Connect>(&message)) {
        if (punch_refusal) {
            // A refusal applies even to unknown servers; without one, an unknown server gets no
            // answer.
            send_message(from, msg::Ack{connect->nonce, *punch_refusal, 0});
        } else if (auto server = servers.find(connect->server); server != servers.end()) {
            send_message(from, msg::Path{connect->nonce, path_override.value_or(server->second)});
        }
    } else if (const auto* relay = std::get_if<msg::RelayConnect>(&message)) {
        auto server = servers.find(relay->server);
        auto client = bindings.find(relay->binding);
        // Checked before the server and binding: with a value of 2, two requests get Busy and the
        // third is looked up.
        if (relay_busy_rounds > 0) {
            --relay_busy_rounds;
            send_message(from, msg::Ack{relay->nonce, RegistrationState::Busy, 0});
        } else if (server != servers.end() && client != bindings.end()) {
            Bytes16 token{};
            // Tokens are sixteen equal bytes, 1s for the first session and 2s for the second, so
            // they are predictable in a test.
            token.fill(next_token_++);
            auto upstream = transport::UdpSocket::bind(loopback_v4()).value();
            upstream.set_nonblocking().value();
            relay_sessions_.insert_or_assign(token, RelaySession{std::move(upstream), client->second, server->second});
            // An override changes only the address told to the client; the session still forwards
            // to the real server.
            send_message(from, msg::RelayPath{relay->nonce, path_override.value_or(server->second), token});
        }
    } else if (const auto* ask = std::get_if<msg::RelayCandidates>(&message)) {
        if (answer_catalogue) {
            std::optional<Endpoint> relay;
            // An index past the end leaves relay empty, which goes out as a null endpoint.
            if (ask->index < relays.size()) relay = relays[ask->index];
            send_message(from, msg::RelayCandidate{ask->nonce, ask->index, relay});
        }
    }
}

// The map is updated too, so that later snapshots agree with the change frame. Writing to listings
// directly reaches only later snapshots.
void TestCoordinator::upsert(const Listing& listing) {
    listings.insert_or_assign(listing.key, listing);
    for (Subscriber& s : subscribers_) {
        send_message(s.peer, msg::Directory{s.nonce, s.next_sequence++, {false, false, {listing}, {}}});
    }
}

void TestCoordinator::remove(const std::string& key) {
    listings.erase(key);
    for (Subscriber& s : subscribers_) {
        send_message(s.peer, msg::Directory{s.nonce, s.next_sequence++, {false, false, {}, {key}}});
    }
}

void TestCoordinator::keep_alive() {
    for (Subscriber& s : subscribers_) {
        // Even an empty frame uses up a sequence number.
        send_message(s.peer, msg::Directory{s.nonce, s.next_sequence++, {false, false, {}, {}}});
    }
}

// Leaves next_sequence alone, so a test can send a gap or a repeat and later frames continue the
// normal numbering.
void TestCoordinator::send_frame(std::uint64_t sequence, const DirectoryFrame& frame) {
    for (Subscriber& s : subscribers_) send_message(s.peer, msg::Directory{s.nonce, sequence, frame});
}

// Goes to keyed peers whether or not they subscribed.
void TestCoordinator::send_sealed(std::span<const std::uint8_t> payload) {
    for (const auto& [address, peer] : peers_) send_payload(address, payload);
}

}  // namespace tovek::test
