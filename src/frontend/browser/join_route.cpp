/*
 * Finds the path a join uses by trying a second, hinted path after the first one works.
 * JoinRoute::poll moves phase_ from Connecting through Hints to Direct and ends in Done, and each
 * phase owns the connections it needs. Errors end the join just until a first path has its hint
 * query; after that, failures fall back to the first path. The free functions hold the rules for
 * picking hints and comparing round trips.
 */
#include "frontend/browser/join_route.hpp"

#include <algorithm>

#include "net/session/peer_match.hpp"

namespace tovek::frontend {

namespace {

using namespace std::chrono_literals;

}  // namespace

core::Result<JoinRoute> JoinRoute::start(std::vector<transport::SocketAddress> addresses,
                                         std::shared_ptr<const transport::LocalIdentity> identity,
                                         std::optional<transport::IdentityKey> server_key,
                                         std::optional<InstanceKey> instance, std::optional<AssistanceListing> listing,
                                         const os::Clock& clock, crypto::RandomSource& random) {
    std::vector<AssistanceListing> listings;
    if (listing) listings.push_back(std::move(*listing));
    TOVEK_TRY(GameServerConnect connect, probe_server_status(std::move(addresses), identity, server_key, instance,
                                                             listings, false, clock, random));
    return JoinRoute(std::move(identity), std::move(connect), clock, random);
}

// Takes the result by value, so a path moved out of the current phase is complete before this
// assignment destroys that phase.
std::optional<core::Result<GamePath>> JoinRoute::finish(core::Result<GamePath> result) {
    phase_ = Done{};
    return result;
}

std::optional<core::Result<GamePath>> JoinRoute::poll() {
    if (auto* connecting = std::get_if<Connecting>(&phase_)) {
        auto polled = connect_game_server(connecting->connect);
        if (!polled) return std::nullopt;
        if (!polled->ok()) return finish(core::fail(std::move(*polled).error()));
        GamePath path = std::move(**polled);
        // The hint query takes over the connection of the first path, which is recovered below
        // once the query has ended.
        auto query = net::RouteHintQuery::create(std::move(path.connection), *clock_, *random_);
        if (!query.ok()) return finish(core::fail(std::move(query).error()));
        // Polled below in this same call, so the query leaves at once.
        phase_ = Hints{std::move(path.status), path.via_relay, std::move(*query)};
    }
    if (auto* hints = std::get_if<Hints>(&phase_)) {
        auto polled = net::query_route_hints(hints->query);
        if (!polled) return std::nullopt;
        GamePath first{std::move(hints->first_status), std::move(hints->query).into_connection(),
                       hints->first_via_relay};
        // Failing to get hints does not fail the join, since the first path already works.
        if (!polled->ok()) return finish(std::move(first));
        // A hint naming the address the first path already reached directly
        // would only repeat that path.
        std::optional<transport::SocketAddress> proved;
        // A relayed first path leaves this empty, so that no hint is held back as already reached.
        if (!first.via_relay) proved = first.status.target;
        const auto addresses = direct_hint_addresses(**polled, proved);
        if (addresses.empty()) return finish(std::move(first));
        const auto key = transport::IdentityKey::from_bytes(first.status.identity_key);
        // Passes on the identity key and process key the first path reported, so the second
        // attempt asks for the same running server and ends if another instance answers.
        auto second = probe_server_status(addresses, identity_, key, first.status.process_key, {}, false, *clock_,
                                          *random_);
        // A hinted attempt that cannot start leaves the path already proved.
        if (!second.ok()) return finish(std::move(first));
        // The second attempt has a deadline of its own, 5 s from its start; until it ends, the
        // first path is held here and the join is not finished.
        phase_ = Direct{std::move(first), std::move(*second)};
        return std::nullopt;
    }
    if (auto* direct = std::get_if<Direct>(&phase_)) {
        auto polled = connect_game_server(direct->second);
        if (!polled) return std::nullopt;
        // Covers the timeout as well: a hinted address that stays silent delays the join but does
        // not break it.
        if (!polled->ok()) return finish(std::move(direct->first));
        GamePath second = std::move(**polled);
        if (second_path_wins(direct->first.status.round_trip, direct->first.via_relay, second.status.round_trip)) {
            return finish(std::move(second));
        }
        return finish(std::move(direct->first));
    }
    // Reached in phase Done: the result was given once, and further polls return nothing.
    return std::nullopt;
}

std::vector<transport::SocketAddress> direct_hint_addresses(const std::vector<protocol::RouteHint>& hints,
                                                            const std::optional<transport::SocketAddress>& proved) {
    std::vector<transport::SocketAddress> out;
    const auto add = [&out, &proved](const transport::SocketAddress& a) {
        // Dropped before the limit is applied, so the address already reached uses up none of the
        // 128 places.
        if (proved && net::same_destination(a, *proved)) return;
        if (out.size() < max_direct_hints && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    };
    // Hints that carry neither an IPv4 nor an IPv6 address are passed over.
    for (const auto& hint : hints) {
        if (const auto* v4 = std::get_if<protocol::route::Ipv4>(&hint)) {
            transport::SocketAddress a;
            a.ip = transport::IpAddress::v4(v4->address[0], v4->address[1], v4->address[2], v4->address[3]);
            a.port = v4->port;
            add(a);
        } else if (const auto* v6 = std::get_if<protocol::route::Ipv6>(&hint)) {
            transport::SocketAddress a;
            a.ip = transport::IpAddress::v6(v6->address);
            a.port = v6->port;
            add(a);
        }
    }
    return out;
}

bool second_path_wins(std::chrono::nanoseconds first, bool first_via_relay, std::chrono::nanoseconds second) {
    // Over a direct first path of 20 ms, a second of 20 ms loses and one of 19.9 ms wins; over a
    // relay of 20 ms, 21 ms still wins and 21.1 ms loses.
    if (second < first) return true;
    return first_via_relay && second <= first + 1ms;
}

bool should_switch_path(std::chrono::nanoseconds next, std::optional<std::chrono::nanoseconds> current,
                        bool current_via_relay) {
    if (!current) return false;
    if (current_via_relay) return next <= *current + 1ms;
    // The margin keeps a session from moving for a small gain. At 40 ms it is 5 ms, so the new
    // path must be below 35 ms; at 4 ms an eighth would be 0.5 ms, so 1 ms applies and the new
    // path must be below 3 ms.
    const std::chrono::nanoseconds margin = std::max<std::chrono::nanoseconds>(*current / 8, 1ms);
    return next + margin < *current;
}

}  // namespace tovek::frontend
