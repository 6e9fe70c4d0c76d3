/*
 * Merges the server directories of several coordinators into one index by address and keeps it
 * current. poll() expires stale directories, advances the slots in turn and collects the changed
 * keys; then it patches the index in place or builds a new one with merge() and installs it
 * through replace_index(). by_any_address_ points into index_ and address_of_key_ names its
 * entries, so both are rebuilt whenever the index is replaced instead of patched. index_version_,
 * reshaped_at_ and changed_in_place_ tell readers which listings were patched, or that they must
 * rebuild.
 */
#include "frontend/browser/public_lists.hpp"

#include <algorithm>

#include "coordinator/subscription.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend {

namespace {

using namespace std::chrono_literals;

// In-place changes remembered for readers that lag behind; past this many
// a reader rebuilds from the whole index.
constexpr std::size_t kChangesKept = 512;

// One server as the coordinators list it together: the first fresh slot's
// listing, with the further addresses of the later slots' listings of the
// same server instance.
void fold_listing(std::optional<Listing>& merged, const Listing& listing) {
    if (!merged) {
        merged = listing;
    } else if (merged->instance != listing.instance) {
        // Another instance under the same key adds nothing, not even its addresses; the earlier
        // slot decides which instance is shown.
        return;
    }
    auto& list = merged->addresses;
    const auto add = [&list](const transport::SocketAddress& a) {
        if (std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
    };
    // The main address joins the list too. If the first slot lists X with further address Y, and a
    // later one lists Y with Z, the result keeps X as its address and has Y, X, Z as its list.
    add(listing.address);
    for (const auto& a : listing.addresses) add(a);
}

// True when a listing can be overwritten without touching the index key or either lookup table,
// which depend on just these three fields.
bool same_place(const Listing& a, const Listing& b) {
    return a.key == b.key && a.address == b.address && a.addresses == b.addresses;
}

// Each coordinator's share of the directory memory; no slots counts as one.
std::uint64_t slot_budget(std::size_t slots) {
    return coordinator::directory_budget(std::max<std::size_t>(slots, 1));
}

// What a listing costs a directory, as the subscription charged it.
std::uint64_t entry_charge(const Listing& l) {
    coordinator::Listing charged;
    charged.addresses = l.addresses;
    charged.key = l.key;
    charged.name = l.name;
    charged.map = l.map;
    return coordinator::entry_charge(charged);
}

// A directory kept across a settings change fits the new share: the
// greatest keys go first.
void trim_directory(Directory& directory, std::uint64_t budget) {
    std::uint64_t total = 0;
    for (const auto& [key, listing] : directory) total += entry_charge(listing);
    // With three entries charged 40 each and a budget of 100, the total of 120 loses the last
    // entry and stops at 80. A total equal to the budget stays.
    while (total > budget && !directory.empty()) {
        const auto last = std::prev(directory.end());
        total -= entry_charge(last->second);
        directory.erase(last);
    }
}

}  // namespace

std::string_view public_list_failure_label(const core::Error& error) {
    const std::string& text = error.message();
    // The tests run in order and match lower-case text within the message, so a message with both
    // "identity changed" and "hostname" counts as a changed identity.
    if (text.find("identity changed") != std::string::npos) return "Identity changed";
    if (text.find("hostname") != std::string::npos || text.find("lookup") != std::string::npos) return "Lookup failed";
    return "No response";
}

// Records the failure and sets the next try 30 s ahead. The subscription and directory are left to
// the caller: after a failed start, an older directory may stay until its fresh time ends.
void PublicLists::fail_slot(CoordinatorSlot& slot, const core::Error& error, os::MonotonicTime now) {
    if (lines_) lines_("coordinator " + slot.endpoint.address + ": " + error.message());
    slot.failure = std::string(public_list_failure_label(error));
    slot.retry_at = now + 30s;
}

std::vector<CoordinatorSlot> PublicLists::reconcile_public_lists(std::vector<CoordinatorSlot> old,
                                                              const std::vector<settings::Endpoint>& endpoints,
                                                              os::MonotonicTime now) {
    std::vector<CoordinatorSlot> slots;
    slots.reserve(endpoints.size());
    for (const settings::Endpoint& endpoint : endpoints) {
        auto reused = std::find_if(old.begin(), old.end(), [&](const CoordinatorSlot& s) {
            return s.endpoint == endpoint;
        });
        if (reused != old.end()) {
            // A reused slot keeps its directory, fresh time and failure. It is taken out of the
            // old list, so an endpoint given twice gets two slots and not the same one twice.
            slots.push_back(std::move(*reused));
            old.erase(reused);
        } else {
            CoordinatorSlot slot;
            slot.endpoint = endpoint;
            slot.retry_at = now;
            // Fresh means later than now, so a new slot is left out of merges until its
            // subscription is ready.
            slot.fresh_until = now;
            slots.push_back(std::move(slot));
        }
    }
    return slots;
}

bool PublicLists::apply_coordinators(const std::vector<settings::Endpoint>& endpoints, const VanishedSink& vanished) {
    // The same endpoints in the same order leave the running subscriptions alone; a mere change of
    // order counts as a change.
    if (slots_.size() == endpoints.size() &&
        std::equal(slots_.begin(), slots_.end(), endpoints.begin(),
                   [](const CoordinatorSlot& s, const settings::Endpoint& e) { return s.endpoint == e; })) {
        return false;
    }
    const os::MonotonicTime now = clock_->now_monotonic();
    slots_ = reconcile_public_lists(std::move(slots_), endpoints, now);
    for (CoordinatorSlot& slot : slots_) {
        // A subscription got its memory share when it started, based on the number of slots then,
        // so even those of kept endpoints start anew.
        slot.subscription.reset();
        trim_directory(slot.directory, slot_budget(slots_.size()));
        slot.retry_at = now;
    }
    notice_.reset();
    auto next = merge(clock_->now_monotonic());
    fresh_at_merge_ = fresh_slots(clock_->now_monotonic());
    // The result tells that the endpoints changed, so true is returned even when the index stays
    // the same.
    if (next != index_) replace_index(std::move(next), vanished);
    return true;
}

// Drops the subscriptions and makes the slots due at once. Directories and index stay, so the
// servers remain listed while the new subscriptions catch up, up to the fresh time.
void PublicLists::restart() {
    const os::MonotonicTime now = clock_->now_monotonic();
    for (CoordinatorSlot& slot : slots_) {
        slot.subscription.reset();
        slot.retry_at = now;
    }
    notice_.reset();
}

bool PublicLists::poll(const VanishedSink& vanished) {
    const os::MonotonicTime now = clock_->now_monotonic();
    bool changed = false;
    // The keys whose listings changed, while every change says which.
    std::optional<std::set<std::string>> changed_keys = std::set<std::string>{};
    for (CoordinatorSlot& slot : slots_) {
        // Runs with the lists disabled as well, so their servers go once the fresh time is over.
        // An expired directory takes out many keys at once, so the key set is given up and a full
        // merge follows.
        if (!slot.directory.empty() && now >= slot.fresh_until) {
            slot.directory.clear();
            changed = true;
            changed_keys.reset();
        }
    }
    const std::size_t n = slots_.size();
    if (enabled && n > 0) {
        const os::MonotonicTime t0 = clock_->now_monotonic();
        bool started = false;
        for (std::size_t visited = 0; visited < n; ++visited) {
            // The cursor carries over between polls. With three slots and a cursor of 4, the
            // visits go to slots 1, 2 and 0, and a pass cut short resumes at the next slot.
            CoordinatorSlot& slot = slots_[cursor_ % n];
            ++cursor_;
            if (!slot.subscription) {
                if (now >= slot.retry_at && !started) {
                    // At most one subscription is started in a poll, and a failed start uses up
                    // that turn too.
                    started = true;
                    auto subscription = source_ ? source_(slot.endpoint, slot_budget(n))
                                                : core::Result<std::unique_ptr<DirectorySubscription>>(core::fail(
                                                      core::Error(core::ErrorKind::Unsupported, "no coordinator client")));
                    if (!subscription.ok()) {
                        fail_slot(slot, subscription.error(), now);
                    } else {
                        slot.subscription = std::move(*subscription);
                    }
                }
            }
            if (slot.subscription) {
                auto polled = slot.subscription->poll(slot.directory);
                if (polled.ok()) {
                    slot.failure.reset();
                    slot.ready = slot.subscription->ready();
                    // Freshness counts from the subscription's last progress and not from this
                    // poll, so a ready but silent coordinator drops out after 15 s.
                    if (slot.ready) slot.fresh_until = slot.subscription->progress_at() + 15s;
                    changed = changed || *polled;
                    if (*polled && changed_keys) {
                        // Asked just after a poll that reported a change. No answer means the
                        // change is of unknown extent, which rules out the in-place update.
                        if (auto keys = slot.subscription->changed_keys()) {
                            changed_keys->insert(keys->begin(), keys->end());
                        } else {
                            changed_keys.reset();
                        }
                    }
                } else {
                    fail_slot(slot, polled.error(), now);
                    slot.subscription.reset();
                    if (!slot.directory.empty()) changed = true;
                    changed_keys.reset();
                    // A failed poll removes this coordinator's servers at once, unlike a failed
                    // start.
                    slot.directory.clear();
                    slot.fresh_until = now;
                }
            }
            // Tested after the visit, so one slot is served even when it takes longer than the
            // limit.
            if (clock_->now_monotonic() - t0 >= 1ms) break;
        }
    }
    const auto unavailable =
        std::count_if(slots_.begin(), slots_.end(), [](const CoordinatorSlot& s) { return s.failure.has_value(); });
    if (unavailable == 0 || !enabled) {
        notice_.reset();
    } else {
        notice_ = "Public list: " + std::to_string(unavailable) + "/" + std::to_string(n) +
                  " coordinators unavailable. Direct join and LAN remain available.";
    }
    if (!changed) return false;
    // The keys tell what changed within directories, not that a slot became fresh or stale, which
    // brings in or removes its whole list. So the patch needs the same fresh slots as the last
    // merge.
    if (changed_keys && fresh_slots(now) == fresh_at_merge_) {
        bool index_changed = false;
        if (update_in_place(*changed_keys, now, index_changed)) return index_changed;
    }
    auto next = merge(now);
    fresh_at_merge_ = fresh_slots(now);
    if (next == index_) return false;
    replace_index(std::move(next), vanished);
    return true;
}

std::vector<bool> PublicLists::fresh_slots(os::MonotonicTime now) const {
    std::vector<bool> fresh;
    for (const CoordinatorSlot& slot : slots_) fresh.push_back(slot.fresh_until > now);
    return fresh;
}

bool PublicLists::update_in_place(const std::set<std::string>& keys, os::MonotonicTime now, bool& changed) {
    // Updates are gathered first and written after the loop, so a return of false leaves the index
    // untouched for the full merge that follows.
    std::vector<std::pair<Listing*, Listing>> updates;
    for (const std::string& key : keys) {
        std::optional<Listing> merged = merged_listing(key, now);
        const auto at = address_of_key_.find(key);
        if (!merged && at == address_of_key_.end()) continue;  // neither listed before nor now
        // A server that appeared or vanished changes the shape of the index, which a patch cannot
        // do.
        if (!merged || at == address_of_key_.end()) return false;
        const auto entry = index_.find(at->second);
        if (entry == index_.end() || entry->second.key != key || !same_place(entry->second, *merged)) return false;
        if (entry->second != *merged) updates.emplace_back(&entry->second, std::move(*merged));
    }
    if (updates.empty()) return true;
    // One version covers the whole batch.
    ++index_version_;
    for (auto& [listing, next] : updates) {
        *listing = std::move(next);
        note_in_place(address_of_key_.at(listing->key));
    }
    changed = true;
    return true;
}

void PublicLists::note_in_place(const std::string& address) {
    changed_in_place_.emplace_back(index_version_, address);
    if (changed_in_place_.size() > kChangesKept) {
        // A reader further behind than the oldest kept change rebuilds.
        const auto cut = changed_in_place_.begin() + static_cast<std::ptrdiff_t>(changed_in_place_.size() / 2);
        // With 513 changes kept, the first 256 go and reshaped_at_ becomes the version of the last
        // one dropped. A reader at that version has seen the dropped changes and can still follow
        // the rest.
        reshaped_at_ = std::prev(cut)->first;
        changed_in_place_.erase(changed_in_place_.begin(), cut);
    }
}

std::map<std::string, Listing> PublicLists::merge(os::MonotonicTime now) const {
    std::map<std::string, std::optional<Listing>> working;  // by key text
    for (const CoordinatorSlot& slot : slots_) {
        // The slots are folded in their configured order, which decides whose name, map and player
        // counts are shown.
        if (slot.fresh_until <= now) continue;
        for (const auto& [key, listing] : slot.directory) fold_listing(working[listing.key], listing);
    }
    std::map<std::string, Listing> index;
    // Two keys with the same main address compete for one entry, and the later key in text order
    // stays.
    for (auto& [key, listing] : working) index[transport::format_socket_address(listing->address)] = *listing;
    return index;
}

// Does for one key what merge() does for all; the two must skip the same slots and fold in the
// same order, or a patched index would differ from a merged one.
std::optional<Listing> PublicLists::merged_listing(const std::string& key, os::MonotonicTime now) const {
    std::optional<Listing> merged;
    for (const CoordinatorSlot& slot : slots_) {
        if (slot.fresh_until <= now) continue;
        // A directory is keyed by its listings' keys.
        if (auto it = slot.directory.find(key); it != slot.directory.end() && it->second.key == key) {
            fold_listing(merged, it->second);
        }
    }
    return merged;
}

void PublicLists::replace_index(std::map<std::string, Listing> next, const VanishedSink& vanished) {
    // When every listing kept its key and addresses, the changed ones are
    // written into the index in place: nothing vanished, and the address
    // table still points at the right listings.
    bool in_place = next.size() == index_.size();
    // Equal sizes keep b within next while a walks the index. The walk stops at the first entry
    // that moved, and the iterators gathered until then go unused.
    std::vector<std::map<std::string, Listing>::iterator> changed;
    auto b = next.begin();
    for (auto a = index_.begin(); in_place && a != index_.end(); ++a, ++b) {
        in_place = a->first == b->first && same_place(a->second, b->second);
        if (in_place && a->second != b->second) changed.push_back(a);
    }
    ++index_version_;
    if (in_place) {
        for (auto a : changed) {
            a->second = std::move(next.at(a->first));
            note_in_place(a->first);
        }
        return;
    }
    reshaped_at_ = index_version_;
    // Changes from before the new shape are of no use, as readers that old are told to rebuild.
    changed_in_place_.clear();
    // Called while index_ and the lookup tables still hold the old listings. Just the main address
    // counts here: one that remains as a further address of another listing is reported too.
    if (vanished) {
        for (const auto& [address, listing] : index_) {
            if (!next.contains(address)) vanished(address);
        }
    }
    index_ = std::move(next);
    // These pointers refer to entries of the index just replaced. Map entries keep their place
    // while they are overwritten, which is why the in-place paths can leave the tables alone.
    by_any_address_.clear();
    address_of_key_.clear();
    for (const auto& [address, listing] : index_) {
        address_of_key_.emplace(listing.key, address);
        // The first listing in index order that shows the address.
        by_any_address_.try_emplace(transport::format_socket_address(listing.address), &listing);
        for (const auto& a : listing.addresses) by_any_address_.try_emplace(transport::format_socket_address(a), &listing);
    }
}

// After a reshape at version 7 and patches at 8 and 9, a reader at 6 gets nothing and must
// rebuild, one at 7 gets the addresses of both patches, and one at 9 an empty list. An address
// patched twice appears twice.
std::optional<std::vector<std::string>> PublicLists::listings_changed_since(std::uint64_t since) const {
    if (since < reshaped_at_) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& [version, address] : changed_in_place_) {
        if (version > since) out.push_back(address);
    }
    return out;
}

// A slot without a subscription, such as one waiting for its next try, does not count as waiting.
bool PublicLists::waiting_for_first_list() const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const CoordinatorSlot& slot) { return slot.subscription && !slot.subscription->ready(); });
}

// Finds a listing by its main or a further address, written as format_socket_address writes it.
// The pointer leads into index_ and is valid until the index is next replaced.
const Listing* PublicLists::listing_shown_as(std::string_view address) const {
    const auto it = by_any_address_.find(address);
    return it == by_any_address_.end() ? nullptr : it->second;
}

}  // namespace tovek::frontend
