// Live status of the visible rows and the LAN scan: probe targets, their
// queue and lookups, the probes themselves (join routes under a throw-away
// identity), the snapshots the rows show, and the servers of the LAN.

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "core/assert.hpp"
#include "frontend/browser/server_browser.hpp"
#include "net/session/server_address.hpp"
#include "platform/crypto/ed25519.hpp"
#include "settings/server_book.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend {

namespace {

using namespace std::chrono_literals;

// Keeps the visible browser rows and the LAN server list up to date, one small step per call.
// poll_discovery turns the visible rows into probe targets, and sync_probe_targets compares them
// with the previous set, keeps what is still valid and queues the rest. refresh_status then does
// the work: it moves a want from the queue through an optional name lookup into a running probe,
// stores the outcome in results, and has take_snapshots copy settled outcomes to the rows. These
// stages share status_ and are keyed by address, and each queued address must have an entry in its
// targets map. Whoever abandons a lookup also raises the generation, so that a late answer no
// longer matches.
constexpr std::size_t kLanAttemptsPerStep = 32;

// Whole seconds since `since` reach `seconds`; a future instant has not passed.
bool seconds_passed(os::MonotonicTime now, os::MonotonicTime since, std::int64_t seconds) {
    if (now < since) return false;
    // The cast drops fractions, so 4.9 s counts as 4 and does not reach a limit of 5, while
    // exactly 5.0 s does.
    return std::chrono::duration_cast<std::chrono::seconds>(now - since).count() >= seconds;
}

// Every queued or wanted address keeps its target while the targets are in
// sync, so a missing one is the browser's own fault.
const settings::ProbeTarget& target_of(const std::map<std::string, settings::ProbeTarget>& targets,
                                       const std::string& address) {
    const auto it = targets.find(address);
    TOVEK_ASSERT(it != targets.end(), "no entry found for key");
    return it->second;
}

// Whether a queued target may start now: always when no host-name lookup
// runs; during one, only when one of its addresses is a literal socket
// address, so names wait for the lookup while literals go ahead.
bool probe_needs_no_lookup(bool lookup_running, const settings::ProbeTarget& target) {
    return !lookup_running || !parse_socket_addresses(target.probe_addresses).empty();
}

// The port of a normalised address text: digits (with an optional '+')
// after the last ':', else 27777.
std::uint16_t scan_port_of(std::string_view text) {
    auto address = net::parse_server_address(text, net::default_server_port);
    if (!address.ok()) return net::default_server_port;
    // With no ':' in the text, rfind gives npos and adding 1 wraps to 0, so the whole text is
    // tried as a port and anything but digits falls back to the default.
    std::string_view port = std::string_view(*address).substr(address->rfind(':') + 1);
    // std::from_chars does not accept a leading '+', so it is removed first; ":+28000" gives
    // 28000.
    if (!port.empty() && port.front() == '+') port.remove_prefix(1);
    std::uint16_t value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // A port that is empty, does not fit 16 bits (70000) or has trailing characters ("80x") yields
    // the default port, never a partly read number.
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size()) return net::default_server_port;
    return value;
}

// The previous views, with every target that expected no identity taking
// the one its answered probe proved when its new target expects exactly that.
settings::ProbeTargetViews views_with_proved_identities(const settings::ProbeTargetViews& previous,
                                                        const std::map<std::string, settings::ProbeOutcome>& results,
                                                        const std::vector<settings::ProbeTarget>& targets) {
    settings::ProbeTargetViews out = previous;
    for (auto& [address, identity] : out.pairs) {
        if (identity) continue;
        const auto result = results.find(address);
        if (result == results.end()) continue;
        const auto* reply = std::get_if<settings::ProbeReply>(&result->second);
        // A reply without a key must stop here: two empty optionals compare equal, so it would
        // otherwise match any target that expects no identity.
        if (reply == nullptr || !reply->server_key) continue;
        const bool expected = std::any_of(targets.begin(), targets.end(), [&](const settings::ProbeTarget& t) {
            return t.address == address && t.identity_key == reply->server_key;
        });
        if (expected) identity = reply->server_key;
    }
    return out;
}

}  // namespace

// Builds the target from everything known about the row. The row key doubles as the address under
// which wants, probes and results are filed, while probe_addresses holds where to connect.
settings::ProbeTarget ServerBrowser::probe_target_for_row(const std::string& key) const {
    const ServerEntry& entry = servers_.at(key);
    settings::ProbeTarget target;
    target.address = key;
    target.probe_addresses = entry.addresses;
    target.identity_key = remembered_key(key);
    // A remembered key takes precedence over the identity in the row's entry. take_snapshots
    // repeats this order, and the two must agree or finished results would be held back.
    if (!target.identity_key) target.identity_key = entry.identity;
    // A relay is offered only when the identity is known, the row has a public listing and a
    // coordinator is found for that identity; otherwise the target carries none.
    if (target.identity_key && entry.listing) {
        if (auto coordinator = coordinator_for_identity(*target.identity_key)) {
            target.relay = settings::ProbeRelay{*coordinator, entry.listing->address};
        }
    }
    for (const auto& address : entry.addresses) {
        if (auto it = lan_servers_.find(address); it != lan_servers_.end()) {
            target.advertised_key = judged_keys_.decoded(it->second.key);
            // The first of the row's addresses that has a LAN entry decides the advertised key;
            // later ones are not consulted.
            break;
        }
    }
    if (entry.listing) target.instance = entry.listing->instance;
    return target;
}

std::vector<settings::ProbeTarget> ServerBrowser::visible_probe_targets(std::size_t first_row,
                                                                        std::size_t row_count) const {
    std::vector<settings::ProbeTarget> targets;
    // Comparing the distance from first_row avoids computing first_row + row_count, which could
    // overflow. With 12 visible rows, first_row 10 and row_count 5, rows 10 and 11 are taken; a
    // first_row past the end gives no targets.
    for (std::size_t i = first_row; i < visible_.size() && i - first_row < row_count; ++i)
        targets.push_back(probe_target_for_row(visible_[i]));
    return targets;
}

void ServerBrowser::poll_discovery(std::size_t first_row, std::size_t row_count) {
    // A failed start is ignored here because start_lan_scan has already set the next attempt 30 s
    // ahead, so a failure is not retried on every poll.
    if (!lan_scan_ && now() >= next_lan_scan_at_) (void)start_lan_scan(transport::lan_default_port);
    sync_probe_targets(visible_probe_targets(first_row, row_count));
}

// The result has the same order and length as the targets; sync_probe_targets relies on that when
// it pairs them by index.
std::vector<ProbeWant> probe_wants(std::span<const settings::ProbeTarget> targets) {
    std::vector<ProbeWant> wants;
    wants.reserve(targets.size());
    for (const settings::ProbeTarget& target : targets) wants.push_back({target.address, target.identity_key});
    return wants;
}

// Replaces the set of wanted targets without disturbing work that is still valid. Results, probes,
// queue entries and the lookup of changed targets are dropped first, then the changed targets are
// queued again, so no outcome for an old target can be shown for a new one.
void ServerBrowser::sync_probe_targets(std::vector<settings::ProbeTarget> targets) {
    StatusRefresh& s = status_;
    // Taken before the loop below moves the targets away.
    settings::ProbeTargetViews next_views = settings::probe_target_views(targets);
    // A row learns its server's identity from its own answered probe, and
    // its target then expects that identity. The answer already proved it:
    // probing again would drop the answer, the identity with it, and the
    // target would flip back and forth without ever settling.
    const settings::ProbeTargetViews previous = views_with_proved_identities(s.views, s.results, targets);
    const settings::ProbeTargetTest test(previous, next_views);
    const auto unchanged = [&test](const std::string& address) { return test.probe_target_unchanged(address); };
    std::erase_if(s.results, [&](const auto& r) { return !unchanged(r.first); });
    std::erase_if(s.probes, [&](const auto& p) { return !unchanged(p.first); });
    std::erase_if(s.queue, [&](const ProbeWant& w) { return !unchanged(w.address); });
    if (s.lookup && !unchanged(s.lookup->address)) {
        s.lookup.reset();
        // The resolver may still answer for the dropped lookup; with the generation raised,
        // refresh_status ignores that answer.
        ++s.generation;
        s.resolver.release_pending();
    }
    std::vector<ProbeWant> wanted = probe_wants(targets);
    std::map<std::string, settings::ProbeTarget> by_address;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        settings::ProbeTarget& target = targets[i];
        if (!unchanged(target.address)) {
            s.queue.push_back(wanted[i]);
            // The old result of a changed target was erased above, so this marks the address as
            // being checked.
            s.results.try_emplace(target.address, settings::ProbeChecking{});
            s.queued_at = now();
        }
        // The key needs its own copy, because moving the target also moves the address string
        // inside it.
        std::string address = target.address;
        by_address.insert_or_assign(std::move(address), std::move(target));
    }
    s.wanted = std::move(wanted);
    s.targets = std::move(by_address);
    s.views = std::move(next_views);
}

// Discards everything known or running for one address and queues it again. An address that is no
// longer wanted only loses its state, since the targets map need not hold an entry for it.
void ServerBrowser::reprobe_target(const std::string& address) {
    StatusRefresh& s = status_;
    s.results.erase(address);
    s.probes.erase(address);
    std::erase_if(s.queue, [&](const ProbeWant& w) { return w.address == address; });
    if (s.lookup && s.lookup->address == address) {
        s.lookup.reset();
        ++s.generation;
        s.resolver.release_pending();
    }
    for (const ProbeWant& want : s.wanted) {
        if (want.address != address) continue;
        s.queue.push_back(want);
        s.results[address] = settings::ProbeChecking{};
        s.queued_at = now();
        break;
    }
}

std::array<std::size_t, 3> ServerBrowser::probe_state_counts() const {
    std::array<std::size_t, 3> counts{};
    // The slot is the index of the outcome's variant alternative, so readers depend on the order
    // of alternatives in ProbeOutcome, and the array must have one slot for each.
    for (const auto& [address, outcome] : status_.results) ++counts[outcome.index()];
    return counts;
}

core::Status<> ServerBrowser::start_lan_scan(std::uint16_t port) {
    // Set before the attempt, so failed scans are also spaced 30 s apart.
    next_lan_scan_at_ = now() + 30s;
    TOVEK_TRY(transport::LanScan scan, transport::discover_lan(port, *services_.lan, *services_.clock, *services_.random));
    // Reached only once the new scan exists; if discover_lan fails, a scan already open stays in
    // place.
    lan_scan_.reset();
    lan_scan_.emplace(std::move(scan));
    lan_scan_started_ = now();
    return core::ok_unit;
}

// Unlike poll_discovery, this does not wait for an open scan but replaces it, and it also pushes
// the next automatic scan 30 s back.
core::Status<> ServerBrowser::scan_lan(std::string_view address_text) {
    TOVEK_TRY_STATUS(start_lan_scan(scan_port_of(address_text)));
    rebuild_rows();
    return core::ok_unit;
}

void ServerBrowser::refresh_public_lists() { public_lists_.restart(); }

void ServerBrowser::apply_coordinators(const std::vector<settings::Endpoint>& endpoints) {
    if (public_lists_.apply_coordinators(endpoints, [this](const std::string& a) {
            for (const auto& [key, entry] : servers_) {
                // Listings are matched by how the address displays. The old snapshot described the
                // server at its previous route, so it is removed and the row probed again; neither
                // step alters servers_, which is being iterated.
                if (entry.listing && settings::address_displays_as(entry.listing->address, a)) {
                    if (snapshots_.erase(key) > 0) touch_row(key);
                    reprobe_target(key);
                }
            }
        })) {
        rebuild_rows();
    }
}

void ServerBrowser::set_public_lists_enabled(bool enabled) {
    if (enabled == public_lists_.enabled) return;
    refresh_public_lists();
    public_lists_.enabled = enabled;
}

// Probes every wanted row again. Rows that went unanswered lose their snapshot at once, while live
// status and other failures stay visible until a new outcome replaces them.
void ServerBrowser::refresh() {
    StatusRefresh& s = status_;
    std::erase_if(snapshots_, [this](const auto& entry) {
        const auto* failure = std::get_if<settings::ProbeFailure>(&entry.second.status);
        const bool unanswered = failure && (*failure == settings::ProbeFailure::NoResponse ||
                                            *failure == settings::ProbeFailure::LookupTimedOut);
        if (unanswered) touch_row(entry.first);
        return unanswered;
    });
    rebuild_rows();
    ++s.generation;
    s.probes.clear();
    s.lookup.reset();
    s.resolver.release_pending();
    s.queued_at = now();
    // Queuing each wanted address also keeps take_snapshots from copying the old results, which
    // try_emplace below leaves in place, back to the rows before a new probe has run.
    s.queue.assign(s.wanted.begin(), s.wanted.end());
    for (const ProbeWant& want : s.wanted) s.results.try_emplace(want.address, settings::ProbeChecking{});
    refresh_public_lists();
    if (!lan_scan_) (void)start_lan_scan(transport::lan_default_port);
}

// Starts the probe for a want whose addresses are already resolved. Either a route is stored in
// probes or a failure in results, so the want never ends up without an outcome to wait for.
void ServerBrowser::begin_probe(const ProbeWant& want, std::vector<transport::SocketAddress> addresses) {
    StatusRefresh& s = status_;
    const settings::ProbeTarget& target = target_of(s.targets, want.address);
    const auto failed = [&](const core::Error& error) {
        // take_snapshots passes over addresses with a running probe, so an older probe is removed
        // for the failure to reach the row.
        s.probes.erase(want.address);
        s.results[want.address] = classify_probe_error(error);
    };
    // Each probe presents a throw-away identity, never the player's.
    crypto::Ed25519Seed seed;
    if (auto filled = services_.random->fill(seed.span()); !filled.ok()) return failed(filled.error());
    auto identity = transport::build_noise(seed, *services_.random);
    // Wiped ahead of the error check, so the seed is cleared whether or not the identity could be
    // built.
    seed.wipe();
    if (!identity.ok()) return failed(identity.error());
    auto route = start_status_probe(std::move(addresses), std::move(*identity), target.identity_key, target.relay,
                                    target.instance);
    if (!route.ok()) return failed(route.error());
    s.probes.insert_or_assign(want.address, std::move(*route));
}

core::Result<JoinRoute> ServerBrowser::start_status_probe(std::vector<transport::SocketAddress> addresses,
                                                          std::shared_ptr<const transport::LocalIdentity> identity,
                                                          std::optional<transport::IdentityKey> expected,
                                                          const std::optional<settings::ProbeRelay>& relay,
                                                          std::optional<InstanceKey> instance) const {
    std::optional<AssistanceListing> listing;
    // Without a relay the listing stays empty and the route is started from the socket addresses
    // alone.
    if (relay) listing = AssistanceListing{relay->coordinator, relay->socket_address};
    return JoinRoute::start(std::move(addresses), std::move(identity), expected, instance, std::move(listing),
                            *services_.clock, *services_.random);
}

// Stores one LAN advertisement under its sender's address and returns whether it was stored. The
// caller rebuilds the rows once after a batch, so this only marks the merge as stale.
bool ServerBrowser::handle_lan_reply(const transport::LanReply& reply) {
    const std::string_view body(reinterpret_cast<const char*>(reply.advertisement.data()), reply.advertisement.size());
    auto advertisement = settings::read_advertisement_json(body);
    if (!advertisement.ok() || !settings::advertisement_usable(*advertisement, judged_keys_)) return false;
    std::string address = transport::format_socket_address(reply.source);
    // The limit applies to new addresses only; a server already in the list can still update its
    // entry when the list is full.
    if (!lan_servers_.contains(address) && lan_servers_.size() >= max_lan_servers) return false;
    // The time must be recorded before the address is moved into lan_servers_ on the next line.
    // Both maps share their keys, and the pruning after a scan depends on that.
    lan_seen_[address] = now();
    lan_servers_.insert_or_assign(std::move(address), std::move(*advertisement));
    rows_memo_.merge_stale = true;
    return true;
}

// Copies settled results to the rows' snapshots and returns whether any changed, so that rows are
// rebuilt only when needed. Wants still queued, in lookup or being probed are passed over.
bool ServerBrowser::take_snapshots() {
    const StatusRefresh& s = status_;
    bool changed = false;
    for (const ProbeWant& want : s.wanted) {
        if (s.probes.contains(want.address) || (s.lookup && s.lookup->address == want.address) ||
            std::find(s.queue.begin(), s.queue.end(), want) != s.queue.end()) {
            continue;
        }
        auto result = s.results.find(want.address);
        if (result == s.results.end() || std::holds_alternative<settings::ProbeChecking>(result->second)) continue;
        std::optional<transport::IdentityKey> expected = remembered_key(want.address);
        if (!expected) {
            if (auto it = servers_.find(want.address); it != servers_.end()) expected = it->second.identity;
        }
        // A result counts only for the identity the row expects now. If a want without a key was
        // answered with key K and the row has since learned K, the result waits until the next
        // sync gives the want K too.
        if (want.key != expected) continue;
        settings::StatusSnapshot snapshot;
        snapshot.key = want.key;
        if (const auto* failure = std::get_if<settings::ProbeFailure>(&result->second)) {
            snapshot.status = *failure;
        } else {
            const auto& reply = std::get<settings::ProbeReply>(result->second);
            // Round trip and relay use are left out, so a new probe that differs only in those
            // compares equal below and does not touch the row.
            snapshot.status = settings::LiveStatus{reply.map, reply.players, reply.capacity, reply.accepting};
        }
        auto [it, fresh] = snapshots_.try_emplace(want.address, snapshot);
        if (!fresh && it->second == snapshot) continue;
        it->second = std::move(snapshot);
        touch_row(want.address);
        changed = true;
    }
    return changed;
}

// Advances every stage once and is meant to be called repeatedly. An error return ends the step
// early, so the later stages then wait for the next call.
core::Status<> ServerBrowser::refresh_status() {
    StatusRefresh& s = status_;
    const os::MonotonicTime at = now();

    // Public lists, and the join's re-route when its server's listing moved.
    const bool lists_changed = public_lists_.poll([this](const std::string& a) {
        for (const auto& [key, entry] : servers_) {
            if (entry.listing && settings::address_displays_as(entry.listing->address, a)) {
                if (snapshots_.erase(key) > 0) touch_row(key);
                reprobe_target(key);
            }
        }
    });
    if (lists_changed) {
        rebuild_rows();
        const ServerEntry* entry = entry_with_address(join_target_);
        // The join is routed again only if the entry at its address still has the identity being
        // joined, and only if its names or instance differ from those in use.
        if (join_under_way() && join_key_ && entry && entry->listing && entry->identity == join_key_) {
            const bool same = entry->addresses == lookup_names_ && join_instance_ == entry->listing->instance;
            if (!same) {
                // Names and instance are copied before clear_join_state, and the instance is
                // assigned after it, so that whatever the reset clears cannot undo the new route.
                std::vector<std::string> names = entry->addresses;
                const InstanceKey instance = entry->listing->instance;
                clear_join_state();
                join_instance_ = instance;
                TOVEK_TRY_STATUS(request_lookup(std::move(names)));
            }
        }
    }

    // Wants queued too long.
    if (s.queued_at && seconds_passed(at, *s.queued_at, 5)) {
        for (const ProbeWant& want : s.queue) s.results[want.address] = settings::ProbeFailure::LookupTimedOut;
        s.queue.clear();
    }

    // The row lookup's answer.
    if (s.resolver.awaiting()) {
        if (auto answer = s.resolver.poll()) {
            // An answer to an abandoned lookup carries an older generation and is dropped here.
            if (answer->first == s.generation && s.lookup) {
                // Moved into a local because the lookup is reset before begin_probe uses the want.
                const ProbeWant want = std::move(*s.lookup);
                s.lookup.reset();
                if (answer->second.ok()) {
                    begin_probe(want, std::move(*answer->second));
                } else {
                    s.results[want.address] = classify_probe_error(answer->second.error());
                }
            }
        }
    }

    // The row lookup's deadline.
    if (s.lookup && seconds_passed(at, s.lookup_started, 5)) {
        s.results[s.lookup->address] = settings::ProbeFailure::LookupTimedOut;
        s.lookup.reset();
        ++s.generation;
        s.resolver.release_pending();
    }

    // Running probes, once each.
    for (auto it = s.probes.begin(); it != s.probes.end();) {
        auto polled = it->second.poll();
        if (!polled) {
            ++it;
            continue;
        }
        if (polled->ok()) {
            const GamePath& path = **polled;
            settings::ProbeReply reply;
            reply.map = path.status.status.map;
            reply.players = path.status.status.players;
            reply.capacity = path.status.status.capacity;
            reply.accepting = path.status.status.accepting;
            reply.round_trip = path.status.round_trip;
            reply.relayed = path.via_relay;
            reply.server_key = transport::IdentityKey::from_bytes(path.status.identity_key);
            s.results[it->first] = std::move(reply);
        } else {
            s.results[it->first] = classify_probe_error(polled->error());
        }
        it = s.probes.erase(it);
    }

    // Start one want.
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        const settings::ProbeTarget& target = target_of(s.targets, it->address);
        if (!probe_needs_no_lookup(s.lookup.has_value(), target)) continue;
        // A copy, since erasing the queue entry would invalidate a reference while the want is
        // still needed.
        const ProbeWant want = *it;
        // One address that does not parse fails the whole target, even if its others are usable.
        const bool all_parse = std::all_of(target.probe_addresses.begin(), target.probe_addresses.end(),
                                           [](const std::string& t) {
                                               return net::parse_server_address(t, net::default_server_port).ok();
                                           });
        if (!all_parse) {
            s.results[want.address] = settings::ProbeFailure::InvalidAddress;
            s.queue.erase(it);
            break;
        }
        // If any literal addresses are found, only those are probed and no lookup is made for the
        // target.
        if (auto literal = parse_socket_addresses(target.probe_addresses); !literal.empty()) {
            s.queue.erase(it);
            begin_probe(want, std::move(literal));
            break;
        }
        if (!s.resolver.started() && !s.resolver.start().ok()) {
            s.results[want.address] = settings::ProbeFailure::LookupUnavailable;
            s.queue.erase(it);
            break;
        }
        // If the request is refused, the want stays queued and is tried again on later calls until
        // the queue's 5 s limit turns it into a timeout.
        if (s.resolver.request(s.generation, target.probe_addresses).ok()) {
            s.lookup = want;
            s.lookup_started = at;
            s.queue.erase(it);
        }
        break;
    }

    // Settled results become the rows' snapshots.
    if (take_snapshots()) rebuild_rows();

    // The join lookup's answer.
    if (join_resolver_.awaiting()) {
        if (auto answer = join_resolver_.poll()) {
            if (answer->first == join_generation_ && join_lookup_started_) {
                // Cleared before the error is returned, so a failed lookup is reported once and
                // the deadline below no longer applies.
                join_lookup_started_.reset();
                if (!answer->second.ok()) return core::fail(std::move(answer->second).error());
                resolved_addresses_ = std::move(*answer->second);
            }
        }
    }

    // The join lookup's deadline.
    if (join_lookup_started_ && at > *join_lookup_started_ && at - *join_lookup_started_ > 5s) {
        clear_join_state();
        return core::fail(core::other_error("hostname lookup timed out"));
    }

    // LAN replies.
    if (lan_scan_) {
        bool stored = false;
        // A fixed number of attempts bounds the time spent here, so a flood of replies cannot hold
        // up the step; the rest is read on later calls.
        for (std::size_t attempt = 0; attempt < kLanAttemptsPerStep; ++attempt) {
            TOVEK_TRY(std::optional<transport::LanReply> reply, lan_scan_->next_reply());
            if (reply && handle_lan_reply(*reply)) stored = true;
        }
        if (stored) rebuild_rows();
        if (seconds_passed(now(), lan_scan_started_, 2)) {
            // Closing the scan after 2 s also lets poll_discovery open the next one, which it does
            // not do while a scan is open.
            lan_scan_.reset();
            const os::MonotonicTime closed_at = now();
            // With scans starting every 30 s, a server last heard at 0 s survives the scan that
            // closes at 32 s and is dropped at 62 s, so one missed scan does not remove it.
            std::erase_if(lan_seen_, [&](const auto& seen) { return seconds_passed(closed_at, seen.second, 60); });
            const std::size_t before = lan_servers_.size();
            // Runs after the pruning above: a server stays only while its address still has a
            // recent time in lan_seen_.
            std::erase_if(lan_servers_, [&](const auto& server) { return !lan_seen_.contains(server.first); });
            if (lan_servers_.size() < before) {
                rows_memo_.merge_stale = true;
                rebuild_rows();
            }
        }
    }
    return core::ok_unit;
}

}  // namespace tovek::frontend
