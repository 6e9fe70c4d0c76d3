#pragma once
// The coordinators' public server lists: one slot per configured
// coordinator, each with its own copy of that coordinator's directory, all
// merged into one index keyed by server address. The subscriptions
// themselves belong to the coordinator client; they come in through
// DirectorySource, and a client built without one lists no public servers.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/os/clock.hpp"
#include "settings/endpoint.hpp"
#include "transport/address.hpp"

namespace tovek::frontend {

// One game server as a coordinator lists it.
struct Listing {
    transport::SocketAddress address;                 // the primary game address
    std::vector<transport::SocketAddress> addresses;  // more addresses of the same server
    std::string key;                                  // identity as 64 hex digits
    std::array<std::uint8_t, 32> instance{};
    std::string name;
    std::string map;
    std::uint16_t players = 0;
    std::uint16_t capacity = 0;
    bool accepting = false;
    friend bool operator==(const Listing&, const Listing&) = default;
};

// A coordinator's directory: key text -> listing.
using Directory = std::map<std::string, Listing>;

// A running directory subscription.
class DirectorySubscription {
public:
    virtual ~DirectorySubscription() = default;  // dropping it unsubscribes
    // Applies what arrived to `directory`: true when it changed.
    virtual core::Result<bool> poll(Directory& directory) = 0;
    virtual bool ready() const = 0;
    // When the last frame was applied.
    virtual os::MonotonicTime progress_at() const = 0;
    // The keys the last poll that reported a change added, changed or
    // removed; nothing when it cannot tell.
    virtual std::optional<std::vector<std::string>> changed_keys() const { return std::nullopt; }
};

// Starts subscriptions: the coordinator and the byte budget of its directory.
using DirectorySource =
    std::function<core::Result<std::unique_ptr<DirectorySubscription>>(const settings::Endpoint&, std::uint64_t budget)>;

struct CoordinatorSlot {
    std::unique_ptr<DirectorySubscription> subscription;
    settings::Endpoint endpoint;
    os::MonotonicTime retry_at{};
    os::MonotonicTime fresh_until{};
    Directory directory;
    std::optional<std::string> failure;  // "No response", "Lookup failed", "Identity changed"
    bool ready = false;
};

// "Identity changed", "Lookup failed" or "No response" from the error's text.
std::string_view public_list_failure_label(const core::Error& error);

class PublicLists {
public:
    using LineSink = std::function<void(std::string_view)>;
    // The addresses of servers whose listing vanished from the index; the
    // browser drops their snapshots and probes them again.
    using VanishedSink = std::function<void(const std::string& address)>;

    PublicLists(DirectorySource source, const os::Clock& clock, LineSink lines)
        : source_(std::move(source)), clock_(&clock), lines_(std::move(lines)) {}

    // One slot per endpoint, in order: the first old slot for the same
    // address and key, moved over whole, else a new one due at `now`.
    static std::vector<CoordinatorSlot> reconcile_public_lists(std::vector<CoordinatorSlot> old,
                                                            const std::vector<settings::Endpoint>& endpoints,
                                                            os::MonotonicTime now);
    // Follows the coordinators setting; true when the slots were rebuilt.
    bool apply_coordinators(const std::vector<settings::Endpoint>& endpoints, const VanishedSink& vanished);
    // The public-list step: expiry, at most one subscription start and
    // about 1 ms of polling, the notice, the merge; true when the index changed.
    bool poll(const VanishedSink& vanished);
    // Drops every subscription; each slot may subscribe again at once.
    void restart();

    const std::vector<CoordinatorSlot>& slots() const noexcept { return slots_; }
    const std::map<std::string, Listing>& index() const noexcept { return index_; }
    // Counts the replacements of the index, so a reader can tell it changed.
    std::uint64_t index_version() const noexcept { return index_version_; }
    // The index entries whose listing changed in place (same key, same
    // addresses) since index version `since`, or nothing when a listing
    // came, went or moved since then, or the record no longer reaches back.
    std::optional<std::vector<std::string>> listings_changed_since(std::uint64_t since) const;
    const std::optional<std::string>& notice() const noexcept { return notice_; }
    // A slot waits for its first list while its running subscription has
    // not delivered one; a slot without a subscription (failed, backing
    // off) waits for nothing.
    bool waiting_for_first_list() const;
    // The first listing of the index whose address or one of whose further
    // addresses is written exactly as `address`; none when no listing is.
    const Listing* listing_shown_as(std::string_view address) const;
    bool enabled = false;

private:
    std::map<std::string, Listing> merge(os::MonotonicTime now) const;
    std::optional<Listing> merged_listing(const std::string& key, os::MonotonicTime now) const;
    std::vector<bool> fresh_slots(os::MonotonicTime now) const;
    // Applies the changes of `keys` when each only changed a listing in
    // place; false when the index must be merged whole.
    bool update_in_place(const std::set<std::string>& keys, os::MonotonicTime now, bool& changed);
    void note_in_place(const std::string& address);
    void replace_index(std::map<std::string, Listing> next, const VanishedSink& vanished);
    void fail_slot(CoordinatorSlot& slot, const core::Error& error, os::MonotonicTime now);

    DirectorySource source_;
    const os::Clock* clock_;
    LineSink lines_;
    std::vector<CoordinatorSlot> slots_;
    std::optional<std::string> notice_;
    std::uint64_t cursor_ = 0;
    std::map<std::string, Listing> index_;
    std::uint64_t index_version_ = 0;
    // The versions since `reshaped_at_` changed listings in place only;
    // each change of one listing is recorded with the version it made.
    std::uint64_t reshaped_at_ = 0;
    std::vector<std::pair<std::uint64_t, std::string>> changed_in_place_;
    std::map<std::string, const Listing*, std::less<>> by_any_address_;  // into index_
    std::map<std::string, std::string> address_of_key_;  // key text -> index address
    std::vector<bool> fresh_at_merge_;                   // the slots the index was merged from
};

}  // namespace tovek::frontend
