/*
 * Runs one status exchange as a state machine that the caller drives by polling. Creation checks
 * the connection's peer and picks a random starting number. Each later call services the
 * connection, sends a request if one is due, then reads datagrams for a bounded time. The sending
 * side appends every request to sent_, and the receiving side looks replies up there to accept and
 * time them. Both outcomes, report and error, pass through finish, which closes the query for
 * good.
 */
#include "net/session/status_query.hpp"

#include <algorithm>

#include "net/session/outgoing.hpp"
#include "net/session/peer_match.hpp"
#include "protocol/codec.hpp"
#include "transport/errors.hpp"
#include "transport/net/udp_socket.hpp"

namespace tovek::net {

namespace {

using namespace std::chrono_literals;

// A version mismatch gets its own error kind, so a caller can tell an incompatible server from
// malformed bytes without parsing the text.
core::Error undecodable_status(protocol::DecodeError error) {
    std::string text = "invalid server status: " + std::string(protocol::decode_error_name(error));
    const auto kind = error == protocol::DecodeError::Version ? core::ErrorKind::Unsupported
                                                              : core::ErrorKind::InvalidData;
    return core::Error(kind, std::move(text));
}

}  // namespace

// The length test drops an empty datagram here, before the decoder, where a failure would end the
// whole query.
bool answers_from_target(const transport::PollEvent& event, const transport::SocketAddress& target) noexcept {
    return event.kind == transport::PollEvent::Kind::Datagram && event.len != 0 && event.source == target;
}

StatusQuery::StatusQuery(transport::TransportSocket connection, const transport::SocketAddress& target,
                         os::MonotonicTime started, std::uint64_t counter, const os::Clock& clock)
    : connection_(std::move(connection)), started_(started), target_(target), counter_(counter), clock_(&clock) {}

core::Result<StatusQuery> StatusQuery::create(const transport::SocketAddress& target,
                                              transport::TransportSocket connection, os::MonotonicTime now,
                                              const os::Clock& clock, crypto::RandomSource& random) {
    const auto peer = connection.peer_address();
    // The connection's own form of the address is what gets stored, because answers_from_target
    // later compares sources with plain equality.
    if (!peer || !same_destination(*peer, target)) return core::fail(core::invalid_input(""));
    std::array<std::uint8_t, 8> seed{};
    if (auto filled = random.fill(seed); !filled.ok()) return core::fail(std::move(filled).error());
    std::uint64_t counter = 0;
    // Little-endian: the last seed byte ends up highest, so 01 00 00 00 00 00 00 00 gives 1.
    for (int i = 7; i >= 0; --i) counter = counter << 8 | seed[static_cast<std::size_t>(i)];
    // Answers come from the connection's peer, which is the target.
    return StatusQuery(std::move(connection), *peer, now, counter, clock);
}

std::optional<core::Result<StatusReport>> StatusQuery::finish(core::Result<StatusReport> result) {
    done_ = true;
    return result;
}

std::optional<core::Result<StatusReport>> StatusQuery::query_server_status(os::MonotonicTime now) {
    if (done_) return std::nullopt;
    // Exactly 5 s already counts as expired, and the test comes before any receiving, so an answer
    // still waiting then is not read. A time before the start does not expire the query.
    if (now >= started_ && now - started_ >= 5s) {
        return finish(core::fail(core::Error(core::ErrorKind::TimedOut, "server status timed out")));
    }
    if (auto serviced = connection_.service(); !serviced.ok()) return finish(core::fail(std::move(serviced).error()));
    if (auto failure = connection_.failure()) return finish(core::fail(std::move(*failure)));
    if (auto sent = send_when_due(now); !sent.ok()) return finish(core::fail(std::move(sent).error()));
    std::array<std::uint8_t, transport::poll_buffer_size> buffer{};
    // The pass is bounded by a fresh clock reading, since now stays fixed for the whole call and
    // would never end the loop.
    const auto pass_start = clock_->now_monotonic();
    while (clock_->now_monotonic() - pass_start < 1ms) {
        auto event = transport::socket_poll(connection_, buffer);
        if (!event.ok()) {
            if (event.error().kind() == core::ErrorKind::WouldBlock) break;
            // An oversized datagram costs only itself; other receive errors end the query.
            if (transport::is_message_too_long(event.error())) continue;
            return finish(core::fail(std::move(event).error()));
        }
        if (!answers_from_target(*event, target_)) continue;
        auto message = protocol::decode_message(std::span(buffer).first(event->len), protocol::DATAGRAM_LIMIT);
        // Undecodable bytes from the target are final, while a well-formed message of another type
        // is merely skipped below.
        if (!message.ok()) return finish(core::fail(undecodable_status(message.error())));
        const auto* reply = std::get_if<protocol::StatusReply>(&*message);
        if (reply == nullptr) continue;
        // A late answer to an earlier request still counts and is timed from that request: sent at
        // 0 and 500 ms, a reply to the first at 620 ms gives 620, not 120.
        const auto entry =
            std::find_if(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.number == reply->nonce; });
        if (entry == sent_.end()) continue;
        const auto identity = connection_.peer_key(target_);
        const auto process = connection_.peer_second_key(target_);
        // A report needs both keys; without them the reply is passed over and the query goes on.
        if (!identity || !process) continue;
        StatusReport report;
        report.status = reply->status;
        report.round_trip = now > entry->at ? now - entry->at : std::chrono::nanoseconds{0};
        report.target = target_;
        report.identity_key = *identity;
        report.process_key = *process;
        return finish(std::move(report));
    }
    // The handshake may complete while this call receives; the first request
    // then goes out at once instead of waiting a whole poll.
    if (auto sent = send_when_due(now); !sent.ok()) return finish(core::fail(std::move(sent).error()));
    return std::nullopt;
}

core::Status<> StatusQuery::send_when_due(os::MonotonicTime now) {
    // The first request is due as soon as the connection is established. The second call in one
    // poll passes the same time, so it sends nothing if the first call did.
    if (!connection_.is_established() || (!sent_.empty() && now - sent_.back().at < 500ms)) return core::ok_unit;
    ++counter_;
    SocketPacketSink sink(connection_);
    TOVEK_TRY_STATUS(send_message(sink, target_, protocol::StatusRequest{counter_}, send_buffer_));
    // Recorded only after a successful send, so sent_ holds no number that failed to go out.
    sent_.push_back({counter_, now});
    return core::ok_unit;
}

}  // namespace tovek::net
