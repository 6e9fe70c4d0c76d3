/*
 * Carries one coordinator conversation through three phases, each marked by an optional member:
 * reply_ is set while the address is looked up, dialer_ while servers are dialled, transport_ once
 * connected. create() checks its input and prepares the lookup but sends nothing; progress comes
 * from poll_coordinator_connection, which falls through from a finished phase into the next within
 * one call. send() needs transport_ and peer_address_, which the poll fills in together. The owner
 * must therefore keep polling, both to connect and to receive.
 */
#include "coordinator/connection.hpp"

#include <algorithm>
#include <array>

#include "coordinator/endpoints.hpp"
#include "coordinator/wire.hpp"
#include "transport/address_text.hpp"
#include "transport/net/udp_socket.hpp"

namespace tovek::coordinator {

namespace {

using namespace std::chrono_literals;

constexpr auto kLookupTimeout = 5s;
constexpr auto kConnectTimeout = 5s;
// Spent per poll, so a steady stream of ignored datagrams cannot hold the caller's thread.
constexpr auto kDrainBudget = 250us;

bool family_allowed(AddressFamilyFilter filter, const transport::SocketAddress& a) {
    switch (filter) {
    case AddressFamilyFilter::Any: return true;
    case AddressFamilyFilter::V4Only: return a.ip.family == transport::IpAddress::Family::V4;
    case AddressFamilyFilter::V6Only: return a.ip.family == transport::IpAddress::Family::V6;
    }
    // Reached only by a value outside the enumerators, which then filters nothing.
    return true;
}

}  // namespace

core::Result<CoordinatorConnection> CoordinatorConnection::create(Endpoint endpoint,
                                                                  std::shared_ptr<const transport::LocalIdentity> identity,
                                                                  const os::Clock& clock, crypto::RandomSource& random,
                                                                  CoordinatorResolver& resolver) {
    TOVEK_TRY_STATUS(check_coordinator_key(endpoint));
    TOVEK_TRY(std::string normalised, normalised_coordinator_address(endpoint));
    CoordinatorConnection c;
    // One lookup gives one answer, so a capacity of one is enough.
    auto channel = assets::make_bounded_queue<ResolvedAddresses>(1);
    if (auto literal = transport::parse_socket_address(normalised)) {
        c.resolved_ = std::vector<transport::SocketAddress>{*literal};
    } else {
        c.request_ = LookupRequest{std::move(channel.first), std::move(normalised)};
    }
    // Set for a literal address too, although no request holds the sending half: reply_ is what
    // makes the first poll enter the resolution block, where resolved_ is used before the queue is
    // looked at.
    c.reply_.emplace(std::move(channel.second));
    // The 5 s for the lookup run from here, not from the first poll.
    c.lookup_started_ = clock.now_monotonic();
    c.endpoint_ = std::move(endpoint);
    c.identity_ = std::move(identity);
    // Only pointers are kept, so the clock, random source and resolver must outlive the
    // connection.
    c.clock_ = &clock;
    c.random_ = &random;
    c.resolver_ = &resolver;
    return c;
}

std::optional<transport::TransportSocket> CoordinatorConnection::take_transport() {
    std::optional<transport::TransportSocket> out = std::move(transport_);
    // A moved-from optional still holds a value; without the reset connected() would stay true.
    transport_.reset();
    return out;
}

core::Status<> CoordinatorConnection::send(const Message& message) {
    if (!transport_ || !peer_address_) return core::ok_unit;
    TOVEK_TRY(std::vector<std::uint8_t> datagram, encode_coordinator_datagram(message));
    TOVEK_TRY_STATUS(transport::socket_send(*transport_, datagram, *peer_address_));
    return core::ok_unit;
}

core::Result<std::optional<Message>> poll_coordinator_connection(CoordinatorConnection& c) {
    using Nothing = std::optional<Message>;
    if (c.reply_) {
        std::vector<transport::SocketAddress> addresses;
        if (c.resolved_) {
            addresses = std::move(*c.resolved_);
            c.resolved_.reset();
        } else {
            // Checked before the reply is read: a late answer is never used.
            if (c.clock_->now_monotonic() - c.lookup_started_ >= kLookupTimeout) {
                return core::fail(core::Error(core::ErrorKind::TimedOut, "coordinator hostname lookup timed out"));
            }
            // Any outcome but Queued keeps the request, and the next poll offers it again.
            if (c.request_) {
                TOVEK_TRY(CoordinatorResolver::Offer offer, c.resolver_->offer(*c.request_));
                if (offer == CoordinatorResolver::Offer::Queued) c.request_.reset();
            }
            std::optional<ResolvedAddresses> reply;
            switch (c.reply_->try_receive(reply)) {
            case assets::ReceiveState::Empty: return Nothing{};
            case assets::ReceiveState::Closed:
                return core::fail(core::other_error("coordinator resolver stopped"));
            case assets::ReceiveState::Value: break;
            }
            if (!reply->ok()) return core::fail(std::move(*reply).error());
            addresses = std::move(**reply);
        }
        std::vector<transport::SocketAddress> kept;
        // The filters are read here and not in create(), so the owner can still set family and
        // allow_private on the returned connection.
        for (const auto& a : addresses) {
            if (!family_allowed(c.family, a)) continue;
            if (!c.allow_private && transport::is_local_address(a.ip)) continue;
            kept.push_back(a);
        }
        const auto expected = transport::IdentityKey::from_hex(c.endpoint_.key);
        TOVEK_TRY(transport::DialState dial,
                  transport::start_dial(std::move(kept), c.identity_, expected, *c.clock_, *c.random_));
        c.dialer_.emplace(std::move(dial));
        // Clearing reply_ ends the lookup phase, so later polls skip this block. Dialling gets its
        // own 5 s: a lookup answered after 4 s leaves until second 9.
        c.reply_.reset();
        c.request_.reset();
        c.connect_deadline_ = c.clock_->now_monotonic() + kConnectTimeout;
    }
    if (!c.transport_) {
        if (c.clock_->now_monotonic() >= c.connect_deadline_) {
            return core::fail(core::Error(core::ErrorKind::TimedOut, "coordinator connection timed out"));
        }
        transport::DialOutcome outcome = transport::dial_server(*c.dialer_);
        if (auto* error = std::get_if<core::Error>(&outcome)) return core::fail(std::move(*error));
        if (std::holds_alternative<transport::DialPending>(outcome)) return Nothing{};
        auto& dialled = std::get<transport::Dialled>(outcome);
        c.peer_address_ = dialled.address;
        c.transport_.emplace(std::move(dialled.socket));
        c.dialer_.reset();
    }
    TOVEK_TRY_STATUS(c.transport_->service());
    if (auto failure = c.transport_->failure()) return core::fail(std::move(*failure));
    // The spare byte lets an overlong datagram show a length above kMaxDatagramBytes instead of
    // passing for one of exactly that size.
    std::array<std::uint8_t, kMaxDatagramBytes + 1> buffer{};
    const os::MonotonicTime start = c.clock_->now_monotonic();
    for (;;) {
        // Checked before each receive, so skipped datagrams use up the budget as well.
        if (c.clock_->now_monotonic() - start >= kDrainBudget) return Nothing{};
        auto event = transport::socket_poll(*c.transport_, buffer);
        if (!event.ok()) {
            if (transport::is_would_block(event.error())) return Nothing{};
            if (transport::is_message_too_long(event.error())) continue;
            return core::fail(std::move(event).error());
        }
        if (event->kind != transport::PollEvent::Kind::Datagram || event->len == 0) continue;
        // Datagrams from other sources are dropped without ending the connection; a decoding error
        // below does end it.
        if (event->source != *c.peer_address_) continue;
        TOVEK_TRY(Message message,
                  decode_coordinator_datagram(std::span<const std::uint8_t>(buffer.data(), event->len), &c.judged_keys_));
        // Returns at the first message; later ones wait for the next polls.
        return Nothing{std::move(message)};
    }
}

}  // namespace tovek::coordinator
