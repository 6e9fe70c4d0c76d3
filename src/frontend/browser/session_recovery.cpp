/*
 * Moves a live session onto another network path to the same server, either because its link has
 * stalled or because a probed path beats the one in use. recover_session drives the work and is
 * called repeatedly: each call starts or polls one background attempt and keeps the state for the
 * next call in recovery_. A stalled link goes through probe_route_status and poll_recovery_path, a
 * healthy one through probe_direct_paths and connect_game_server, and both take their candidates
 * from recovery_addresses. Each branch drops the other's attempt first, so at most one search is
 * alive after a call.
 */
#include "frontend/browser/session_recovery.hpp"

#include <algorithm>

#include "frontend/browser/server_browser.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_phase.hpp"
#include "net/session/session_record.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend {

namespace {

using namespace std::chrono_literals;

// Used for both ways poll_recovery_path can end without a path, so its caller sees one text
// whatever the network reported.
core::Error no_replacement() { return core::other_error("no reachable replacement path"); }

}  // namespace

std::vector<AssistanceListing> recovery_listings(const std::vector<settings::Endpoint>& coordinators,
                                                 const transport::SocketAddress& current) {
    std::vector<AssistanceListing> out;
    for (const auto& endpoint : coordinators) out.push_back({endpoint, current});
    return out;
}

core::Result<GameServerConnect> probe_route_status(std::vector<transport::SocketAddress> addresses,
                                                   std::shared_ptr<const transport::LocalIdentity> identity,
                                                   const transport::IdentityKey& server_key,
                                                   const InstanceKey& instance,
                                                   std::span<const AssistanceListing> listings,
                                                   const os::Clock& clock, crypto::RandomSource& random) {
    // The true here asks for the eager probe; probe_direct_paths passes false and no listings, as
    // it runs while the session still has a working link.
    return probe_server_status(std::move(addresses), std::move(identity), server_key, instance, listings, true, clock,
                               random);
}

std::optional<core::Result<transport::TransportSocket>> poll_recovery_path(
    std::optional<GameServerConnect>& attempt, const std::function<void(std::string_view)>& lines) {
    using Out = core::Result<transport::TransportSocket>;
    // A missing attempt is a finished failure, not "nothing yet", so a caller never waits for a
    // search that does not exist.
    if (!attempt) return Out(core::fail(no_replacement()));
    auto polled = connect_game_server(*attempt);
    if (!polled) return std::nullopt;
    if (!polled->ok()) {
        if (lines) lines("session recovery network: " + polled->error().text());
        attempt.reset();
        return Out(core::fail(no_replacement()));
    }
    // The attempt stays set after success although its connection has been moved out, so the
    // caller must reset it before polling again. recover_session does so for both outcomes.
    return Out(std::move((*polled)->connection));
}

core::Result<std::optional<GameServerConnect>> ServerBrowser::probe_direct_paths(
    const std::vector<transport::SocketAddress>& addresses, std::shared_ptr<const transport::LocalIdentity> identity,
    const transport::IdentityKey& server_key, const InstanceKey& instance) {
    // No addresses is a success holding an empty optional, which keeps "nothing to probe" apart
    // from a probe that failed to start.
    if (addresses.empty()) return std::optional<GameServerConnect>{};
    TOVEK_TRY(GameServerConnect connect, probe_server_status(addresses, std::move(identity), server_key, instance, {},
                                                             false, *services_.clock, *services_.random));
    return std::optional<GameServerConnect>(std::move(connect));
}

// Collects the current address, the session's route hints, the listed servers with the same key
// and then LAN servers with that key. Without a connection or a peer key nothing can be matched to
// this server, so the list is empty.
std::vector<transport::SocketAddress> ServerBrowser::recovery_addresses(const net::ClientSession& session) const {
    const auto& connection = session.record().connection;
    if (!connection) return {};
    const transport::SocketAddress current = session.destination();
    const auto key = connection->peer_key(current);
    if (!key) return {};
    std::vector<transport::SocketAddress> out{current};
    for (const auto& hint : session.record().route_hints.hints()) {
        for (const auto& a : direct_hint_addresses({hint})) out.push_back(a);
    }
    const auto identity = transport::IdentityKey::from_bytes(*key);
    for (const auto& [row_key, entry] : servers_) {
        // A key that does not decode matches no row, which leaves the current address and the
        // hints.
        if (!identity || entry.identity != identity) continue;
        for (const auto& a : parse_socket_addresses(entry.addresses)) out.push_back(a);
    }
    // unique removes only neighbouring duplicates, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (out.size() > max_recovery_addresses) out.resize(max_recovery_addresses);
    if (identity) {
        const std::string hex = identity->to_hex();
        for (const auto& [address, advertisement] : lan_servers_) {
            // LAN addresses fill only the room left under the cap: with 126 addresses already
            // kept, at most two are added.
            if (out.size() >= max_recovery_addresses) break;
            if (advertisement.key != hex) continue;
            const auto parsed = transport::parse_socket_address(address);
            if (parsed && std::find(out.begin(), out.end(), *parsed) == out.end()) out.push_back(*parsed);
        }
    }
    // recover_session compares this list with the previous one element by element; sorting again
    // keeps the order of discovery from looking like a change.
    std::sort(out.begin(), out.end());
    return out;
}

void ServerBrowser::recover_session(net::ClientSession& session) {
    SessionRecovery& r = recovery_;
    const auto& record = session.record();
    const auto& connection = record.connection;
    const transport::SocketAddress current = session.destination();
    // The session number and the instance key together tell which server run is being watched; if
    // either changes, attempts and timers from before no longer apply.
    std::optional<std::pair<std::uint64_t, InstanceKey>> observed;
    if (connection && record.session) {
        if (auto instance = connection->peer_second_key(current)) observed = std::pair{*record.session, *instance};
    }
    const bool live = net::loading_or_playing(session.state());
    if (!live || observed != r.watched) {
        r.reset();
        // Must follow reset(), which clears watched too. checked_key survives the reset, since it
        // depends only on the key bytes.
        r.watched = observed;
        if (!live) return;
    }
    const os::MonotonicTime at = now();
    const auto key = connection ? connection->peer_key(current) : std::nullopt;
    const auto instance = connection ? connection->peer_second_key(current) : std::nullopt;
    // A failed check is remembered as well: the inner optional stays empty and the same bytes are
    // not tried again.
    if (key && (!r.checked_key || r.checked_key->first != *key)) {
        r.checked_key.emplace(*key, transport::IdentityKey::from_bytes(*key));
    }
    const std::optional<transport::IdentityKey> server_key = key ? r.checked_key->second : std::nullopt;
    // The session's own path change: a candidate being confirmed, or the
    // current path being checked.
    const bool changing = record.path_check.has_value();
    const bool confirming = changing && record.path_check->candidate.has_value();

    if (session.link_stalled()) {
        r.replacement.reset();
        // The session is still checking its current path, so wait for that. A candidate being
        // confirmed does not hold back the probe.
        if (changing && !confirming) return;
        if (!r.recovery) {
            if (r.next_recovery_at && *r.next_recovery_at > at) return;
            // Set before the checks that can return early, so a failed start also waits. An
            // attempt started at 10.0 s that fails at 10.2 s is followed by one no earlier than
            // 11.0 s; if it fails at 13.0 s, the next call may start another.
            r.next_recovery_at = at + 1s;
            if (!server_key || !instance) return;
            auto identity = player_identity();
            if (!identity.ok()) return;
            auto addresses = recovery_addresses(session);
            std::vector<settings::Endpoint> coordinators;
            for (const auto& slot : public_lists_.slots()) coordinators.push_back(slot.endpoint);
            const auto listings = recovery_listings(coordinators, current);
            line("session recovery: probing " + std::to_string(addresses.size()) + " addresses, " +
                 std::to_string(listings.size()) + " directories");
            auto started = probe_route_status(std::move(addresses), *identity, *server_key, *instance, listings,
                                              *services_.clock, *services_.random);
            if (!started.ok()) {
                line("session recovery failed: " + started.error().text());
                return;
            }
            r.recovery.emplace(std::move(*started));
        }
        auto polled = poll_recovery_path(r.recovery, services_.lines);
        if (!polled) return;
        // Either outcome ends this attempt; if the link is still stalled, a later call starts a
        // new one with freshly collected addresses.
        r.recovery.reset();
        if (!polled->ok()) {
            line("session recovery failed: " + polled->error().text());
            return;
        }
        if (auto adopted = session.offer_replacement_path(std::move(**polled)); !adopted.ok()) {
            line("session recovery rejected: " + adopted.error().text());
        }
        return;
    }

    // Clearing the timer lets the next stall start probing at once.
    r.recovery.reset();
    r.next_recovery_at.reset();
    if (changing || !connection || !server_key) return;
    auto addresses = recovery_addresses(session);
    const bool relayed = session.transport_route().has_value();
    // One search runs at a time. A new one starts on the first call, when the address list
    // changes, or after 30 s; a changed list does not wait for the timer.
    if (!r.replacement && (addresses != r.addresses || !r.refresh_at || *r.refresh_at <= at)) {
        // Recorded before the search starts, so a failed start is not repeated on every call.
        r.refresh_at = at + 30s;
        r.addresses = addresses;
        if (!lan_scan_) (void)start_lan_scan(current.port);
        // A single address is the current one, so an unrelayed session has nothing else to try. A
        // relayed session can still gain a direct path to that same address.
        if (addresses.size() >= 2 || relayed) {
            if (auto identity = player_identity(); identity.ok() && instance) {
                if (auto started = probe_direct_paths(addresses, *identity, *server_key, *instance); started.ok())
                    r.replacement.emplace(std::move(*started));
            }
        }
    }
    if (r.replacement && !*r.replacement) r.replacement.reset();
    if (!r.replacement) return;
    auto polled = connect_game_server(**r.replacement);
    if (!polled) return;
    r.replacement.reset();
    // Dropped without a message, unlike in the stalled branch, because the session goes on over
    // its present link.
    if (!polled->ok()) return;
    GamePath path = std::move(**polled);
    // The same target without a relay is the path already in use.
    if (path.status.target == current && !relayed) return;
    if (!should_switch_path(path.status.round_trip, session.round_trip(), relayed)) return;
    (void)session.offer_replacement_path(std::move(path.connection));
}

}  // namespace tovek::frontend
