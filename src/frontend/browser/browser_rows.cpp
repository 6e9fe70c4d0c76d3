// The server rows: every source merged into one row per server (grouped by
// the server's identity where one is known), with row keys that survive
// rebuilds; the search and chip filter, the order, the status texts.

#include <algorithm>
#include <set>

#include "frontend/browser/server_browser.hpp"
#include "frontend/unicode_lower.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend {

namespace {

// Only the haystack is lowered here. The needle must already be in lower case, which row_search
// sees to once per rebuild.
bool contains(std::string_view haystack, std::string_view lowered_needle) {
    return lower_case(haystack).find(lowered_needle) != std::string::npos;
}

// Whether the first row sorts before the second: favourites first, then
// the later join; equal rows keep their order under a stable sort.
bool row_order(const ServerEntry& a, const ServerEntry& b) noexcept {
    // A row with no book entry counts as no favourite and as joined at 0, so it sorts after the
    // rows that were joined.
    const auto favorite = [](const ServerEntry& e) { return e.saved && e.saved->favorite; };
    const auto joined = [](const ServerEntry& e) { return e.saved ? e.saved->last_joined : 0; };
    if (favorite(a) != favorite(b)) return favorite(a);
    return joined(a) > joined(b);
}

}  // namespace

// A search of nothing but white space becomes an empty needle, which matches every row.
RowSearch row_search(const BrowserFilter& filter) {
    return RowSearch{lower_case(trim_white_space(filter.search)), filter.free_slots_only, filter.favorites_only};
}

bool row_matches_search(const RowSearch& search, const RowView& view) {
    if (search.favorites_only && !view.favorite) return false;
    // Only a known refusal drops the row. One whose state is unknown passes the free-slots filter.
    if (search.free_slots_only && view.accepting == Accepting::No) return false;
    const std::string_view needle = search.needle;
    if (needle.empty()) return true;
    if (contains(view.address, needle) || contains(view.name, needle)) return true;
    // A row with no map known passes any needle. An empty map is different: it is searched, and no
    // needle is found in it.
    if (view.map) return contains(*view.map, needle);
    return true;
}

// A reply from a server with 3 of 16 players and a round trip of 42.9 ms reads as the map, then
// 3/16, then 42 ms, since the cast drops the fraction.
std::string row_status_text(const settings::ProbeOutcome& outcome) {
    if (std::holds_alternative<settings::ProbeChecking>(outcome)) return "Checking\u2026";
    if (const auto* failure = std::get_if<settings::ProbeFailure>(&outcome)) {
        return std::string(settings::probe_failure_text(*failure));
    }
    const auto& reply = std::get<settings::ProbeReply>(outcome);
    if (!reply.accepting) return "Not accepting players";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(reply.round_trip).count();
    return reply.map + " \u00b7 " + std::to_string(reply.players) + "/" + std::to_string(reply.capacity) + " \u00b7 " +
           std::to_string(ms) + " ms" + (reply.relayed ? " (Relay)" : "");
}

settings::ProbeFailure classify_probe_error(const core::Error& error) {
    // The text is tested before the kind, because an instance change has no kind of its own here.
    // The wording must stay equal to that of the error it looks for.
    if (error.text().find("server instance changed") != std::string::npos) return settings::ProbeFailure::InstanceChanged;
    switch (error.kind()) {
        case core::ErrorKind::PermissionDenied: return settings::ProbeFailure::IdentityChanged;
        case core::ErrorKind::Unsupported: return settings::ProbeFailure::DifferentVersion;
        case core::ErrorKind::InvalidData: return settings::ProbeFailure::InvalidStatus;
        case core::ErrorKind::ConnectionAborted: return settings::ProbeFailure::ConnectionUnavailable;
        default: return settings::ProbeFailure::NoResponse;
    }
}

// visible_ holds row keys, not entries, so the index is turned into a key and then looked up. The
// pointer is good until the rows are merged again.
const ServerEntry* ServerBrowser::row(std::size_t index) const {
    if (index >= visible_.size()) return nullptr;
    auto it = servers_.find(visible_[index]);
    return it == servers_.end() ? nullptr : &it->second;
}

std::optional<settings::ProbeOutcome> ServerBrowser::row_outcome(const std::string& key) const {
    if (auto it = status_.results.find(key); it != status_.results.end()) return it->second;
    return std::nullopt;
}

// The identity an address is known by: remembered, else proved by an
// answered probe, else advertised on the LAN.
std::optional<transport::IdentityKey> ServerBrowser::identity_for_address(const std::string& address) const {
    if (auto key = remembered_key(address)) return key;
    if (auto it = status_.results.find(address); it != status_.results.end()) {
        // A reply that carries no key proves nothing, and the search goes on to the LAN.
        if (const auto* reply = std::get_if<settings::ProbeReply>(&it->second); reply && reply->server_key) {
            return reply->server_key;
        }
    }
    if (auto it = lan_servers_.find(address); it != lan_servers_.end()) return judged_keys_.decoded(it->second.key);
    return std::nullopt;
}

// Walks the results and the noted proofs side by side, which works because the notes were taken in
// the same order. The last comparison finds proofs that went away: with a and b noted and only a
// left, i ends at 1 against a size of 2.
bool ServerBrowser::proved_identities_changed() const {
    std::size_t i = 0;
    for (const auto& [address, outcome] : status_.results) {
        const auto* reply = std::get_if<settings::ProbeReply>(&outcome);
        if (reply == nullptr || !reply->server_key) continue;
        if (i >= rows_memo_.proved.size() || rows_memo_.proved[i].first != address ||
            rows_memo_.proved[i].second != *reply->server_key) {
            return true;
        }
        ++i;
    }
    return i != rows_memo_.proved.size();
}

// Call this only once the rows have taken the proofs in. Noted earlier, a change would no longer
// be seen and the rows would keep the old identities.
void ServerBrowser::note_proved_identities() {
    rows_memo_.proved.clear();
    for (const auto& [address, outcome] : status_.results) {
        const auto* reply = std::get_if<settings::ProbeReply>(&outcome);
        if (reply && reply->server_key) rows_memo_.proved.emplace_back(address, *reply->server_key);
    }
}

// Groups the book, then the LAN, then the public listings, and gives each group a row key. The
// order decides the names: a LAN name only fills an empty one, while a listing's name replaces
// what was there.
void ServerBrowser::merge_rows() {
    std::map<std::string, ServerEntry> groups;  // by identity hex, else by address
    const auto merge = [&groups](const std::string& address,
                                 const std::optional<transport::IdentityKey>& identity) -> ServerEntry& {
        // Two addresses known by the same key land in one group. An address with no known identity
        // forms a group under its own text.
        auto [it, fresh] = groups.try_emplace(identity ? identity->to_hex() : address);
        if (fresh) it->second.identity = identity;
        auto& addresses = it->second.addresses;
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
        return it->second;
    };
    for (const auto& [address, entry] : book_.servers) {
        const auto identity = identity_for_address(address);
        ServerEntry& row = merge(address, identity);
        if (!row.saved) row.saved = SavedSummary{};
        // A row with several book entries is a favourite if any of them is, and takes the latest
        // join: entries joined at 100 and 250 give 250.
        row.saved->favorite = row.saved->favorite || entry.favorite;
        row.saved->last_joined = std::max(row.saved->last_joined, entry.joined);
        row.saved->identity_text = identity ? std::optional(identity->to_hex()) : std::nullopt;
        if (!entry.name.empty()) row.name = entry.name;
    }
    for (const auto& [address, advertisement] : lan_servers_) {
        ServerEntry& row = merge(address, identity_for_address(address));
        if (row.name.empty()) row.name = advertisement.name;
    }
    for (const auto& [index_address, listing] : public_lists_.index()) {
        const auto identity = judged_keys_.decoded(listing.key);
        std::vector<std::string> texts;
        texts.push_back(transport::format_socket_address(listing.address));
        for (const auto& a : listing.addresses) texts.push_back(transport::format_socket_address(a));
        for (const std::string& text : texts) {
            if (auto it = book_.servers.find(text); it != book_.servers.end() && it->second.key) {
                const auto pinned = judged_keys_.decoded(*it->second.key);
                // An address the book pins to one key is not given to a listing with another key
                // or with an undecodable one. Only that address is skipped; the listing's other
                // addresses can still join its row.
                if (pinned && (!identity || *identity != *pinned)) continue;
            }
            ServerEntry& row = merge(text, identity);
            row.name = listing.name;
            row.listing = listing;
        }
    }

    // Row keys that stay with their server across rebuilds.
    std::map<std::string, std::string> key_by_identity;
    for (const auto& [key, entry] : servers_) {
        if (entry.identity) key_by_identity.emplace(entry.identity->to_hex(), key);
    }
    // Records who owns each address after the grouping, to test below whether an old row key still
    // belongs to its server.
    std::map<std::string, std::optional<transport::IdentityKey>> identity_by_address;
    for (const auto& [group, entry] : groups) {
        for (const auto& a : entry.addresses) identity_by_address[a] = entry.identity;
    }
    std::map<std::string, ServerEntry> next;
    for (auto& [group, entry] : groups) {
        std::optional<std::string> candidate;
        if (entry.identity) {
            // The old row of the same identity is preferred, even if the server's addresses have
            // changed. Failing that, the first address that was a row key is taken.
            if (auto it = key_by_identity.find(entry.identity->to_hex()); it != key_by_identity.end()) {
                candidate = it->second;
            }
        }
        if (!candidate) {
            for (const auto& a : entry.addresses) {
                if (servers_.contains(a)) {
                    candidate = a;
                    break;
                }
            }
        }
        if (candidate) {
            // An old key is given up when its address now belongs to another server. Say row A had
            // identity K, and now A proves L while B has K: K's group would claim A again, so it
            // is stored under B and A goes to L's group.
            if (auto held = identity_by_address.find(*candidate);
                held != identity_by_address.end() && held->second != entry.identity) {
                candidate.reset();
            }
        }
        std::string key = candidate ? *candidate : entry.addresses.front();
        next.insert_or_assign(std::move(key), std::move(entry));
    }
    // This destroys the old entries that rows_memo_.order still points to, so order_rows must run
    // before the order is used again.
    servers_ = std::move(next);
    for (auto it = snapshots_.begin(); it != snapshots_.end();) {
        auto row = servers_.find(it->first);
        // A snapshot stays only with the identity it was taken for. Otherwise a row could show the
        // status of a server that used to have its key.
        const bool keep = row != servers_.end() && row->second.identity == it->second.key;
        it = keep ? std::next(it) : snapshots_.erase(it);
    }
}

void ServerBrowser::order_rows() {
    // Favourites first, the latest join first, ties in row-key order. The
    // filter only drops rows from this order, so it is sorted once per merge.
    auto& order = rows_memo_.order;
    order.clear();
    order.reserve(servers_.size());
    // The slots point at the map's own keys and entries. std::map does not move its elements, so
    // they hold until the next merge replaces servers_.
    for (const auto& [key, entry] : servers_) order.push_back(RowSlot{&key, &entry, false});
    std::stable_sort(order.begin(), order.end(),
                     [](const RowSlot& x, const RowSlot& y) { return row_order(*x.entry, *y.entry); });
    rows_memo_.slot_of.clear();
    rows_memo_.slot_of_identity.clear();
    for (std::size_t i = 0; i < order.size(); ++i) {
        rows_memo_.slot_of.emplace(*order[i].key, i);
        if (order[i].entry->identity) rows_memo_.slot_of_identity.emplace(order[i].entry->identity->bytes(), i);
    }
}

// Tries to apply changed proofs without a merge. All checks come before the first change, so on
// false no row has been altered and the caller can merge from a consistent state.
bool ServerBrowser::take_proved_identities_in_place() {
    // The addresses whose proved identity appeared, went or changed.
    std::vector<std::string> changed;
    {
        // Steps through two lists in address order. With a and c noted before and b and c proved
        // now, a is reported as gone, b as new, and c only if its key differs.
        auto old = rows_memo_.proved.begin();
        const auto old_end = rows_memo_.proved.end();
        for (const auto& [address, outcome] : status_.results) {
            const auto* reply = std::get_if<settings::ProbeReply>(&outcome);
            if (reply == nullptr || !reply->server_key) continue;
            for (; old != old_end && old->first < address; ++old) changed.push_back(old->first);
            if (old != old_end && old->first == address) {
                if (old->second != *reply->server_key) changed.push_back(address);
                ++old;
            } else {
                changed.push_back(address);
            }
        }
        for (; old != old_end; ++old) changed.push_back(old->first);
    }
    // A proof counts only for the book's and the LAN's addresses. One alone
    // in its row, outside every public listing and taking an identity no
    // other row has, changes only that row; anything else is merged again.
    struct Update {
        ServerEntry* entry;
        const std::string* key;
        std::optional<transport::IdentityKey> identity;
    };
    std::vector<Update> updates;
    std::set<std::array<std::uint8_t, 32>> claimed;
    for (const std::string& address : changed) {
        if (!book_.servers.contains(address) && !lan_servers_.contains(address)) continue;
        if (!public_lists_.index().empty()) return false;
        auto row = servers_.find(address);
        if (row == servers_.end() || row->second.listing || row->second.addresses.size() != 1 ||
            row->second.addresses.front() != address) {
            return false;
        }
        std::optional<transport::IdentityKey> identity = identity_for_address(address);
        // A changed proof need not change the row, for example when the book's remembered key
        // takes precedence over it.
        if (identity == row->second.identity) continue;
        // An identity that some row already holds, or that two changed addresses take at once,
        // means rows have to be joined. claimed finds the second case, which the index cannot show
        // before the updates are made.
        if (identity && (rows_memo_.slot_of_identity.contains(identity->bytes()) ||
                         !claimed.insert(identity->bytes()).second)) {
            return false;
        }
        updates.push_back({&row->second, &row->first, std::move(identity)});
    }
    for (Update& u : updates) {
        if (u.entry->identity) rows_memo_.slot_of_identity.erase(u.entry->identity->bytes());
        // The slot number stays valid because the row order depends on favourites, join times and
        // row keys, not on identities.
        if (u.identity) rows_memo_.slot_of_identity.emplace(u.identity->bytes(), rows_memo_.slot_of.at(*u.key));
        if (u.entry->saved) u.entry->saved->identity_text = u.identity ? std::optional(u.identity->to_hex()) : std::nullopt;
        u.entry->identity = std::move(u.identity);
        touch_row(*u.key);
    }
    note_proved_identities();
    return true;
}

bool ServerBrowser::take_listings_changed_in_place() {
    // A listing that changed in place (same key, same addresses) only
    // changes the copy its row holds, and the row's name: no regrouping.
    const auto changed = public_lists_.listings_changed_since(rows_memo_.index_version);
    if (!changed) return false;
    struct Update {
        const std::string* key;
        ServerEntry* entry;
        const Listing* listing;
    };
    std::vector<Update> updates;
    // As with the proofs, the updates are collected first and applied only when none of the
    // addresses calls for a merge.
    for (const std::string& address : *changed) {
        const auto it = public_lists_.index().find(address);
        if (it == public_lists_.index().end()) return false;
        const auto identity = judged_keys_.decoded(it->second.key);
        if (!identity) return false;  // grouped by address: merge again
        const auto slot = rows_memo_.slot_of_identity.find(identity->bytes());
        if (slot == rows_memo_.slot_of_identity.end()) continue;  // every address of it was left out
        auto row = servers_.find(*rows_memo_.order[slot->second].key);
        if (row == servers_.end() || !row->second.listing) continue;
        updates.push_back({&row->first, &row->second, &it->second});
    }
    for (const Update& u : updates) {
        u.entry->listing = *u.listing;
        // The name plays no part in the order, so the rows need no sorting, but a search may now
        // match differently.
        u.entry->name = u.listing->name;
        touch_row(*u.key);
    }
    // Noted only on success. After a false return the old version stands until the full merge
    // records the new one.
    rows_memo_.index_version = public_lists_.index_version();
    return true;
}

// Map and acceptance come from the listing, else the snapshot, else the LAN. The row is shown if
// any of its addresses passes the search.
bool ServerBrowser::row_shown(const std::string& key, const ServerEntry& entry, const RowSearch& search) const {
    const settings::StatusSnapshot* a = nullptr;
    if (auto it = snapshots_.find(key); it != snapshots_.end()) a = &it->second;
    const settings::Advertisement* l = nullptr;
    for (const auto& address : entry.addresses) {
        if (auto it = lan_servers_.find(address); it != lan_servers_.end()) {
            l = &it->second;
            break;
        }
    }
    const bool favorite = entry.saved && entry.saved->favorite;
    std::optional<std::string_view> map;
    Accepting accepting = Accepting::Unknown;
    if (entry.listing) {
        map = entry.listing->map;
        accepting = entry.listing->accepting ? Accepting::Yes : Accepting::No;
    } else if (a) {
        if (const auto* failure = std::get_if<settings::ProbeFailure>(&a->status)) {
            // A server that gave no answer or whose lookup timed out is hidden, unless it is seen
            // on the LAN or is a favourite. Other failures keep the row, so that their reason can
            // be shown.
            if (!l && !favorite &&
                (*failure == settings::ProbeFailure::NoResponse || *failure == settings::ProbeFailure::LookupTimedOut)) {
                return false;
            }
            // Empty rather than absent: an absent map would let the failed row pass every search.
            map = std::string_view();
            accepting = Accepting::No;
        } else {
            const auto& live = std::get<settings::LiveStatus>(a->status);
            map = live.map;
            accepting = live.accepting ? Accepting::Yes : Accepting::No;
        }
    } else if (l) {
        map = l->map;
    }
    // Each address is tried with the row's common name, so searching for any address of a merged
    // server finds its one row.
    for (const auto& address : entry.addresses) {
        RowView view{address, entry.name.empty() ? std::string_view(address) : std::string_view(entry.name), map,
                     accepting, favorite};
        if (row_matches_search(search, view)) return true;
    }
    return false;
}

// Does the least work that the changes allow: nothing, the touched rows only, a new filter pass
// over all rows, or a full merge. Every path that goes on rebuilds visible_ and then finds the
// selection again.
void ServerBrowser::rebuild_rows() {
    RowsMemo& memo = rows_memo_;
    // The selection to restore.
    std::optional<std::string> previous_key;
    std::optional<transport::IdentityKey> previous_identity;
    // Taken down before anything changes, because a merge replaces servers_ and the index means
    // nothing once visible_ is refilled.
    if (selection && *selection < visible_.size()) {
        previous_key = visible_[*selection];
        if (auto it = servers_.find(*previous_key); it != servers_.end()) previous_identity = it->second.identity;
    }

    bool merge = memo.merge_stale;
    // The cheaper update is tried first, and a merge follows only if it refuses.
    if (!merge && proved_identities_changed()) merge = !take_proved_identities_in_place();
    if (!merge && memo.index_version != public_lists_.index_version()) {
        merge = !take_listings_changed_in_place();
    }
    const bool refilter = merge || memo.filter != filter;
    // A selection that differs from the noted one does not return here. It is checked against the
    // rows below, so an index past the end becomes no selection.
    if (!refilter && memo.touched.empty()) {
        // Nothing the rows show changed: the selection stays where it is.
        if (selection == memo.selection) {
            if (!selection) forget_armed = false;
            return;
        }
    }
    const RowSearch search = row_search(filter);
    if (merge) {
        // order_rows has to follow directly, as the merge has freed the entries the old order
        // points to.
        merge_rows();
        order_rows();
        memo.merge_stale = false;
        memo.index_version = public_lists_.index_version();
        note_proved_identities();
    } else {
        for (const std::string& key : memo.touched) {
            // The snapshot must still belong to the identity its row is known by.
            auto snapshot = snapshots_.find(key);
            auto row = servers_.find(key);
            // Dropped before row_shown reads it, so that the row is not filtered by another
            // server's status.
            if (snapshot != snapshots_.end() && (row == servers_.end() || row->second.identity != snapshot->second.key)) {
                snapshots_.erase(snapshot);
            }
            if (auto slot = memo.slot_of.find(key); !refilter && slot != memo.slot_of.end()) {
                RowSlot& r = memo.order[slot->second];
                r.shown = row_shown(*r.key, *r.entry, search);
            }
        }
    }
    if (refilter) {
        // Needed after a merge as well as after a filter change, because order_rows creates every
        // slot as not shown.
        for (RowSlot& r : memo.order) r.shown = row_shown(*r.key, *r.entry, search);
        memo.filter = filter;
    }
    memo.touched.clear();
    visible_.clear();
    for (const RowSlot& r : memo.order) {
        if (r.shown) visible_.push_back(*r.key);
    }

    // The selection follows its server.
    std::optional<std::size_t> found;
    // If the selected row moves from index 2 to 0 after becoming a favourite, the selection
    // becomes 0. If the filter hides it, nothing is selected.
    if (previous_key) {
        for (std::size_t i = 0; i < visible_.size() && !found; ++i) {
            const ServerEntry& entry = servers_.at(visible_[i]);
            if (previous_identity) {
                // With a known identity, the address alone is not enough: a different server that
                // now answers there does not inherit the selection.
                if (entry.identity == previous_identity) found = i;
            } else if (visible_[i] == *previous_key ||
                       std::find(entry.addresses.begin(), entry.addresses.end(), *previous_key) != entry.addresses.end()) {
                found = i;
            }
        }
    }
    selection = found;
    // Losing the selected row also disarms the forget, so that it cannot carry over to a row
    // selected later.
    if (!found) forget_armed = false;
    // Kept for the early return above, which compares it with the selection at the next call.
    memo.selection = selection;
}

}  // namespace tovek::frontend
