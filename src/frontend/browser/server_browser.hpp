#pragma once
// The server browser: the player's server book, the join with its pinned
// server identity, the server rows (one per server, grouped by identity)
// with their live status, the LAN scan and the public lists. It lives on the
// main thread and never blocks: host names resolve on "tovek-dns" workers,
// sockets are non-blocking, and every operation is a poll from the idle step.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "frontend/browser/hostname_resolver.hpp"
#include "frontend/browser/join_route.hpp"
#include "frontend/browser/public_lists.hpp"
#include "frontend/browser/session_recovery.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "settings/endpoint.hpp"
#include "settings/probe_targets.hpp"
#include "settings/server_book.hpp"
#include "settings/status_records.hpp"
#include "transport/identity.hpp"
#include "transport/identity_key.hpp"
#include "transport/lan_discovery.hpp"

namespace tovek::net {
class ClientSession;
}

namespace tovek::frontend {

inline constexpr std::uint64_t max_book_bytes = 131'072;
inline constexpr std::size_t max_lan_servers = 256;

// --- the book file ------------------------------------------------------------

// The profile folder's servers.json: a missing file is an empty book; more
// than 128 KiB, a reader error or a book that fails its checks is an error.
core::Result<settings::Book> read_server_book(const std::filesystem::path& profile_folder);
// Whole or not at all; "server list is full; forget an unused entry" past
// 128 KiB, with nothing touched.
core::Status<> write_book(const settings::Book& book, const std::filesystem::path& path);

// --- rows ---------------------------------------------------------------------

// What the book says of a row's server: any favourite, the latest join.
struct SavedSummary {
    std::optional<std::string> identity_text;
    std::uint64_t last_joined = 0;
    bool favorite = false;
    friend bool operator==(const SavedSummary&, const SavedSummary&) = default;
};

// One server as the rows show it: every address merged into it, grouped
// by its identity when one is known.
struct ServerEntry {
    std::vector<std::string> addresses;  // in the order first merged; never empty
    std::string name;
    std::optional<SavedSummary> saved;
    std::optional<Listing> listing;
    std::optional<transport::IdentityKey> identity;
};

struct BrowserFilter {
    std::string search;
    bool free_slots_only = false;
    bool favorites_only = false;
    friend bool operator==(const BrowserFilter&, const BrowserFilter&) = default;
};

enum class Accepting : std::uint8_t { No, Yes, Unknown };

// What the search test sees of one address of a row.
struct RowView {
    std::string_view address;
    std::string_view name;
    std::optional<std::string_view> map;  // absent while the map is not known
    Accepting accepting = Accepting::Unknown;
    bool favorite = false;
};

// The filter as the search test applies it: the chips, and the search text
// trimmed and lower-cased once for every row of a rebuild.
struct RowSearch {
    std::string needle;
    bool free_slots_only = false;
    bool favorites_only = false;
};
RowSearch row_search(const BrowserFilter& filter);
// The chips first; then the search text inside the lower-cased address, name
// or map; a row whose map is unknown always passes.
bool row_matches_search(const RowSearch& search, const RowView& view);
// "Checking…", a failure's text, "Not accepting players", or
// "{map} · {players}/{capacity} · {n} ms" with " (Relay)" over a relay.
std::string row_status_text(const settings::ProbeOutcome& outcome);
// The failure a probe or lookup error shows as.
settings::ProbeFailure classify_probe_error(const core::Error& error);

// --- status -------------------------------------------------------------------

struct ProbeWant {
    std::string address;
    std::optional<transport::IdentityKey> key;
    friend bool operator==(const ProbeWant&, const ProbeWant&) = default;
};

// What each target asks of a probe (its address and expected key), in order.
std::vector<ProbeWant> probe_wants(std::span<const settings::ProbeTarget> targets);

struct StatusRefresh {
    explicit StatusRefresh(AddressLookup lookup) : resolver(std::move(lookup)) {}
    HostnameResolver resolver;
    std::vector<ProbeWant> wanted;
    std::deque<ProbeWant> queue;
    std::optional<ProbeWant> lookup;
    os::MonotonicTime lookup_started{};
    std::optional<os::MonotonicTime> queued_at;
    std::map<std::string, settings::ProbeTarget> targets;
    settings::ProbeTargetViews views;
    std::uint64_t generation = 0;
    std::map<std::string, settings::ProbeOutcome> results;
    std::map<std::string, JoinRoute> probes;

    bool busy() const noexcept { return !queue.empty() || lookup.has_value() || !probes.empty(); }
};

// --- the browser --------------------------------------------------------------

struct BrowserServices {
    const os::Clock* clock = &os::system_clock();
    crypto::RandomSource* random = &crypto::system_random();
    AddressLookup lookup = system_address_lookup();
    transport::LanPlatform* lan = &transport::system_lan_platform();
    DirectorySource directories;                   // none: no public lists can be reached
    std::function<void(std::string_view)> lines;  // standard error, one line per call
};

class ServerBrowser {
public:
    // Never fails: a book that cannot be read becomes book_error. No profile
    // folder: "no local profile directory".
    static ServerBrowser load(std::optional<std::filesystem::path> profile_folder,
                              const std::vector<settings::Endpoint>& coordinators, BrowserServices services = {});

    ServerBrowser(ServerBrowser&&) noexcept = default;
    ServerBrowser& operator=(ServerBrowser&&) noexcept = default;

    // --- book ---
    core::Status<> toggle_favorite(std::string_view address);
    core::Status<> forget(std::string_view address);
    // Pins the key the joined server proved in the book.
    core::Status<> remember_server_identity(const std::array<std::uint8_t, 32>& key);
    std::optional<transport::IdentityKey> remembered_key(std::string_view address) const;
    // The book entry of a typed address (canonical, port 27777).
    std::optional<settings::Entry> book_entry(std::string_view address) const;

    // --- join ---
    core::Status<> begin_join(std::string_view address, std::optional<transport::IdentityKey> supplied_key = {});
    // Nothing yet, the error that ends the join, or the path to build the
    // session on.
    std::optional<core::Result<GamePath>> prepare_join_route();
    void clear_join_state();
    core::Result<std::shared_ptr<const transport::LocalIdentity>> player_identity();
    core::Status<> request_lookup(std::vector<std::string> names);
    std::optional<settings::Endpoint> coordinator_for_identity(const transport::IdentityKey& key) const;
    const std::string& join_target() const noexcept { return join_target_; }
    bool identity_remembered() const noexcept { return identity_remembered_; }
    bool join_lookup_pending() const noexcept { return join_lookup_started_.has_value(); }
    bool join_route_pending() const noexcept { return join_route_.has_value() || !resolved_addresses_.empty(); }
    bool join_under_way() const noexcept {
        return join_lookup_started_.has_value() || join_route_.has_value() || !resolved_addresses_.empty();
    }

    // --- recovery ---
    // Once per idle step while a session runs: a replacement path when its
    // link stalls, a better direct path while it is healthy.
    void recover_session(net::ClientSession& session);
    // The known addresses of the session's server: its current one, its
    // direct hints and its rows' literal addresses (at most 128), then the
    // LAN servers advertising its key while room remains; sorted.
    std::vector<transport::SocketAddress> recovery_addresses(const net::ClientSession& session) const;
    const SessionRecovery& recovery() const noexcept { return recovery_; }

    // --- rows and status ---
    void rebuild_rows();
    void poll_discovery(std::size_t first_row, std::size_t row_count);
    void sync_probe_targets(std::vector<settings::ProbeTarget> targets);
    // What a status probe of the row with this key needs: its addresses,
    // the identity it should prove and the coordinator that may relay it.
    settings::ProbeTarget probe_target_for_row(const std::string& key) const;
    // The probe target of each visible row from `first_row`, at most
    // `row_count` of them, in row order.
    std::vector<settings::ProbeTarget> visible_probe_targets(std::size_t first_row, std::size_t row_count) const;
    core::Status<> start_lan_scan(std::uint16_t port);
    core::Status<> scan_lan(std::string_view address_text);
    void refresh();
    void refresh_public_lists();
    core::Status<> refresh_status();
    // Forgets all that is known of the target and, while it is wanted,
    // queues it again as Checking.
    void reprobe_target(const std::string& address);
    // Public lists follow the coordinators setting.
    void apply_coordinators(const std::vector<settings::Endpoint>& endpoints);
    void set_public_lists_enabled(bool enabled);
    std::array<std::size_t, 3> probe_state_counts() const;

    // The row key of each shown row, top to bottom.
    const std::vector<std::string>& rows() const noexcept { return visible_; }
    const std::map<std::string, ServerEntry>& servers() const noexcept { return servers_; }
    const ServerEntry* row(std::size_t index) const;
    // The row's status (Checking while it has no result), or nothing.
    std::optional<settings::ProbeOutcome> row_outcome(const std::string& key) const;
    std::optional<std::size_t> selection;
    bool forget_armed = false;
    BrowserFilter filter;
    std::size_t scroll = 0;

    const settings::Book& book() const noexcept { return book_; }
    const std::optional<std::string>& book_error() const noexcept { return book_error_; }
    const StatusRefresh& status() const noexcept { return status_; }
    const PublicLists& public_lists() const noexcept { return public_lists_; }
    const std::map<std::string, settings::StatusSnapshot>& snapshots() const noexcept { return snapshots_; }
    bool lan_scan_open() const noexcept { return lan_scan_.has_value(); }

private:
    explicit ServerBrowser(BrowserServices services);
    os::MonotonicTime now() const { return services_.clock->now_monotonic(); }
    void line(std::string_view text) const;
    core::Status<> update_book(const std::function<core::Status<>(settings::Book&)>& step);
    std::optional<std::string> key_of_server(const std::string& address) const;
    const ServerEntry* entry_with_address(std::string_view address) const;
    std::optional<transport::IdentityKey> identity_for_address(const std::string& address) const;
    void begin_probe(const ProbeWant& want, std::vector<transport::SocketAddress> addresses);
    // A status probe: a connection attempt of the join machinery for the
    // addresses under the given identity, held to the expected server
    // identity and instance, and assisted by the relay's coordinator when
    // the target offers one.
    core::Result<JoinRoute> start_status_probe(std::vector<transport::SocketAddress> addresses,
                                               std::shared_ptr<const transport::LocalIdentity> identity,
                                               std::optional<transport::IdentityKey> expected,
                                               const std::optional<settings::ProbeRelay>& relay,
                                               std::optional<InstanceKey> instance) const;
    // A status probe of the recovery addresses as direct candidates that
    // must prove both server keys; none (nothing to probe) for an empty list.
    core::Result<std::optional<GameServerConnect>> probe_direct_paths(
        const std::vector<transport::SocketAddress>& addresses,
        std::shared_ptr<const transport::LocalIdentity> identity, const transport::IdentityKey& server_key,
        const InstanceKey& instance);
    bool handle_lan_reply(const transport::LanReply& reply);
    bool take_snapshots();
    // The rebuild in parts: merging every source into `servers_`, the
    // display order of all rows, and whether one row passes the filter.
    void merge_rows();
    void order_rows();
    bool row_shown(const std::string& key, const ServerEntry& entry, const RowSearch& search) const;
    bool proved_identities_changed() const;
    void note_proved_identities();
    // A row's snapshot was stored or dropped, or its listing changed in
    // place: the next rebuild filters it again.
    void touch_row(const std::string& key) { rows_memo_.touched.insert(key); }
    bool take_listings_changed_in_place();
    bool take_proved_identities_in_place();

    BrowserServices services_;
    std::optional<std::filesystem::path> profile_folder_;
    settings::Book book_;
    std::optional<std::string> book_error_;

    std::string join_target_;
    std::optional<transport::IdentityKey> join_key_;
    std::optional<InstanceKey> join_instance_;
    bool identity_remembered_ = false;
    std::uint64_t join_generation_ = 0;
    HostnameResolver join_resolver_;
    std::optional<os::MonotonicTime> join_lookup_started_;
    std::vector<std::string> lookup_names_;
    std::vector<transport::SocketAddress> resolved_addresses_;
    std::optional<JoinRoute> join_route_;
    std::shared_ptr<const transport::LocalIdentity> identity_cache_;
    SessionRecovery recovery_;

    std::map<std::string, ServerEntry> servers_;  // by row key
    std::vector<std::string> visible_;
    // What the rows were last built from. Merging is the costly part of a
    // rebuild and is redone only when a source the merge reads changed;
    // otherwise only the rows whose status snapshot changed are filtered
    // again (all of them when the filter changed).
    struct RowSlot {
        const std::string* key;     // into servers_
        const ServerEntry* entry;   // into servers_
        bool shown = false;
    };
    struct RowsMemo {
        bool merge_stale = true;  // the book or the LAN servers changed
        std::uint64_t index_version = 0;  // of the public index the rows hold
        // The identities answered probes proved, by address, when last merged.
        std::vector<std::pair<std::string, transport::IdentityKey>> proved;
        std::vector<RowSlot> order;  // every row, in display order
        std::map<std::string_view, std::size_t> slot_of;  // row key -> place in `order`
        std::map<std::array<std::uint8_t, 32>, std::size_t> slot_of_identity;
        std::set<std::string> touched;
        BrowserFilter filter;
        std::optional<std::size_t> selection;  // as the last rebuild left it
    };
    RowsMemo rows_memo_;
    std::map<std::string, settings::StatusSnapshot> snapshots_;
    StatusRefresh status_;
    PublicLists public_lists_;
    std::optional<transport::LanScan> lan_scan_;
    os::MonotonicTime lan_scan_started_{};
    os::MonotonicTime next_lan_scan_at_{};
    std::map<std::string, settings::Advertisement> lan_servers_;
    // Every key text the browser reads (book, listings, LAN), decoded once.
    mutable settings::JudgedKeys judged_keys_;
    std::map<std::string, os::MonotonicTime> lan_seen_;
};

}  // namespace tovek::frontend
