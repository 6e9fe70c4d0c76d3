/*
 * Plays the server's end of a session over UDP sockets on loopback addresses, driven by repeated
 * calls to step. Each step drains the sockets, where a datagram finds or creates its peer, passes
 * through that peer's ResponderCore and, once decoded, goes through answer and, when a session is
 * served, serve. After that, step releases paced datagrams, runs the transport timers and streams
 * state to admitted peers. Most messages leave through send_to, which seals them per peer and
 * applies faults and pacing. The peers' numbering and logs are shared by these paths, and latest_
 * marks the peer that the untargeted send calls address.
 */
#include "net/loopback/server/loopback_server.hpp"

#include <algorithm>
#include <cstdio>
#include <chrono>

#include "net/session/outgoing.hpp"
#include "platform/crypto/random.hpp"
#include "protocol/codec.hpp"

namespace tovek::test {

using namespace transport;

namespace {

// Seals each datagram of one message for one peer and sends it over the
// server's socket, applying the fault knob part by part.
class PeerSink final : public net::PacketSink {
public:
    using Fault = std::function<DatagramFault(const protocol::GameMessage&, std::size_t)>;
    // Keeps references to the caller's message, fault and held-back slot, so it must not outlive
    // the send_to call that builds it. A null paced queue means datagrams go straight to the
    // socket.
    PeerSink(ResponderCore& core, UdpSocket& socket, const protocol::GameMessage& message, const Fault& fault,
             std::optional<Bytes>& held_back, std::deque<Bytes>* paced)
        : core_(core), socket_(socket), message_(message), fault_(fault), held_back_(held_back), paced_(paced) {}
    // part_ numbers the datagrams of this one message from 0, so a fault can pick out a single
    // part of a split message. An empty fault function leaves every part untouched.
    core::Status<> send_datagram(std::span<const std::uint8_t> bytes, const SocketAddress& to) override {
        const auto fault = fault_ ? fault_(message_, part_++) : DatagramFault::None;
        // Sealing comes before the fault is acted on, so a dropped datagram has still passed
        // through the channel like one lost on the wire, and a duplicate repeats the same sealed
        // bytes instead of being sealed twice.
        const auto sealed = core_.seal(SealedChannel::Data, bytes);
        if (fault == DatagramFault::Drop) return core::ok_unit;
        if (fault == DatagramFault::HoldBack) {
            // The slot holds one datagram, so holding back a second before the first is released
            // replaces it.
            held_back_ = sealed;
            return core::ok_unit;
        }
        out(sealed, to);
        if (fault == DatagramFault::Duplicate) out(sealed, to);
        // The held datagram follows the next one that goes out, which swaps their order: with part
        // 0 held back, the client gets part 1 and then part 0. The slot belongs to the peer, so
        // the next datagram may be from a later message.
        if (held_back_) {
            out(*held_back_, to);
            held_back_.reset();
        }
        return core::ok_unit;
    }

private:
    ResponderCore& core_;
    UdpSocket& socket_;
    const protocol::GameMessage& message_;
    // Queued for a later step when the server paces what it sends.
    void out(const Bytes& sealed, const SocketAddress& to) {
        // Only the sealed bytes are queued; step supplies the destination from the peer's source
        // when it releases them.
        if (paced_ != nullptr) {
            paced_->push_back(sealed);
        } else {
            (void)socket_.send_to(sealed, to);
        }
    }

    const Fault& fault_;
    std::optional<Bytes>& held_back_;
    std::deque<Bytes>* paced_;
    std::size_t part_ = 0;
};

}  // namespace

// Builds the identity from the given seed, or from a random one, and binds the first socket, which
// becomes path 0. The bound address is read back from the socket, so a port chosen by the system
// (port 0) is known.
LoopbackServer::LoopbackServer(std::uint8_t host, std::uint16_t port, std::optional<IdentitySeed> seed) {
    if (seed) {
        seed_ = *seed;
    } else {
        crypto::system_random().fill(seed_).value();
    }
    crypto::Ed25519Seed secret{std::span<const std::uint8_t, 32>(seed_)};
    identity_ = build_noise(secret).value();
    SocketAddress local;
    local.ip = IpAddress::v4(127, 0, 0, host);
    local.port = port;
    auto socket = UdpSocket::bind(local).value();
    // step_path reads until a receive fails, so a blocking socket would hang there once it was
    // empty.
    socket.set_nonblocking().value();
    const auto address = socket.local_address().value();
    sockets_.push_back(Path{std::move(socket), address});
}

// Binds a further socket on 127.0.0.host and returns its actual address. A path's number is its
// position in sockets_, which peers_ keys, Peer::path and closed_paths all rely on, so entries
// must keep their places.
SocketAddress LoopbackServer::add_path(std::uint8_t host) {
    SocketAddress local;
    local.ip = IpAddress::v4(127, 0, 0, host);
    auto socket = UdpSocket::bind(local).value();
    socket.set_nonblocking().value();
    const auto address = socket.local_address().value();
    sockets_.push_back(Path{std::move(socket), address});
    return sockets_.back().address;
}

// Returns how many datagrams were received, including those on closed paths and those that could
// not be read. The time is stored first because the messages handled below use now_ to measure
// pings.
int LoopbackServer::step(os::MonotonicTime now) {
    now_ = now;
    int count = 0;
    std::array<std::uint8_t, 2048> buffer;
    for (std::size_t path = 0; path < sockets_.size(); ++path) {
        count += step_path(path, now, buffer);
    }
    if (paced_bytes_per_step) {
        // Each peer has its own budget per step, and unused budget is not carried over.
        for (auto& [key, peer] : peers_) {
            // What a datagram takes of a Linux receive buffer on loopback,
            // rounded up from measurement: about 830 bytes for a 100-byte
            // datagram, about 2,300 for a full frame part.
            const auto charge = [](const Bytes& b) { return 768 + 2 * b.size(); };
            // With a budget of 5,000, a 1,200-byte datagram is charged 768 + 2,400 = 3,168, so one
            // goes and a second (6,336) waits. The budget must cover the charge of the largest
            // datagram, or the queue stops at it.
            for (std::size_t used = 0; !peer->paced.empty() && used + charge(peer->paced.front()) <= *paced_bytes_per_step;) {
                used += charge(peer->paced.front());
                // On a closed path the datagram is still charged and removed, so it is lost and
                // not sent if the path opens again.
                if (!closed_paths.contains(peer->path)) {
                    (void)sockets_[peer->path].socket.send_to(peer->paced.front(), peer->source);
                }
                peer->paced.pop_front();
            }
        }
    }
    // The transport's own timers (a key refresh's confirmation repeated).
    for (auto& [key, peer] : peers_) {
        // The timers are serviced even while silent or on a closed path; only the sending is
        // skipped. What they produce goes straight to the socket, past the fault knob and the
        // pacing queue.
        for (const auto& timed : peer->core.service(now)) {
            if (!silent && !closed_paths.contains(peer->path)) {
                (void)sockets_[peer->path].socket.send_to(timed, peer->source);
            }
        }
    }
    // Silence stops answers and streams, but the transport's replies in step_path and datagrams
    // already queued for pacing still go out.
    if (silent) {
        if (repeat_while_silent && latest_ != nullptr) {
            send_to(*latest_, *repeat_while_silent);
            ++repeated;
        }
        return count;
    }
    // The description is repeated on every step while serve ignores the transfer requests, so the
    // client knows its session but gets no world data.
    if (served && withhold_world && latest_ != nullptr && latest_->admitted) {
        auto description = served->description;
        description.join_token = latest_->join_token;
        send_to(*latest_, description);
    }
    if (served && match) {
        if (bots) {
            for (const auto& delivery : bots->step(*match)) deliver(delivery);
        }
        // Deliveries come before the streams, so a damage event made here carries the peer's tick
        // from before stream_match advances it.
        for (const auto& delivery : match->step()) deliver(delivery);
        for (auto& [key, peer] : peers_) {
            if (peer->admitted) stream_match(*peer);
        }
    } else if (served && stream_served_state && latest_ != nullptr && latest_->admitted) {
        // Without a match there is one unchanging state to serve, and only the peer heard from
        // last gets it.
        stream_state(*latest_);
    }
    return count;
}

// Sends copies of the served objective and state under this peer's own tick, which is raised
// first, so the first pair carries tick 1. The state acknowledges the last input taken from this
// peer.
void LoopbackServer::stream_state(Peer& peer) {
    ++peer.tick;
    auto objective = served->objective;
    objective.tick = peer.tick;
    send_to(peer, objective);
    auto state = served->state;
    state.tick = peer.tick;
    state.input_ack = peer.last_input;
    send_to(peer, state);
}

namespace {

// The message addressed to one player's session.
protocol::GameMessage addressed(protocol::GameMessage message, std::uint64_t session) {
    // Sets the session on whichever message kinds have such a member and leaves the others as they
    // are, so a new kind needs no change here.
    std::visit(
        [&](auto& m) {
            if constexpr (requires { m.session = session; }) m.session = session;
        },
        message);
    return message;
}

// These periods count a peer's own stream ticks, not the server's steps as a whole: navigation
// goes at 6, 12, 18 and the roster at 1, 31, 61.
constexpr std::uint32_t kNavigationEvery = 6;
constexpr std::uint32_t kRosterEvery = 30;
constexpr std::uint32_t kPingEvery = 60;
constexpr std::uint32_t kTerrainResendEvery = 30;
constexpr std::uint64_t kTerrainResendMost = 64;
// As many events as a client holds back waiting for a missing one.
constexpr std::size_t kEventsKept = 256;

}  // namespace

// Sends one tick of the match to an admitted peer. The match supplies each message, and the
// session, tick and input acknowledgement are stamped here because they belong to the peer. Needs
// both match and served to be set.
void LoopbackServer::stream_match(Peer& peer) {
    ++peer.tick;
    auto objective = match->objective();
    objective.session = peer.session;
    objective.tick = peer.tick;
    send_to(peer, objective);
    auto state = match->state_for(peer.session);
    state.session = peer.session;
    state.tick = peer.tick;
    state.input_ack = peer.last_input;
    send_to(peer, state);
    auto view = match->view_for(peer.session);
    view.session = peer.session;
    view.tick = peer.tick;
    send_to(peer, view);
    const auto social = [&](protocol::SocialBody body) {
        return protocol::Social{peer.session, served->description.social_epoch, std::move(body)};
    };
    if (peer.tick % kNavigationEvery == 0) {
        if (auto navigation = match->navigation_for(peer.session)) {
            navigation->session = peer.session;
            navigation->tick = peer.tick;
            send_to(peer, *navigation);
        }
    }
    // Terrain changes not yet applied go again, a few at a time (well
    // inside any reorder window): those sent while it was loading and could
    // not take them, and any lost on the way.
    if (peer.tick % kTerrainResendEvery == 0) {
        // Sequence n sits at index n - 1, so index applied_changes is the first change not yet
        // applied. With 100 changes and 20 applied, end is min(100, 84) = 84 and sequences 21 to
        // 84 go. The same batch repeats until the client reports progress; a reported count past
        // the end sends nothing.
        const auto end = std::min<std::uint64_t>(peer.changes.size(), peer.applied_changes + kTerrainResendMost);
        for (std::uint64_t i = peer.applied_changes; i < end; ++i) send_to(peer, peer.changes[i]);
    }
    // Testing for remainder 1 sends the roster on a new peer's first tick instead of its
    // thirtieth. The revision is one counter for all peers, so a single peer sees it rise with
    // gaps.
    if (peer.tick % kRosterEvery == 1) send_to(peer, social(match->roster(++roster_revision_)));
    // A ping left unanswered for five periods is sent anew.
    if (peer.tick % kPingEvery == 1 && (!peer.ping || peer.tick - peer.ping->first >= 5 * kPingEvery)) {
        // The tick doubles as the token, and storing a new ping makes a late answer to the old one
        // count for nothing. A ping sent at tick 1 blocks those at 61, 121, 181 and 241, and is
        // replaced at 301.
        peer.ping = std::pair{peer.tick, now_};
        send_to(peer, social(protocol::social::Ping{peer.tick}));
    }
}

// Sends a delivery to the admitted peer whose session it names, or to every admitted peer when to
// is 0. Each gets its own copy, since sequence numbers differ from peer to peer.
void LoopbackServer::deliver(const Delivery& delivery) {
    for (auto& [key, peer] : peers_) {
        if (!peer->admitted || (delivery.to != 0 && delivery.to != peer->session)) continue;
        auto message = addressed(delivery.message, peer->session);
        // A social event takes the player's next number, the session's
        // social epoch and, where it has one, the player's tick.
        if (auto* social = std::get_if<protocol::Social>(&message)) {
            if (auto* event = std::get_if<protocol::social::Event>(&social->body)) {
                social->social_epoch = served->description.social_epoch;
                event->sequence = ++peer->events;
                if (auto* damage = std::get_if<protocol::social::DamageFeedback>(&event->event)) {
                    damage->tick = peer->tick;
                }
                // The oldest event makes room for the 257th, so a resend can reach back at most
                // 256 events. Logging happens before sending, so an event lost to a fault can
                // still be sent again.
                if (peer->event_log.size() == kEventsKept) peer->event_log.pop_front();
                peer->event_log.emplace_back(peer->tick, message);
            }
        }
        // A terrain change takes the player's next number and is kept
        // until the player says it has applied it.
        if (auto* terrain = std::get_if<protocol::TerrainChange>(&message)) {
            // The sequence is always the index plus one, which stream_match and the applied count
            // depend on; removing entries from the list would break both.
            terrain->change.sequence = peer->changes.size() + 1;
            peer->changes.push_back(*terrain);
        }
        send_to(*peer, message);
    }
}

// The zeros are placeholders: to 0 addresses every admitted peer, and deliver fills in session,
// epoch and sequence for each.
void LoopbackServer::send_event(protocol::social::EventKind event) {
    deliver(Delivery{0, protocol::Social{0, 0, protocol::social::Event{0, std::move(event)}}});
}

void LoopbackServer::serve(Peer& peer, const protocol::GameMessage& message) {
    // Bit i of the mask asks for chunk first + i of 1,024 bytes; an unknown hash gets no answer.
    // For a 2,500-byte object with first 1 and mask 7, chunk 1 is full, chunk 2 has the last 452
    // bytes and chunk 3 lies past the end and is skipped.
    const auto chunks_of = [this](const std::array<std::uint8_t, 32>& hash, std::uint32_t first, std::uint32_t mask,
                                  const auto& make) {
        const auto found = served->objects.find(hash);
        if (found == served->objects.end()) return;
        // Only the chunks asked for are copied: a manifest of tens of
        // megabytes is asked for 32 KiB at a time.
        const auto& bytes = found->second;
        const bool corrupt = corrupt_objects.contains(hash);
        for (std::uint32_t i = 0; i < 32; ++i) {
            if ((mask >> i & 1) == 0) continue;
            // Widened before multiplying, because first comes from the client and a large one
            // would wrap in 32 bits: chunk 4,194,304 would land on offset 0.
            const std::uint64_t offset = (std::uint64_t{first} + i) * 1024;
            if (offset >= bytes.size()) continue;
            const auto end = std::min<std::uint64_t>(offset + 1024, bytes.size());
            std::vector<std::uint8_t> chunk(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(end));
            // Changes one byte of the copy and leaves the stored object intact, so the size stays
            // right while the content no longer matches its hash.
            if (corrupt && offset == 0) chunk[0] ^= 0x5a;
            make(first + i, std::move(chunk));
        }
    };
    if (const auto* join = std::get_if<protocol::JoinRequest>(&message)) {
        auto description = served->description;
        if (match) {
            // A repeated join request from an admitted peer must not join the match again; it
            // keeps its session and is only sent the description with the new token.
            if (!peer.admitted) {
                peer.session = new_session(description.session);
                match->join(peer.session, description.body);
                // The world it loads is the one first served: what changed
                // since comes first in its own numbering.
                peer.changes.clear();
                peer.applied_changes = 0;
                for (const auto& change : match->changes_since_served()) {
                    peer.changes.push_back(protocol::TerrainChange{peer.session, served->description.epoch, change});
                    // Renumbered from 1 for this peer, so the changes delivered later continue the
                    // same sequence.
                    peer.changes.back().change.sequence = peer.changes.size();
                }
            }
            description.session = peer.session;
        }
        description.join_token = join->join_token;
        // Kept so that a withheld world's repeated description, and a path that takes over this
        // session, carry the same token.
        peer.join_token = join->join_token;
        send_to(peer, description);
        peer.admitted = true;
    } else if (const auto* request = std::get_if<protocol::ManifestChunkRequest>(&message)) {
        chunks_of(request->manifest_hash, request->first, request->mask,
                  [&](std::uint32_t chunk, std::vector<std::uint8_t> data) {
                      send_to(peer, protocol::ManifestChunk{request->session, request->manifest_hash, chunk,
                                                            std::move(data)});
                  });
    } else if (const auto* request = std::get_if<protocol::WorldTransferRequest>(&message)) {
        if (request->mask == 0 || withhold_world) return;  // keep-alive
        ++transfer_requests_with_parts;
        const auto& d = served->description;
        const auto& hash = request->snapshot ? d.snapshot_hash : d.description_hash;
        chunks_of(hash, request->first, request->mask, [&](std::uint32_t chunk, std::vector<std::uint8_t> data) {
            send_to(peer, protocol::WorldTransferPart{request->session, request->epoch, request->snapshot, chunk,
                                                      std::move(data)});
        });
    } else if (const auto* input = std::get_if<protocol::ClientInput>(&message)) {
        // Each input moves the player once, in order; a late copy is dropped.
        const bool fresh = peer.last_input == 0 || static_cast<std::int32_t>(input->sequence - peer.last_input) > 0;
        // The signed difference keeps the order across wraparound: sequence 2 after 4294967294
        // gives 4 and is taken, while the reverse is negative and dropped. A last_input of 0
        // stands for no input yet.
        if (!fresh) return;
        peer.last_input = input->sequence;
        // The maximum keeps the applied count from going back, which would resend changes the
        // client already has.
        peer.applied_changes = std::max(peer.applied_changes, input->applied_terrain_sequence);
        if (match && peer.admitted) {
            for (const auto& delivery : match->input(peer.session, input->input)) deliver(delivery);
        }
    } else if (std::holds_alternative<protocol::Depart>(message)) {
        if (match && peer.admitted) {
            // The session ends here, so joining again from the same peer gets a new one.
            match->leave(peer.session);
            peer.admitted = false;
        }
    } else if (match && peer.admitted) {
        const auto* social = std::get_if<protocol::Social>(&message);
        const auto* resync = social != nullptr ? std::get_if<protocol::social::Ack>(&social->body) : nullptr;
        // An Ack from the client is treated as a request for what follows its last applied event,
        // answered from the log without involving the match.
        if (resync != nullptr) {
            ++resyncs;
            send_events_after(peer, resync->last_applied);
            return;
        }
        const auto* pong = social != nullptr ? std::get_if<protocol::social::Pong>(&social->body) : nullptr;
        if (pong != nullptr) {
            // Only the answer to the outstanding ping counts. Both times are step times, so the
            // result is no finer than the interval between steps, and the clamp keeps it within 16
            // bits.
            if (peer.ping && peer.ping->first == pong->token) {
                const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(now_ - peer.ping->second);
                match->set_ping(peer.session, static_cast<std::uint16_t>(std::clamp<std::int64_t>(rtt.count(), 0, 9999)));
                peer.ping.reset();
            }
            return;
        }
        for (const auto& delivery : match->answer(peer.session, message)) deliver(delivery);
    }
}

// Reads one socket until nothing is left, creating peers as new connections appear and answering
// each message as it is decoded.
int LoopbackServer::step_path(std::size_t path, os::MonotonicTime now, std::span<std::uint8_t> buffer) {
    auto& socket = sockets_[path].socket;
    int count = 0;
    for (;;) {
        auto got = socket.receive_from(buffer);
        if (!got.ok()) break;
        ++count;
        // The datagram is still read and counted, so a closed path does not leave old traffic to
        // be handled after it opens.
        if (closed_paths.contains(path)) continue;
        const auto datagram = buffer.first(got->size);
        const auto header = read_transport_header(datagram);
        if (!header) continue;
        if (header->type == static_cast<std::uint8_t>(transport::DatagramType::DiscoveryRequest)) {
            // Discovery is answered under the request's own id and creates no peer.
            if (advertisement) {
                Bytes reply(transport::header_size);
                transport::write_header(reply, transport::DatagramType::DiscoveryReply, header->id);
                reply.insert(reply.end(), advertisement->begin(), advertisement->end());
                (void)socket.send_to(reply, got->from);
            }
            continue;
        }
        Peer* found = peer_for(path, got->from, header->id);
        if (found == nullptr) {
            auto& slot = peers_[{path, got->from, header->id}];
            // Peers are held by pointer, so latest_ and the references in use stay valid as the
            // map grows.
            slot = std::make_unique<Peer>(identity_);
            slot->source = got->from;
            slot->path = path;
            found = slot.get();
        }
        Peer& peer = *found;
        // Must run before the data is read, since it is what adds to received_data. That list
        // keeps growing, and taken marks how far this peer's messages have been handled.
        for (const auto& reply : peer.core.handle(datagram, now)) (void)socket.send_to(reply, peer.source);
        const auto& data = peer.core.received_data();
        for (; peer.taken < data.size(); ++peer.taken) {
            // Even an empty payload counts as hearing from the client; adopt_session uses this
            // tick to decide which events to repeat.
            peer.heard_at = peer.tick;
            if (data[peer.taken].empty()) continue;
            latest_ = &peer;
            auto message = protocol::decode_message(data[peer.taken], protocol::DATAGRAM_LIMIT);
            if (!message.ok()) continue;
            // Recorded before answer, so messages that get no reply, as while silent, are kept
            // too.
            received_.push_back(*message);
            answer(peer, *message);
        }
    }
    return count;
}

LoopbackServer::Peer* LoopbackServer::peer_for(std::size_t path, const SocketAddress& source,
                                               const ConnectionId& id) {
    // The exact key is tried first; the scan below is only needed for an id that a peer's core has
    // come to know since it was filed.
    if (const auto filed = peers_.find({path, source, id}); filed != peers_.end()) return filed->second.get();
    // After a key refresh the client's datagrams carry the refresh's id.
    for (auto& [key, peer] : peers_) {
        if (std::get<0>(key) == path && std::get<1>(key) == source && peer->core.knows(id)) return peer.get();
    }
    return nullptr;
}

// Repeats logged events from a tick onwards under their original sequence numbers, so the client
// can drop those it already has.
void LoopbackServer::send_events(Peer& peer, std::uint32_t from_tick) {
    for (const auto& [tick, logged] : peer.event_log) {
        if (tick >= from_tick) send_to(peer, logged);
    }
}

void LoopbackServer::send_events_after(Peer& peer, std::uint32_t last_applied) {
    for (const auto& [tick, logged] : peer.event_log) {
        const auto& event = std::get<protocol::social::Event>(std::get<protocol::Social>(logged).body);
        // Compared as a signed difference, as for inputs, so the order holds when the sequence
        // wraps. After 10, a log of 5 to 14 gives 11 to 14.
        if (static_cast<std::int32_t>(event.sequence - last_applied) > 0) send_to(peer, logged);
    }
}

// serve runs first and the chain below still sees the same message, so a departure leaves the
// match before it is echoed, and a join is answered here only when it is not being served.
void LoopbackServer::answer(Peer& peer, const protocol::GameMessage& message) {
    if (silent) return;
    if (served && join_answer.kind == JoinAnswer::Kind::Serve) serve(peer, message);
    if (std::holds_alternative<protocol::JoinRequest>(message)) {
        const auto& join = std::get<protocol::JoinRequest>(message);
        switch (join_answer.kind) {
        case JoinAnswer::Kind::Silence: break;
        case JoinAnswer::Kind::Refuse: send_to(peer, protocol::JoinRefused{join.join_token, join_answer.reason}); break;
        case JoinAnswer::Kind::Raw: send_sealed(peer, join_answer.raw); break;
        case JoinAnswer::Kind::Serve: break;
        }
    } else if (const auto* request = std::get_if<protocol::StatusRequest>(&message)) {
        if (answer_status) send_to(peer, protocol::StatusReply{request->nonce, status});
    } else if (const auto* query = std::get_if<protocol::RouteQuery>(&message)) {
        if (!answer_route_queries) return;
        const auto count = static_cast<std::uint16_t>(route_hints.size());
        if (count == 0) {
            // A count of 0 with no hint tells the client there are none, so it need not wait for
            // an answer.
            send_to(peer, protocol::RouteHints{query->query, 0, 0, std::nullopt});
            return;
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            const std::uint32_t index = query->first + i;
            if ((query->mask >> i & 1) == 0 || index >= count) continue;
            send_to(peer, protocol::RouteHints{query->query, static_cast<std::uint16_t>(index), count,
                                               route_hints[index]});
        }
    } else if (const auto* probe = std::get_if<protocol::PathProbe>(&message)) {
        if (!answer_probes) return;
        std::optional<std::uint32_t> missed_since;
        // The session moves before the reply is sent, so the streams at the end of this same step
        // already use the new path.
        if (!peer.admitted) missed_since = adopt_session(peer, probe->session);
        send_to(peer, protocol::PathProbeReply{probe->session, probe->probe});
        // After the reply: a client takes nothing else from a path before
        // it has adopted it.
        if (missed_since) send_events(peer, *missed_since);
    } else if (const auto* depart = std::get_if<protocol::Depart>(&message)) {
        if (echo_depart) send_to(peer, *depart);
    }
}

// Gives out ids upwards from first, passing over those the match already holds. With first at 4242
// and 4242 taken, the result is 4243. The counter does not go back, so an id given out here is not
// given out again after its player leaves.
std::uint64_t LoopbackServer::new_session(std::uint64_t first) {
    if (next_session_ < first) next_session_ = first;
    while (match->player(next_session_) != nullptr) ++next_session_;
    return next_session_++;
}

// Moves a session from the peer that holds it to one on another path, and returns the tick from
// which events should be repeated, or nothing if no peer qualifies. With a match the session must
// be the same; without one, the first other admitted peer is taken.
std::optional<std::uint32_t> LoopbackServer::adopt_session(Peer& peer, std::uint64_t session) {
    for (auto& [key, other] : peers_) {
        if (other.get() == &peer || !other->admitted) continue;
        if (match && other->session != session) continue;
        peer.admitted = true;
        peer.join_token = other->join_token;
        peer.session = other->session;
        peer.last_input = other->last_input;
        peer.tick = other->tick;
        peer.changes = other->changes;
        peer.applied_changes = other->applied_changes;
        // Its events go on in the numbering the client follows: restarted
        // at 1 they would all look old to it and be dropped.
        peer.events = other->events;
        peer.event_log = other->event_log;
        peer.ping = other->ping;
        // Only one peer may hold the session, or streams and deliveries would go out on both
        // paths.
        other->admitted = false;
        // What the old path carried since it last heard from the client, and
        // in the second before, may be lost, and a lost event holds every
        // later one back: those go again.
        constexpr std::uint32_t in_flight = 60;
        // Last heard at tick 200 repeats from 140; at tick 45 the subtraction would wrap, so 0
        // repeats the whole log.
        return other->heard_at > in_flight ? other->heard_at - in_flight : 0;
    }
    return std::nullopt;
}

void LoopbackServer::send_to(Peer& peer, const protocol::GameMessage& message) {
    if (closed_paths.contains(peer.path)) return;
    // A new sink for each message restarts the part count, while the held-back slot and the paced
    // queue live on in the peer.
    PeerSink sink(peer.core, sockets_[peer.path].socket, message, fault, peer.held_back,
                  paced_bytes_per_step ? &peer.paced : nullptr);
    std::vector<std::uint8_t> buffer;
    const auto sent = net::send_message(sink, peer.source, message, buffer);
    // Each distinct error text is printed once, so a failure repeated on every tick does not flood
    // the output.
    if (!sent.ok() && send_failures_told_.insert(sent.error().text()).second) {
        std::fprintf(stderr, "loopback server: a message of kind %zu was not sent: %s\n", message.index(),
                     sent.error().text().c_str());
    }
}

std::size_t LoopbackServer::paced_datagrams() const noexcept {
    std::size_t n = 0;
    for (const auto& [key, peer] : peers_) n += peer->paced.size();
    return n;
}

// Sends the payload as one datagram without encoding it as a message, so tests can send bytes that
// do not decode. Faults and pacing do not apply.
void LoopbackServer::send_sealed(Peer& peer, std::span<const std::uint8_t> payload) {
    if (closed_paths.contains(peer.path)) return;
    const auto sealed = peer.core.seal(SealedChannel::Data, payload);
    (void)sockets_[peer.path].socket.send_to(sealed, peer.source);
}

void LoopbackServer::send(const protocol::GameMessage& message) {
    if (latest_ != nullptr) send_to(*latest_, message);
}

void LoopbackServer::send_raw(std::span<const std::uint8_t> payload, std::optional<std::size_t> from_path) {
    if (latest_ == nullptr) return;
    if (!from_path) return send_sealed(*latest_, payload);
    // Sealed with the latest peer's channel but sent from another path's socket, so the client
    // sees its own session arrive from a different address. closed_paths is not consulted here.
    const auto sealed = latest_->core.seal(SealedChannel::Data, payload);
    (void)sockets_[*from_path].socket.send_to(sealed, latest_->source);
}

void LoopbackServer::request_key_refresh(bool confirm, int confirmations_lost) {
    if (latest_ == nullptr) return;
    // Both settings are put in place before the refresh is requested, so they already hold when
    // the client's answer is handled.
    latest_->core.confirm_refresh = confirm;
    latest_->core.confirmations_lost = confirmations_lost;
    (void)sockets_[latest_->path].socket.send_to(latest_->core.request_refresh(), latest_->source);
}

}  // namespace tovek::test
