/*
 * Races status queries to a server's addresses and hands over the connection of the best one that
 * answers. probe_server_status checks and orders the addresses, opens one connection and query for
 * each, and returns them as an attempt with a deadline. The caller then calls connect_game_server
 * repeatedly; it polls the open probes and returns nothing until a winner, a fatal error, the
 * deadline or the loss of the last probe ends the attempt. Failures of single addresses are kept
 * in last_error_ and surface when no probe is left.
 */
#include "frontend/browser/game_connect.hpp"

#include <algorithm>

namespace tovek::frontend {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxAddresses = 128;

core::Error status_budget_error() {
    return core::invalid_data("status needs usable addresses within the 4 KiB DNS budget");
}

// Cuts off the fraction, so 12.1 ms and 12.9 ms both count as 12 and the later tie rules decide
// between them.
std::int64_t whole_milliseconds(std::chrono::nanoseconds d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Every IPv4 address before every IPv6 one; then address bytes, then port.
bool address_before(const transport::SocketAddress& a, const transport::SocketAddress& b) {
    const bool a4 = a.ip.family == transport::IpAddress::Family::V4;
    const bool b4 = b.ip.family == transport::IpAddress::Family::V4;
    if (a4 != b4) return a4;
    if (a.ip.bytes != b.ip.bytes) return a.ip.bytes < b.ip.bytes;
    if (a.port != b.port) return a.port < b.port;
    // Flow and scope complete the order. Without them, addresses that differ just there would rank
    // as equal, and copies of one could end up apart after the sort, where std::unique would miss
    // them.
    if (a.flow_info != b.flow_info) return a.flow_info < b.flow_info;
    return a.scope_id < b.scope_id;
}

}  // namespace

// Refuses what cannot name one remote endpoint: port 0, the unspecified and broadcast addresses,
// and multicast. Loopback and private ranges pass.
bool is_usable_endpoint_address(const transport::SocketAddress& address) noexcept {
    if (address.port == 0) return false;
    if (const auto v4 = address.ip.ipv4()) {
        const auto& b = *v4;
        if (b == std::array<std::uint8_t, 4>{0, 0, 0, 0}) return false;
        if (b == std::array<std::uint8_t, 4>{255, 255, 255, 255}) return false;
        // Multicast is 224 to 239 in the first byte: 239 is 0xEF, which masks to 0xE0, while 240
        // masks to 0xF0 and passes.
        if ((b[0] & 0xF0) == 0xE0) return false;
        return true;
    }
    // An address marked V4 that yields no four IPv4 bytes must not fall through to the IPv6 tests.
    if (address.ip.family == transport::IpAddress::Family::V4) return false;
    const auto& b = address.ip.bytes;
    if (std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; })) return false;
    return b[0] != 0xFF;
}

core::Result<GameServerConnect> probe_server_status(std::vector<transport::SocketAddress> addresses,
                                                    std::shared_ptr<const transport::LocalIdentity> identity,
                                                    std::optional<transport::IdentityKey> server_key,
                                                    std::optional<InstanceKey> expected_instance,
                                                    std::span<const AssistanceListing> listings, bool,
                                                    const os::Clock& clock, crypto::RandomSource& random) {
    // One unusable address, or too many of them, refuses the whole request before a socket is
    // opened. The count is taken before duplicates are removed.
    if (addresses.empty() || addresses.size() > kMaxAddresses) return core::fail(status_budget_error());
    for (const auto& a : addresses) {
        if (!is_usable_endpoint_address(a)) return core::fail(status_budget_error());
    }
    // Every branch of this loop returns, so a call with a listing ends in an error and the direct
    // probes below start just when the span is empty.
    for (const AssistanceListing& listing : listings) {
        if (!server_key) return core::fail(core::invalid_data("assisted status needs a server identity"));
        if (!is_usable_endpoint_address(listing.game_address)) {
            return core::fail(core::invalid_data("assistance needs a usable game address"));
        }
        // Punched and relayed paths are the coordinator client's, not built.
        return core::fail(core::Error(core::ErrorKind::Unsupported, "coordinator assistance is not available in this build"));
    }
    const os::MonotonicTime now = clock.now_monotonic();
    GameServerConnect attempt(clock);
    attempt.deadline_ = now + 5s;
    attempt.expected_instance_ = expected_instance;
    // Sorting puts equal addresses side by side, which std::unique needs to drop the repeats.
    std::sort(addresses.begin(), addresses.end(), address_before);
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    for (const auto& address : addresses) {
        auto connection = transport::TransportSocket::connect(address, identity, server_key, clock, random);
        // An address that cannot be opened does not end the attempt. Even with no probe left the
        // attempt is returned, and the first connect_game_server call reports the error stored
        // last.
        if (!connection.ok()) {
            attempt.last_error_ = std::move(connection).error();
            continue;
        }
        // Read before the connection is moved into the query on the next line.
        const bool local_ipv4 = connection->local_address().ip.family == transport::IpAddress::Family::V4;
        auto query = net::StatusQuery::create(address, std::move(*connection), now, clock, random);
        if (!query.ok()) {
            attempt.last_error_ = std::move(query).error();
            continue;
        }
        std::array<std::uint8_t, 8> tie{};
        // Failing to get random bytes ends the whole attempt, unlike a failing address.
        TOVEK_TRY_STATUS(random.fill(tie));
        std::uint64_t tie_break = 0;
        // Joins the eight bytes with the first as the highest: six zeros followed by 1 and 2 give
        // 258.
        for (std::uint8_t b : tie) tie_break = tie_break << 8 | b;
        attempt.probes_.push_back({std::move(*query), tie_break, false, local_ipv4});
    }
    return attempt;
}

std::optional<core::Result<GamePath>> connect_game_server(GameServerConnect& attempt) {
    // A result is given once; later calls return nothing.
    if (attempt.finished_) return std::nullopt;
    // Clearing the probes drops the connections still racing. The winner has been moved out of the
    // list by then.
    const auto finish = [&](core::Result<GamePath> result) -> std::optional<core::Result<GamePath>> {
        attempt.finished_ = true;
        attempt.probes_.clear();
        return result;
    };
    const os::MonotonicTime now = attempt.clock_->now_monotonic();
    // The deadline is tested before the probes, so an answer first polled at or after it is not
    // used.
    if (now >= attempt.deadline_) {
        return finish(core::fail(core::Error(core::ErrorKind::TimedOut, "server status timed out")));
    }
    std::optional<GameServerConnect::DirectProbe> best_probe;
    std::optional<net::StatusReport> best;
    // The index advances just past probes that are still waiting; an erase brings the next probe
    // to the same index.
    for (std::size_t i = 0; i < attempt.probes_.size();) {
        auto& probe = attempt.probes_[i];
        auto polled = probe.query.poll(now);
        if (!polled) {
            ++i;
            continue;
        }
        if (!polled->ok()) {
            core::Error error = std::move(*polled).error();
            attempt.probes_.erase(attempt.probes_.begin() + static_cast<std::ptrdiff_t>(i));
            // These two kinds end the race at once, even if another address has answered in this
            // same pass. Other errors cost that one probe.
            if (error.kind() == core::ErrorKind::PermissionDenied || error.kind() == core::ErrorKind::Unsupported) {
                return finish(core::fail(std::move(error)));
            }
            attempt.last_error_ = std::move(error);
            continue;
        }
        net::StatusReport report = std::move(**polled);
        if (attempt.expected_instance_ && report.process_key != *attempt.expected_instance_) {
            return finish(core::fail(core::Error(core::ErrorKind::PermissionDenied, "server instance changed")));
        }
        // probe refers into the vector, so its content is moved out before the erase.
        GameServerConnect::DirectProbe taken = std::move(probe);
        attempt.probes_.erase(attempt.probes_.begin() + static_cast<std::ptrdiff_t>(i));
        // Ranks the answers of this pass: lower whole milliseconds, then direct before relayed,
        // then a local IPv6 socket before IPv4, then the smaller random number. At 12.9 ms over
        // IPv6 and 12.1 ms over IPv4 the IPv6 path wins.
        bool wins = !best;
        if (best) {
            const auto ms = whole_milliseconds(report.round_trip);
            const auto best_ms = whole_milliseconds(best->round_trip);
            if (ms != best_ms) {
                wins = ms < best_ms;
            } else if (taken.via_relay != best_probe->via_relay) {
                wins = !taken.via_relay;
            } else if (taken.local_ipv4 != best_probe->local_ipv4) {
                wins = !taken.local_ipv4;
            } else {
                wins = taken.tie_break < best_probe->tie_break;
            }
        }
        if (wins) {
            best = std::move(report);
            best_probe.emplace(std::move(taken));
        }
    }
    // The first pass with an answer decides. Probes that have not answered yet are not waited for.
    if (best) {
        GamePath path{std::move(*best), std::move(best_probe->query.connection()), best_probe->via_relay};
        return finish(std::move(path));
    }
    if (!attempt.probes_.empty()) return std::nullopt;
    if (attempt.last_error_) return finish(core::fail(*attempt.last_error_));
    return finish(core::fail(core::other_error("no reachable address")));
}

}  // namespace tovek::frontend
