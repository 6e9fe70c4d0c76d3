/*
 * Drives a leave as a small state machine that the caller polls: depart_session checks the
 * transport, sends Depart when one is due, then reads for the matching echo. Every ending goes
 * through finish_departure, which stores the outcome, and the check at the top of depart_session
 * then keeps later calls from touching the connection or logging again. The clock and the line
 * sink are held by pointer, so both must outlive the Departure.
 */
#include "net/session/departure.hpp"

#include <array>
#include <string>
#include <vector>

#include "net/session/outgoing.hpp"
#include "protocol/codec.hpp"
#include "transport/net/udp_socket.hpp"

namespace tovek::net {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds departure_window = 1s;
constexpr std::chrono::nanoseconds resend_interval = 100ms;
constexpr int max_polls_per_pass = 256;

}  // namespace

std::string_view departure_outcome_name(DepartureOutcome outcome) noexcept {
    switch (outcome) {
    case DepartureOutcome::Acknowledged: return "Acknowledged";
    case DepartureOutcome::Expired: return "Expired";
    case DepartureOutcome::TransportLost: return "TransportLost";
    }
    return "TransportLost";
}

Departure::Departure(transport::TransportSocket connection, std::uint64_t session, os::MonotonicTime started,
                     const os::Clock& clock, LineSink& lines)
    : connection_(std::move(connection)),
      started_(started),
      next_send_(started),
      session_(session),
      clock_(&clock),
      lines_(&lines) {}

DepartureOutcome Departure::finish_departure(DepartureOutcome outcome, os::MonotonicTime now) {
    outcome_ = outcome;
    // A `now` before the start counts as zero, since the unsigned cast below would turn a negative
    // span into a huge number. The division truncates: 1,999,999 ns is logged as 1.
    const auto elapsed = now > started_ ? now - started_ : std::chrono::nanoseconds{0};
    const auto elapsed_ms = static_cast<std::uint64_t>(elapsed.count()) / 1'000'000;
    lines_->write_line("departure session=" + std::to_string(session_) +
                       " outcome=" + std::string(departure_outcome_name(outcome)) +
                       " attempts=" + std::to_string(attempts_) + " elapsed_ms=" + std::to_string(elapsed_ms));
    return outcome;
}

std::optional<DepartureOutcome> depart_session(Departure& d, os::MonotonicTime now) {
    if (d.outcome_) return d.outcome_;
    if (!d.connection_.service().ok()) return d.finish_departure(DepartureOutcome::TransportLost, now);
    if (d.connection_.failure_text()) return d.finish_departure(DepartureOutcome::TransportLost, now);

    // Exactly one second after the start is already outside the window. Sending stops then, but
    // the receive pass below still runs, so an echo already waiting can end the departure as
    // Acknowledged instead of Expired.
    const bool within = now < d.started_ || now - d.started_ < departure_window;
    if (within && now >= d.next_send_) {
        const auto peer = d.connection_.peer_address();
        if (!peer) return d.finish_departure(DepartureOutcome::TransportLost, now);
        ++d.attempts_;
        // Counted from this call, not from the missed due time: after a send at 0 ms, a call at
        // 250 ms sends once and the next is due at 350 ms, without a burst to catch up.
        d.next_send_ = now + resend_interval;
        std::vector<std::uint8_t> scratch;
        scratch.reserve(32);
        SocketPacketSink sink(d.connection_);
        if (!send_message(sink, *peer, protocol::Depart{d.session_}, scratch).ok()) {
            return d.finish_departure(DepartureOutcome::TransportLost, now);
        }
    }

    // The pass reads the clock afresh because `now` stays fixed during the call and could not end
    // it.
    const auto pass_start = d.clock_->now_monotonic();
    const auto pass_length = transport::TransportSocket::poll_interval();
    std::array<std::uint8_t, transport::poll_buffer_size> buffer{};
    for (int i = 0; i < max_polls_per_pass && d.clock_->now_monotonic() - pass_start < pass_length; ++i) {
        auto event = transport::socket_poll(d.connection_, buffer);
        if (!event.ok()) {
            const auto kind = event.error().kind();
            // These errors end only this pass; inside the window the departure stays pending and a
            // later call sends again.
            if (kind == core::ErrorKind::WouldBlock || kind == core::ErrorKind::ConnectionRefused ||
                kind == core::ErrorKind::ConnectionReset) {
                break;
            }
            if (transport::is_message_too_long(event.error())) continue;
            return d.finish_departure(DepartureOutcome::TransportLost, now);
        }
        if (event->kind != transport::PollEvent::Kind::Datagram || event->len == 0) continue;
        const auto message = protocol::decode_message(std::span(buffer).first(event->len), protocol::DATAGRAM_LIMIT);
        if (!message.ok()) continue;
        if (const auto* depart = std::get_if<protocol::Depart>(&*message); depart && depart->session == d.session_) {
            return d.finish_departure(DepartureOutcome::Acknowledged, now);
        }
    }
    if (within) return std::nullopt;
    return d.finish_departure(DepartureOutcome::Expired, now);
}

}  // namespace tovek::net
