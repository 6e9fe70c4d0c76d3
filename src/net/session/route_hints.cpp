/*
 * Gathers a numbered list of route hints from one server: each pass of the query sends a request
 * when one is due, reads datagrams for a short time and feeds them to the collector. The collector
 * ties parts to one random nonce, holds them in slots and publishes the list once no slot is
 * empty. Closing is the shared end signal, for success and refusal alike, so the query checks
 * whether the collector is still open after each reply it hands over.
 */
#include "net/session/route_hints.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "net/session/outgoing.hpp"
#include "protocol/codec.hpp"
#include "protocol/message_kind.hpp"
#include "transport/net/udp_socket.hpp"

namespace tovek::net {

namespace {

using namespace std::chrono_literals;

// Where a route-hints reply carries its collection's nonce.
constexpr std::size_t reply_nonce_offset = protocol::HEADER_SIZE;

// Whether bytes the codec refused still carry a sound header naming the
// route-hints kind: a reply to the query, however malformed its payload.
bool names_route_hints(std::span<const std::uint8_t> bytes) noexcept {
    // The length test must stay first, since the magic comparison and the fixed indexes read
    // without bounds checks. The version is compared high byte first, unlike the little-endian
    // payload.
    return bytes.size() >= protocol::HEADER_SIZE &&
           std::equal(protocol::MAGIC.begin(), protocol::MAGIC.end(), bytes.begin()) &&
           bytes[4] == (protocol::PROTOCOL_VERSION >> 8) && bytes[5] == (protocol::PROTOCOL_VERSION & 0xFF) &&
           bytes[6] == static_cast<std::uint8_t>(protocol::MessageKind::RouteHints);
}

// The nonce of a refused route-hints reply, when it is long enough to hold
// one (little-endian, as every integer of the payload).
std::optional<std::uint64_t> reply_nonce(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < reply_nonce_offset + 8) return std::nullopt;
    std::uint64_t nonce = 0;
    // Runs from the last byte to the first, so the first ends up lowest: 02 01 followed by six
    // zero bytes gives 0x0102, or 258.
    for (std::size_t i = 8; i-- > 0;) nonce = nonce << 8 | bytes[reply_nonce_offset + i];
    return nonce;
}

}  // namespace

std::uint64_t route_hint_cost(const protocol::RouteHint& hint) noexcept {
    if (std::holds_alternative<protocol::route::Ipv4>(hint)) return 7;
    if (std::holds_alternative<protocol::route::Ipv6>(hint)) return 19;
    return std::get<protocol::route::Directory>(hint).url.size() + 35;
}

void RouteHintCollector::open(std::uint64_t nonce, os::MonotonicTime now) {
    // An empty vector inside the optional means open with the total still unknown; the first
    // matching part sizes it.
    slots_.emplace();
    opened_at_ = now;
    last_request_.reset();
    nonce_ = nonce;
    cost_ = 0;
    total_.reset();
}

void RouteHintCollector::accept_part(std::uint64_t nonce, std::uint16_t index, std::uint16_t total,
                                     const std::optional<protocol::RouteHint>& hint) {
    if (!slots_ || nonce != nonce_) return;
    if (total > protocol::ROUTE_HINT_COUNT_MAX || (total_ && *total_ != total)) return close();
    // Reached only while no total is known, since a changed total closes above. An empty list is a
    // valid answer, so it replaces the older hints, where a refusal keeps them.
    if (total == 0) {
        hints_.clear();
        return close();
    }
    if (!total_) {
        total_ = total;
        slots_->assign(total, std::nullopt);
    }
    // A repeated part is dropped before its cost is added, so resends cannot push the sum over the
    // limit.
    if (index >= total || (*slots_)[index].has_value()) return;
    if (!hint || !protocol::route_hint_valid(*hint)) return close();
    cost_ += route_hint_cost(*hint);
    // Exactly 4096 still passes: 585 IPv4 hints cost 4095, while 216 IPv6 hints cost 4104 and
    // close the collection.
    if (cost_ > route_hint_cost_limit) return close();
    (*slots_)[index] = *hint;
    // A new part lifts the 500 ms wait, so the next call can ask for the remaining gaps at once.
    last_request_.reset();
    for (const auto& slot : *slots_)
        if (!slot) return;
    hints_.clear();
    for (auto& slot : *slots_) hints_.push_back(std::move(*slot));
    close();
}

void RouteHintCollector::refuse_part(std::optional<std::uint64_t> nonce) noexcept {
    // A reply too short to name a nonce counts against the open collection.
    if (!slots_ || (nonce && *nonce != nonce_)) return;
    close();
}

void RouteHintCollector::refuse_reply(std::span<const std::uint8_t> bytes) noexcept {
    if (names_route_hints(bytes)) refuse_part(reply_nonce(bytes));
}

std::optional<protocol::RouteQuery> RouteHintCollector::next_request(os::MonotonicTime now) {
    if (!slots_) return std::nullopt;
    if (last_request_ && now - *last_request_ < 500ms) return std::nullopt;
    std::size_t first = 0;
    while (first < slots_->size() && (*slots_)[first].has_value()) ++first;
    if (first == slots_->size()) first = 0;
    // Bit i stands for slot first + i. With 40 slots and 0, 1, 2 and 4 filled, first is 3, bit 0
    // asks for slot 3, bit 1 stays clear and bits 2 to 31 ask for slots 5 to 34; slots 35 to 39
    // wait for a later request.
    std::uint32_t mask = 0;
    if (total_) {
        for (std::uint32_t i = 0; i < 32; ++i) {
            const std::size_t slot = first + i;
            if (slot < slots_->size() && !(*slots_)[slot].has_value()) mask |= std::uint32_t{1} << i;
        }
    } else {
        // With no total yet, slot 0 alone is asked for; its part brings the total.
        mask = 1;
    }
    last_request_ = now;
    protocol::RouteQuery query;
    query.query = nonce_;
    query.first = static_cast<std::uint16_t>(first);
    query.mask = mask;
    return query;
}

core::Result<RouteHintQuery> RouteHintQuery::create(transport::TransportSocket connection, const os::Clock& clock,
                                                    crypto::RandomSource& random) {
    const auto peer = connection.peer_address();
    if (!peer) return core::fail(core::other_error("route query needs a client socket"));
    if (!connection.peer_key(*peer) || !connection.peer_second_key(*peer)) {
        return core::fail(core::other_error("route query needs an authenticated server"));
    }
    std::array<std::uint8_t, 8> seed{};
    if (auto filled = random.fill(seed); !filled.ok()) return core::fail(std::move(filled).error());
    std::uint64_t nonce = 0;
    for (int i = 7; i >= 0; --i) nonce = nonce << 8 | seed[static_cast<std::size_t>(i)];
    RouteHintQuery query(std::move(connection), *peer, clock);
    query.started_ = clock.now_monotonic();
    query.collector_.open(nonce, query.started_);
    return query;
}

std::optional<core::Result<std::vector<protocol::RouteHint>>> query_route_hints(RouteHintQuery& query) {
    const auto now = query.clock_->now_monotonic();
    // Checked before the socket is read: at 5 s the query ends even if the last part is already
    // waiting there.
    if (now - query.started_ >= 5s) return core::Result<std::vector<protocol::RouteHint>>(
        core::fail(core::Error(core::ErrorKind::TimedOut, "route hints timed out")));
    if (auto serviced = query.connection_.service(); !serviced.ok()) {
        return core::Result<std::vector<protocol::RouteHint>>(core::fail(std::move(serviced).error()));
    }
    if (auto request = query.collector_.next_request(now)) {
        SocketPacketSink sink(query.connection_);
        if (auto s = send_message(sink, query.peer_, *request, query.send_buffer_); !s.ok()) {
            return core::Result<std::vector<protocol::RouteHint>>(core::fail(std::move(s).error()));
        }
    }
    std::array<std::uint8_t, transport::poll_buffer_size> buffer{};
    const auto pass_start = query.clock_->now_monotonic();
    // Keeps a steady stream of datagrams from holding the caller; what is left unread waits for
    // the next call.
    while (query.clock_->now_monotonic() - pass_start < 1ms) {
        auto event = transport::socket_poll(query.connection_, buffer);
        if (!event.ok()) {
            if (event.error().kind() == core::ErrorKind::WouldBlock) return std::nullopt;
            if (transport::is_message_too_long(event.error())) continue;
            return core::Result<std::vector<protocol::RouteHint>>(core::fail(std::move(event).error()));
        }
        if (event->kind != transport::PollEvent::Kind::Datagram) continue;
        const auto bytes = std::span<const std::uint8_t>(buffer).first(event->len);
        auto message = protocol::decode_message(bytes, protocol::DATAGRAM_LIMIT);
        if (!message.ok()) {
            // The codec refuses a reply the collector would also refuse (a
            // total over 585, a hint that fails its check): waiting for the
            // timeout would not make it any better.
            query.collector_.refuse_reply(bytes);
            if (!query.collector_.is_open()) return core::Result<std::vector<protocol::RouteHint>>(query.collector_.take_hints());
            continue;
        }
        const auto* part = std::get_if<protocol::RouteHints>(&*message);
        if (part == nullptr) continue;
        query.collector_.accept_part(part->query, part->index, part->count, part->hint);
        // Closed means finished or refused: an empty list can come from a total of zero or from a
        // bad part, and both are returned as a value, not an error.
        if (!query.collector_.is_open()) return core::Result<std::vector<protocol::RouteHint>>(query.collector_.take_hints());
    }
    return std::nullopt;
}

std::vector<protocol::RouteHint> RouteHintCollector::take_hints() noexcept { return std::move(hints_); }

// Drops the slots alone; hints, nonce and cost stay readable.
void RouteHintCollector::close() noexcept { slots_.reset(); }

// Keeps a pointer to the clock, so the clock must outlive the query.
RouteHintQuery::RouteHintQuery(transport::TransportSocket connection, transport::SocketAddress peer,
                               const os::Clock& clock)
    : connection_(std::move(connection)), peer_(peer), clock_(&clock) {}

}  // namespace tovek::net
