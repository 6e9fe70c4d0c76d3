// The network pump: the session clock, a departure in progress, replacement
// paths, the periodic status and route-hint queries, the transport's
// service and one bounded receive pass, then the join announcement, the
// water report and the social resync.

#include <array>

#include "core/assert.hpp"
#include "net/session/client_session.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"
#include "protocol/codec.hpp"
#include "protocol/water_payload.hpp"
#include "transport/address_text.hpp"
#include "transport/net/udp_socket.hpp"

namespace tovek::net {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds status_interval = 5s;
constexpr std::chrono::nanoseconds route_query_interval = 30s;
constexpr std::chrono::nanoseconds route_collection_life = 5s;
constexpr std::chrono::nanoseconds probe_interval = 200ms;
constexpr std::chrono::nanoseconds candidate_trial = 3s;
// Caps the polls in one pass over a candidate socket, next to the time limit.
constexpr int candidate_polls = 256;
// How long social events may wait behind a missing one before the resync
// asks for it again: a few round trips (the least of the recent ones, which
// a stall of this client cannot stretch), and never less than
// `social_gap_wait_least`.
constexpr int social_gap_wait_round_trips = 4;

// Separates failures the session rides out from those that end it or return an error: once
// admitted and loading or playing, a link failure just sets link_failed.
bool admitted_and_loading(const SessionRecord& r) { return r.session && loading_or_playing(r.state); }

// Whole seconds between two instants, 0 when b is earlier.
bool at_least(os::MonotonicTime from, os::MonotonicTime to, std::chrono::nanoseconds span) {
    // Inclusive, so a candidate opened exactly 3 seconds ago has used up its trial. A reversed
    // pair of instants gives false.
    return to >= from && to - from >= span;
}

}  // namespace

// Path step of the pump: probe a candidate or the current path, adopt a
// candidate whose probe is answered.
static void step_path_check(ClientSession& session) {
    auto& r = session.record();
    // The check is taken out of the record and put back on the last line. Every early return
    // therefore ends it, whether the session is gone or the candidate was adopted.
    auto check = std::move(*r.path_check);
    r.path_check.reset();
    if (!r.session) return;
    if (check.candidate) {
        auto& candidate = *check.candidate;
        bool failed = !candidate.service().ok() || candidate.failure_text().has_value();
        if (!failed) {
            std::array<std::uint8_t, transport::poll_buffer_size> buffer{};
            const auto pass_start = r.env.clock->now_monotonic();
            for (int i = 0; i < candidate_polls &&
                            r.env.clock->now_monotonic() - pass_start < transport::TransportSocket::poll_interval();
                 ++i) {
                auto event = transport::socket_poll(candidate, buffer);
                if (!event.ok()) {
                    if (event.error().kind() == core::ErrorKind::WouldBlock) break;
                    if (transport::is_message_too_long(event.error())) continue;
                    failed = true;
                    break;
                }
                if (event->kind != transport::PollEvent::Kind::Datagram) continue;
                auto message = protocol::decode_message(std::span(buffer).first(event->len), protocol::DATAGRAM_LIMIT);
                if (!message.ok()) continue;
                const auto* reply = std::get_if<protocol::PathProbeReply>(&*message);
                // The reply must name both this session and this probe, so a late answer to an
                // earlier probe cannot move the connection.
                if (reply == nullptr || reply->session != *r.session || reply->probe != check.probe) continue;
                // Adopt the candidate.
                const auto peer = candidate.peer_address();
                TOVEK_ASSERT(peer.has_value(), "checked peer");
                r.destination = *peer;
                r.connection.reset();
                r.connection.emplace(std::move(candidate));
                // Restarts the silence watchdog, so time lost on the old path does not count
                // against the new one.
                r.last_received = r.clock_now;
                r.link_failed = false;
                // Round trips measured on the old path say nothing about the new one. They are
                // dropped, and the status timer is made due at once so that measuring can resume
                // in this same pump.
                r.status_request.reset();
                r.round_trip.reset();
                r.recent_round_trips.clear();
                r.next_status_at = r.clock_now;
                r.env.lines->write_line("session path changed: " + transport::format_socket_address(*peer));
                return;
            }
        }
        if (failed || at_least(check.opened_at, r.clock_now, candidate_trial)) {
            // Giving up the candidate does not end the check. Probing turns to the current
            // connection, under the path generation as its number, and starts without waiting out
            // the interval.
            check.candidate.reset();
            check.probe = r.path_generation;
            check.next_probe_at = r.clock_now;
        }
    }
    if (r.clock_now >= check.next_probe_at) {
        check.next_probe_at = r.clock_now + probe_interval;
        transport::TransportSocket* socket = check.candidate ? &*check.candidate : r.connection ? &*r.connection : nullptr;
        if (socket != nullptr) {
            const auto peer = socket->peer_address();
            TOVEK_ASSERT(peer.has_value(), "client peer");
            SocketPacketSink sink(*socket);
            (void)send_message(sink, *peer, protocol::PathProbe{*r.session, check.probe}, r.packet_buffer);
        }
    }
    r.path_check.emplace(std::move(check));
}

core::Status<> ClientSession::connect_session(os::MonotonicTime now) {
    auto& r = *r_;
    if (r.replay_playing) return replay_pump();  // recorded packets instead of the transport

    // Clock.
    const auto gap = now > r.clock_now ? now - r.clock_now : std::chrono::nanoseconds{0};
    r.max_poll_gap = std::max(r.max_poll_gap, gap);
    r.clock_now = std::max(r.clock_now, now);

    // Departure.
    if (r.departure && depart_session(*r.departure, r.clock_now)) r.departure.reset();

    if (!live_phase(r.state)) return core::ok_unit;

    // Path check.
    if (r.path_check) step_path_check(*this);

    // Status request.
    if (loading_or_playing(r.state) && r.clock_now >= r.next_status_at) {
        r.next_status_at = r.clock_now + status_interval;
        const std::uint64_t nonce = r.tick + r.client_nonce;
        // Overwrites any unanswered request, so just the newest nonce and its send time are
        // remembered.
        r.status_request = StatusRequestInFlight{nonce, r.clock_now};
        if (r.connection) TOVEK_TRY_STATUS(send_to_server(protocol::StatusRequest{nonce}));
    }

    // Route hints.
    if (loading_or_playing(r.state)) {
        if (r.route_hints.is_open() && at_least(r.route_hints.opened_at(), r.clock_now, route_collection_life)) {
            r.route_hints.close();
        }
        // An unset time means no query was made yet, so the first opens at once and later ones
        // follow every 30 seconds. A collection closes after 5, well before the next opens.
        if (!r.next_route_query_at || r.clock_now >= *r.next_route_query_at) {
            r.next_route_query_at = r.clock_now + route_query_interval;
            r.route_hints.open(r.tick + r.client_nonce, r.clock_now);
        }
        if (auto request = r.route_hints.next_request(r.clock_now)) TOVEK_TRY_STATUS(send_to_server(*request));
    }

    // Service.
    TOVEK_ASSERT(r.connection.has_value(), "connected socket");
    TOVEK_TRY_STATUS(absorb_link_failure(r.connection->service()));

    // Receive pass.
    std::array<std::uint8_t, transport::poll_buffer_size> buffer{};
    const auto pass_start = r.env.clock->now_monotonic();
    const auto pass_length = transport::TransportSocket::poll_interval();
    // Three things bound the pass: the packet budget, the poll interval, and the connection
    // itself, which is tested each turn because handling a message may drop it.
    for (std::uint64_t polls = 0; polls < r.receive_budget && r.connection; ++polls) {
        if (r.env.clock->now_monotonic() - pass_start >= pass_length) break;
        auto event = transport::socket_poll(*r.connection, buffer);
        if (!event.ok()) {
            const auto kind = event.error().kind();
            if (transport::is_message_too_long(event.error())) continue;
            // This test must come before the next one: for an admitted session a link failure has
            // to be noted, while during connecting a refusal or reset merely ends the pass.
            if (admitted_and_loading(r) && is_link_failure(kind)) {
                r.link_failed = true;
                break;
            }
            if (kind == core::ErrorKind::ConnectionRefused || kind == core::ErrorKind::ConnectionReset ||
                kind == core::ErrorKind::WouldBlock) {
                break;
            }
            return core::fail(std::move(event).error());
        }
        if (event->kind != transport::PollEvent::Kind::Datagram) continue;
        const auto bytes = std::span<const std::uint8_t>(buffer).first(event->len);
        auto message = protocol::decode_message(bytes, protocol::DATAGRAM_LIMIT);
        if (!message.ok()) {
            if (protocol::ends_session(message.error())) {
                disconnect_with_message(std::string(protocol::incompatible_version_text));
                break;
            }
            // A route-hints reply the codec refused is a bad part of the
            // collection it names: waiting out the collection's life would
            // not make it any better.
            r.route_hints.refuse_reply(bytes);
            continue;
        }
        r.link_failed = false;
        // Readiness and kind are taken before handling, which can change the first and consumes
        // the message. The recording thus stores the state the packet met on arrival.
        const std::uint8_t readiness = replay_readiness(r);
        const auto kind = protocol::kind_of(*message);
        TOVEK_TRY_STATUS(handle_server_message(std::move(*message)));
        // The raw bytes are still intact here, since the buffer is not refilled until the next
        // poll. Route hints and status replies stay out of the recording.
        if (kind != protocol::MessageKind::RouteHints && kind != protocol::MessageKind::StatusReply && r.recorder &&
            !r.recorder->stopped()) {
            r.recorder->record_packet(bytes, readiness, r.clock_now);
        }
    }
    if (!r.connection) return core::ok_unit;

    // Transport failure.
    bool failed_link = false;
    if (auto failure = r.connection->failure()) {
        if (admitted_and_loading(r) && is_link_failure(failure->kind())) {
            r.link_failed = true;
            failed_link = true;
        } else {
            disconnect_with_message(failure->text());
            return core::ok_unit;
        }
    }

    // Join announcement.
    if (!failed_link && !r.join_announced && r.connection->is_established()) {
        r.join_announced = true;
        TOVEK_TRY_STATUS(send_to_server(protocol::JoinRequest{r.client_nonce, r.loading_allowance[0],
                                                              r.loading_allowance[1], world_footprint(r)}));
    }

    // Water report.
    if (auto report = std::exchange(r.water_report, std::nullopt); report && r.session) {
        TOVEK_ASSERT(r.world.has_value(), "water world");
        // The largest water snapshot the world's extent allows.
        const auto extent = r.world->extents();
        const std::uint64_t estimate =
            protocol::max_water_payload_len(protocol::WorldExtent{extent[0], extent[1], extent[2]});
        std::uint64_t hint = estimate;
        if (r.water_cost) {
            // The cost estimate is in seconds per unit. Taking at least 1 ns keeps the division
            // below finite.
            const double ns = std::max(1.0, r.water_cost->estimate * 1e9);
            const double interval = static_cast<double>(pass_length.count());
            // The budget is how many units fit in one pass. At 2,000 ns each, a pass of 5,000,000
            // ns gives 2,500. It is capped at the largest snapshot and never falls below 1, so a
            // slow client still makes progress.
            hint = interval < ns ? 1 : std::min<std::uint64_t>(estimate, static_cast<std::uint64_t>(interval / ns));
        }
        protocol::WaterAck ack;
        ack.session = *r.session;
        ack.epoch = r.transfer;
        const auto last = r.last_water_update.value_or(LastWaterUpdate{});
        ack.update = last.generation;
        ack.received = last.parts;
        ack.budget = static_cast<std::uint32_t>(hint);
        ack.complete = report->current;
        TOVEK_TRY_STATUS(send_to_server(ack));
    }

    // Social resync, also when events have waited too long behind a
    // missing one.
    if (r.session) {
        // A least round trip of 80 ms gives 320 ms, unless the fixed minimum is longer. Without
        // measurements, as just after a path change, the minimum alone applies.
        const auto wait = std::max(social_gap_wait_least,
                                   social_gap_wait_round_trips *
                                       r.recent_round_trips.least().value_or(std::chrono::nanoseconds{0}));
        r.social.watch_gap(r.clock_now, wait);
    }
    return request_social_resync();
}

core::Status<> ClientSession::request_social_resync() {
    auto& r = *r_;
    if (!r.social.resync) return core::ok_unit;
    // Cleared before the session test and the send, so a request made without a session is
    // dropped, and a failed send is not repeated from here.
    r.social.resync = false;
    if (!r.session) return core::ok_unit;
    protocol::Social resync;
    resync.session = *r.session;
    resync.social_epoch = r.epoch;
    // Acknowledges the event before event_sequence: with 8 there, the message names 7.
    resync.body = protocol::social::Ack{r.social.event_sequence - 1};
    return send_to_server(resync);
}

}  // namespace tovek::net
