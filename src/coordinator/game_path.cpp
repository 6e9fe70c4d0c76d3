/*
 * Races status queries to a game server over direct addresses and over paths that coordinators
 * help to open. probe_server_status validates its input, starts the direct probes and records one
 * assisted attempt per listing. Each connect_game_server call then polls the probes first and, if
 * none has answered, advances the attempts through poll_attempt; a path completed there becomes a
 * further probe and is queried from the next call on. All of this lives in
 * GameServerConnect::State, which is emptied as soon as a result is returned.
 */
#include "coordinator/game_path.hpp"

#include <algorithm>
#include <iostream>
#include <string>

#include "coordinator/endpoints.hpp"
#include "coordinator/randomness.hpp"
#include "coordinator/wire.hpp"

namespace tovek::coordinator {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxAddresses = 128;
constexpr auto kDirectDeadline = 5s;
constexpr auto kAssistedDeadline = 20s;
// Same length and same start as kAssistedDeadline, so the overall deadline check in
// connect_game_server normally ends things first.
constexpr auto kAttemptLimit = 20s;
constexpr auto kStepOne = 300ms;
constexpr auto kStepTwo = 1200ms;

// Rounds towards zero: 12.9 ms counts as 12.
std::int64_t whole_milliseconds(std::chrono::nanoseconds d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Every IPv4 address before every IPv6 one; then address bytes, then port.
bool address_before(const SocketAddress& a, const SocketAddress& b) {
    const bool a4 = a.ip.family == transport::IpAddress::Family::V4;
    const bool b4 = b.ip.family == transport::IpAddress::Family::V4;
    if (a4 != b4) return a4;
    if (a.ip.bytes != b.ip.bytes) return a.ip.bytes < b.ip.bytes;
    if (a.port != b.port) return a.port < b.port;
    // Without these last two fields, addresses that differ only there would tie, and equal ones
    // could end up apart, where std::unique does not remove them.
    if (a.flow_info != b.flow_info) return a.flow_info < b.flow_info;
    return a.scope_id < b.scope_id;
}

bool is_ipv4(const SocketAddress& a) { return a.ip.family == transport::IpAddress::Family::V4; }

}  // namespace

// Named, not unnamed: GameServerConnect::State holds these.
namespace game_path_state {

// One status query in the race, over a direct address or over a path that an assisted attempt
// completed. The fields after the query settle ties between equal round trips.
struct DirectProbe {
    net::StatusQuery query;
    std::uint64_t tie_break = 0;
    bool via_relay = false;
    bool local_ipv4 = false;
};

// A connection that a rendezvous produced; its handshake may still be running.
struct CandidatePath {
    transport::TransportSocket connection;
    SocketAddress peer;
    GamePathKind kind;
};

// The work in progress for one listing. Relays move from the catalogue to relay_candidates, from
// there into rendezvous, and a finished rendezvous becomes an entry in candidates. The two step
// flags make each timed step run once.
struct AssistedAttempt {
    std::optional<RelayCatalogueRequest> catalogue;
    std::vector<CandidatePath> candidates;
    std::vector<std::pair<GamePathKind, Rendezvous>> rendezvous;
    std::vector<RelayCandidate> relay_candidates;
    Endpoint coordinator;
    SocketAddress game_address;
    os::MonotonicTime started{};
    std::shared_ptr<const transport::LocalIdentity> identity;
    // Reported only when the attempt has run out of paths; a later error replaces an earlier one.
    std::optional<core::Error> last_error;
    std::optional<transport::IdentityKey> server_key;
    // Skips the waits of 300 ms and 1.2 s, so both steps run in the first poll.
    bool eager = false;
    bool step_one_done = false;
    bool step_two_done = false;
    bool failed = false;
    bool via_relay = false;
};

}  // namespace game_path_state

using game_path_state::AssistedAttempt;
using game_path_state::CandidatePath;
using game_path_state::DirectProbe;

// Clock, random source and resolver are borrowed and must outlive the GameServerConnect.
struct GameServerConnect::State {
    std::vector<DirectProbe> probes;
    std::vector<AssistedAttempt> attempts;
    const os::Clock* clock = nullptr;
    crypto::RandomSource* random = nullptr;
    CoordinatorResolver* resolver = nullptr;
};

namespace {

// An identity refusal ends the whole attempt; anything else is remembered.
std::optional<core::Error> record_attempt_error(AssistedAttempt& at, core::Error error) {
    // A returned error tells the caller to fail the attempt; nullopt means that other paths may
    // still succeed.
    if (error.kind() == core::ErrorKind::PermissionDenied) {
        at.failed = true;
        at.candidates.clear();
        at.rendezvous.clear();
        return error;
    }
    at.last_error = std::move(error);
    return std::nullopt;
}

const transport::IdentityKey& pinned(const AssistedAttempt& at) {
    // Holds because probe_server_status rejects a listing when there is no server key.
    TOVEK_ASSERT(at.server_key.has_value(), "pinned assistance");
    return *at.server_key;
}

// Asks the listing's own coordinator for a path of the given kind. Failing to start is only noted
// in last_error, unless it is a refusal.
std::optional<core::Error> start_assisted_rendezvous(AssistedAttempt& at, GamePathKind kind,
                                                     GameServerConnect::State& s) {
    auto started = start_rendezvous(at.coordinator, at.game_address.ip.family, pinned(at), at.identity, kind,
                                    *s.clock, *s.random, *s.resolver);
    if (!started.ok()) return record_attempt_error(at, std::move(started).error());
    at.rendezvous.emplace_back(kind, std::move(*started));
    return std::nullopt;
}

// error is set only for Fail and path only for Path; Next carries neither and means that the
// attempt is still working.
struct AttemptStep {
    enum class Kind : std::uint8_t { Next, Fail, Path } kind = Kind::Next;
    std::optional<core::Error> error;
    std::optional<CandidatePath> path;
};

AttemptStep fail_with(core::Error error) { return {AttemptStep::Kind::Fail, std::move(error), std::nullopt}; }

// Makes one pass over the attempt: handshakes, then the timed steps, then the rendezvous.
// Established candidates are handed out one per call, before new work is started, and the caller
// calls again for the next one.
AttemptStep poll_attempt(AssistedAttempt& at, GameServerConnect::State& s) {
    const os::MonotonicTime now = s.clock->now_monotonic();
    const auto elapsed = now - at.started;
    if (elapsed >= kAttemptLimit) {
        return fail_with(core::Error(core::ErrorKind::TimedOut, "could not reach the server"));
    }
    for (std::size_t i = 0; i < at.candidates.size();) {
        auto step = at.candidates[i].connection.advance_handshake();
        if (step.ok()) {
            ++i;
            continue;
        }
        // Erased before the error is recorded: a refusal clears candidates, and this position
        // would then lie past the end. The index stays, as the next candidate has moved into it.
        at.candidates.erase(at.candidates.begin() + static_cast<std::ptrdiff_t>(i));
        if (auto refused = record_attempt_error(at, std::move(step).error())) return fail_with(std::move(*refused));
    }
    for (std::size_t i = 0; i < at.candidates.size(); ++i) {
        if (!at.candidates[i].connection.is_established()) continue;
        AttemptStep out{AttemptStep::Kind::Path, std::nullopt, std::move(at.candidates[i])};
        at.candidates.erase(at.candidates.begin() + static_cast<std::ptrdiff_t>(i));
        return out;
    }
    if (!at.step_one_done && (at.eager || elapsed >= kStepOne)) {
        // Set before anything is started, so a start that fails is not repeated on the next poll.
        // If the first poll comes only after 1.5 s, both steps run in that one pass.
        at.step_one_done = true;
        if (auto refused = start_assisted_rendezvous(at, GamePathKind::Punch, s)) return fail_with(std::move(*refused));
        auto catalogue =
            start_relay_catalogue(at.coordinator, pinned(at).bytes(), at.identity, *s.clock, *s.random, *s.resolver);
        if (!catalogue.ok()) return fail_with(std::move(catalogue).error());
        at.catalogue.emplace(std::move(*catalogue));
    }
    if (at.catalogue) {
        auto polled = poll_relay_catalogue(*at.catalogue);
        if (!polled.ok()) {
            // Dropped on error so that the final check no longer counts the catalogue as pending
            // work.
            at.catalogue.reset();
            if (auto refused = record_attempt_error(at, std::move(polled).error())) return fail_with(std::move(*refused));
        } else {
            if (*polled) at.relay_candidates.push_back(std::move(**polled));
            // Asked only after the polled relay is stored, so a relay that arrives with the end of
            // the catalogue is kept.
            if (at.catalogue->finished()) at.catalogue.reset();
        }
    }
    if (!at.step_two_done && (at.eager || elapsed >= kStepTwo)) {
        at.step_two_done = true;
        if (auto refused = start_assisted_rendezvous(at, GamePathKind::Relay, s)) return fail_with(std::move(*refused));
    }
    // Relays that arrive before step two wait in relay_candidates; those that arrive later are
    // started in the same poll.
    if (at.step_two_done) {
        for (RelayCandidate& candidate : at.relay_candidates) {
            auto started = start_rendezvous(candidate.endpoint, at.game_address.ip.family, pinned(at), at.identity,
                                            GamePathKind::Relay, *s.clock, *s.random, *s.resolver);
            if (!started.ok()) {
                // Stored directly, whatever its kind: a relay that cannot be started loses its own
                // path and leaves the attempt running.
                at.last_error = std::move(started).error();
                continue;
            }
            // A relay named by a coordinator at a public address is dialled
            // only at public addresses.
            started->connection().allow_private = candidate.private_coordinator;
            at.rendezvous.emplace_back(GamePathKind::Relay, std::move(*started));
        }
        at.relay_candidates.clear();
    }
    for (std::size_t i = 0; i < at.rendezvous.size();) {
        auto polled = rendezvous_game_path(at.rendezvous[i].second);
        if (polled.ok() && !*polled) {
            ++i;
            continue;
        }
        // Copied first, since the erase below destroys the entry. The polled result is a separate
        // object and can still be moved from afterwards.
        const GamePathKind kind = at.rendezvous[i].first;
        at.rendezvous.erase(at.rendezvous.begin() + static_cast<std::ptrdiff_t>(i));
        if (!polled.ok()) {
            at.last_error = std::move(polled).error();
            continue;
        }
        // The handshake of a new candidate is advanced from the next call on.
        at.candidates.push_back({std::move((*polled)->connection), (*polled)->peer, kind});
    }
    // An unfinished step two keeps the attempt alive even with nothing else pending: if the
    // punched path and the catalogue have both failed at 400 ms, the relayed path is still tried
    // at 1.2 s.
    if (at.catalogue || !at.rendezvous.empty() || !at.candidates.empty() || !at.relay_candidates.empty() ||
        !at.step_two_done) {
        return {};
    }
    // Also reached after the last candidate was handed out; its probe stays in the race, as it no
    // longer belongs to the attempt.
    return fail_with(at.last_error.value_or(core::other_error("could not reach the server")));
}

}  // namespace

GameServerConnect::GameServerConnect() : state_(std::make_unique<State>()) {
    lines = [](std::string_view line) { std::cerr << line << '\n'; };
}
// The moves and the destructor are defaulted here, where State is a complete type, because
// unique_ptr needs that to delete it.
GameServerConnect::GameServerConnect(GameServerConnect&&) noexcept = default;
GameServerConnect& GameServerConnect::operator=(GameServerConnect&&) noexcept = default;
GameServerConnect::~GameServerConnect() = default;

// Comparing whole milliseconds lets the later rules decide close races: a direct path at 12.9 ms
// beats a relayed one at 12.2 ms, since both count as 12, but loses at 13.0 ms. Entries equal in
// everything leave the earlier best in place.
bool race_entry_wins(const RaceEntry& c, const RaceEntry& best) noexcept {
    const auto ms = whole_milliseconds(c.round_trip);
    const auto best_ms = whole_milliseconds(best.round_trip);
    if (ms != best_ms) return ms < best_ms;
    if (c.via_relay != best.via_relay) return !c.via_relay;
    if (c.local_ipv4 != best.local_ipv4) return !c.local_ipv4;
    return c.tie_break < best.tie_break;
}

core::Result<GameServerConnect> probe_server_status(std::vector<SocketAddress> addresses,
                                                    std::shared_ptr<const transport::LocalIdentity> identity,
                                                    std::optional<transport::IdentityKey> server_key,
                                                    std::optional<InstanceKey> expected_instance,
                                                    std::span<const AssistanceListing> listings, bool eager,
                                                    const os::Clock& clock, crypto::RandomSource& random,
                                                    CoordinatorResolver& resolver) {
    const auto budget_error = [] {
        return core::fail(core::invalid_data("status needs usable addresses within the 4 KiB DNS budget"));
    };
    if (addresses.empty() || addresses.size() > kMaxAddresses) return budget_error();
    for (const auto& a : addresses) {
        if (!is_usable_endpoint_address(a)) return budget_error();
    }
    // One reading serves the deadline, the attempts and the direct queries, so they all count from
    // the same moment.
    const os::MonotonicTime now = clock.now_monotonic();
    GameServerConnect attempt;
    GameServerConnect::State& s = *attempt.state_;
    s.clock = &clock;
    s.random = &random;
    s.resolver = &resolver;
    for (const AssistanceListing& listing : listings) {
        // Tested inside the loop, so a missing key is accepted when there are no listings.
        if (!server_key) return core::fail(core::invalid_data("assisted status needs a server identity"));
        if (!is_usable_endpoint_address(listing.game_address)) {
            return core::fail(core::invalid_data("assistance needs a usable game address"));
        }
        TOVEK_TRY_STATUS(check_coordinator_key(listing.coordinator));
        AssistedAttempt& at = s.attempts.emplace_back();
        at.coordinator = listing.coordinator;
        at.game_address = listing.game_address;
        at.started = now;
        at.identity = identity;
        at.server_key = server_key;
        at.eager = eager;
    }
    attempt.deadline_ = now + (s.attempts.empty() ? kDirectDeadline : kAssistedDeadline);
    attempt.expected_instance_ = expected_instance;
    // std::unique removes only neighbouring duplicates, hence the sort before it.
    std::sort(addresses.begin(), addresses.end(), address_before);
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    for (const auto& address : addresses) {
        auto connection = transport::TransportSocket::connect(address, identity, server_key, clock, random);
        if (!connection.ok()) {
            // Not fatal, even if it happens for all addresses: the attempt is then returned
            // without probes, and with no listings the first poll reports this error.
            attempt.last_error_ = std::move(connection).error();
            continue;
        }
        // Read now because the connection is moved into the query on the next line.
        const bool local_ipv4 = is_ipv4(connection->local_address());
        auto query = net::StatusQuery::create(address, std::move(*connection), now, clock, random);
        if (!query.ok()) {
            attempt.last_error_ = std::move(query).error();
            continue;
        }
        TOVEK_TRY(std::uint64_t tie_break, random_nonce(random));
        s.probes.push_back({std::move(*query), tie_break, false, local_ipv4});
    }
    return attempt;
}

std::optional<core::Result<GamePath>> connect_game_server(GameServerConnect& attempt) {
    if (attempt.finished_) return std::nullopt;
    GameServerConnect::State& s = *attempt.state_;
    // Ends the race for good and destroys the remaining probes and attempts, so whatever the
    // result needs must have been moved out of them beforehand.
    const auto finish = [&](core::Result<GamePath> result) -> std::optional<core::Result<GamePath>> {
        attempt.finished_ = true;
        s.probes.clear();
        s.attempts.clear();
        return result;
    };
    const os::MonotonicTime now = s.clock->now_monotonic();
    if (now >= attempt.deadline_) {
        return finish(core::fail(core::Error(core::ErrorKind::TimedOut, "server status timed out")));
    }
    std::optional<DirectProbe> best_probe;
    std::optional<net::StatusReport> best;
    // The loop goes on after an answer, so that answers found in the same poll compete with each
    // other instead of the first in the list winning.
    for (std::size_t i = 0; i < s.probes.size();) {
        auto polled = s.probes[i].query.query_server_status(now);
        if (!polled) {
            ++i;
            continue;
        }
        if (!polled->ok()) {
            core::Error error = std::move(*polled).error();
            s.probes.erase(s.probes.begin() + static_cast<std::ptrdiff_t>(i));
            // These two kinds end the whole race, even if another probe has already answered in
            // this pass; other errors cost only their own probe.
            if (error.kind() == core::ErrorKind::PermissionDenied || error.kind() == core::ErrorKind::Unsupported) {
                return finish(core::fail(std::move(error)));
            }
            attempt.last_error_ = std::move(error);
            continue;
        }
        net::StatusReport report = std::move(**polled);
        // An answer from another instance also ends the race rather than being skipped.
        if (attempt.expected_instance_ && report.process_key != *attempt.expected_instance_) {
            return finish(core::fail(core::Error(core::ErrorKind::PermissionDenied, "server instance changed")));
        }
        // Taken out before the erase, because a winner's connection has to live on in the returned
        // path.
        DirectProbe taken = std::move(s.probes[i]);
        s.probes.erase(s.probes.begin() + static_cast<std::ptrdiff_t>(i));
        // best and best_probe are set together, so testing best first also guards the reads of
        // best_probe.
        const bool wins =
            !best || race_entry_wins({report.round_trip, taken.via_relay, taken.local_ipv4, taken.tie_break},
                                     {best->round_trip, best_probe->via_relay, best_probe->local_ipv4,
                                      best_probe->tie_break});
        if (wins) {
            best = std::move(report);
            best_probe.emplace(std::move(taken));
        }
    }
    if (best) {
        GamePath path{std::move(*best), std::move(best_probe->query.connection()), best_probe->via_relay};
        return finish(std::move(path));
    }

    // Reached only when no probe answered in this poll. The index moves on only for Next.
    for (std::size_t q = 0; q < s.attempts.size();) {
        AttemptStep step = poll_attempt(s.attempts[q], s);
        if (step.kind == AttemptStep::Kind::Next) {
            ++q;
            continue;
        }
        if (step.kind == AttemptStep::Kind::Fail) {
            // A failed attempt is removed while the other attempts and probes continue; only a
            // refusal ends everything.
            s.attempts.erase(s.attempts.begin() + static_cast<std::ptrdiff_t>(q));
            if (step.error->kind() == core::ErrorKind::PermissionDenied) return finish(core::fail(std::move(*step.error)));
            attempt.last_error_ = std::move(*step.error);
            continue;
        }
        AssistedAttempt& at = s.attempts[q];
        CandidatePath path = std::move(*step.path);
        at.via_relay = path.kind == GamePathKind::Relay;
        // Counted from probe_server_status, so it includes the waits before the steps.
        const auto elapsed = s.clock->now_monotonic() - at.started;
        if (attempt.lines) {
            attempt.lines("secure game path=" + std::string(game_path_kind_name(path.kind)) +
                          " elapsed_ms=" + std::to_string(whole_milliseconds(elapsed)));
        }
        const bool local_ipv4 = is_ipv4(path.connection.local_address());
        auto query = net::StatusQuery::create(path.peer, std::move(path.connection), s.clock->now_monotonic(), *s.clock,
                                              *s.random);
        if (!query.ok()) return finish(core::fail(std::move(query).error()));
        auto tie_break = random_nonce(*s.random);
        if (!tie_break.ok()) return finish(core::fail(std::move(tie_break).error()));
        // The index is not advanced, so the same attempt is polled again at once and can hand over
        // further established paths until it gives Next or Fail.
        s.probes.push_back({std::move(*query), *tie_break, at.via_relay, local_ipv4});
    }
    if (!s.probes.empty() || !s.attempts.empty()) return std::nullopt;
    // The most recent stored error explains the failure better than the general text, which
    // remains for the case that none was stored.
    if (attempt.last_error_) return finish(core::fail(*attempt.last_error_));
    return finish(core::fail(core::other_error("no reachable address")));
}

}  // namespace tovek::coordinator
