/*
 * Keeps a local copy of a coordinator's directory by polling a connection. start() makes the
 * identity, nonce and connection; a poll then takes at most one message, checks the time limit,
 * and either handles a frame or repeats the subscribe request when due. Frames up to the ready one
 * build up in staging_, which then replaces the owner's map; later frames change that map
 * directly. sequence_ decides which frame is accepted next and what is acknowledged.
 */
#include "coordinator/subscription.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "coordinator/endpoints.hpp"
#include "coordinator/randomness.hpp"
#include "coordinator/wire.hpp"
#include "transport/errors.hpp"

namespace tovek::coordinator {

namespace {

using namespace std::chrono_literals;

constexpr auto kSilenceLimit = 15s;
constexpr auto kSubscribeRepeat = 300ms;
constexpr std::uint64_t kEntryBase = 336;
constexpr std::uint64_t kAddressCharge = 32;

// Sticks at the maximum instead of wrapping, so that an oversized sum cannot come out small and
// pass the budget test.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t floor_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

std::uint64_t directory_budget(std::uint64_t coordinators) noexcept {
    constexpr std::uint64_t kShared = 1'048'576;
    // Zero coordinators would divide by zero. Three get 1,048,576 / 3 / 2 = 174,762 bytes each;
    // above 524,288 the division itself already rounds down to 0.
    if (coordinators == 0 || coordinators > kShared) return 0;
    return kShared / coordinators / 2;
}

// For example, a 64-byte key, a 10-byte name, a 5-byte map and two extra addresses cost 336 + 128
// + 10 + 5 + 64 = 543. The main address adds nothing of its own.
std::uint64_t entry_charge(const Listing& l) noexcept {
    // Texts and lists are charged at their length: what they hold, not what
    // the allocator happened to reserve.
    return kEntryBase + 2 * l.key.size() + l.name.size() + l.map.size() + kAddressCharge * l.addresses.size();
}

DirectoryMap::DirectoryMap(std::initializer_list<Entries::value_type> entries) {
    for (const auto& [key, listing] : entries) {
        auto [it, inserted] = entries_.insert_or_assign(key, listing);
        charge_ += entry_charge(it->second);
        (void)inserted;
    }
}

bool DirectoryMap::insert_or_assign(const Listing& listing) {
    auto it = entries_.find(listing.key);
    if (it == entries_.end()) {
        entries_.emplace(listing.key, listing);
        charge_ += entry_charge(listing);
        return true;
    }
    if (it->second == listing) return false;
    charge_ = charge_ - entry_charge(it->second) + entry_charge(listing);
    it->second = listing;
    return true;
}

bool DirectoryMap::erase(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    charge_ -= entry_charge(it->second);
    entries_.erase(it);
    return true;
}

void DirectoryMap::clear() noexcept {
    entries_.clear();
    charge_ = 0;
}

bool has_private_endpoint(const std::vector<Listing>& entries) noexcept {
    for (const Listing& l : entries) {
        if (transport::is_local_address(l.address.ip)) return true;
        for (const SocketAddress& a : l.addresses) {
            if (transport::is_local_address(a.ip)) return true;
        }
    }
    return false;
}

// Works in two passes: the first only reads and projects the new total, the second writes.
// Refusals belong in the first, or a refused frame would leave the target half changed.
core::Result<bool> apply_directory_changes(DirectoryMap& target, const DirectoryFrame& frame, std::uint64_t budget) {
    std::set<std::string_view> removed;
    for (const std::string& key : frame.removed) {
        if (!removed.insert(key).second) return core::fail(core::invalid_data("duplicate directory removal"));
    }
    std::uint64_t total = 0;
    if (!frame.reset) {
        total = target.charge();
        for (std::string_view key : removed) {
            if (auto it = target.find(std::string(key)); it != target.end()) {
                total = floor_sub(total, entry_charge(it->second));
            }
        }
    }
    std::set<std::string_view> named;
    for (const Listing& l : frame.entries) {
        // A key may appear once in the whole frame, because a second mention would subtract the
        // same stored entry from the total twice.
        if (!named.insert(l.key).second || removed.count(l.key) != 0) {
            return core::fail(core::invalid_data("duplicate directory change"));
        }
        if (!frame.reset) {
            if (auto it = target.find(l.key); it != target.end()) total = floor_sub(total, entry_charge(it->second));
        }
        total = saturating_add(total, entry_charge(l));
    }
    if (total > budget) return core::fail(core::invalid_data("directory subscription exceeds its memory budget"));

    bool changed = false;
    if (frame.reset) {
        changed = !target.empty();
        target.clear();
    }
    // The call stands left of ||, so it runs even when changed is already true; the other way
    // round, later removals and entries would be skipped.
    for (const std::string& key : frame.removed) changed = target.erase(key) || changed;
    for (const Listing& l : frame.entries) changed = target.insert_or_assign(l) || changed;
    return changed;
}

core::Result<DirectorySubscription> DirectorySubscription::start(const Endpoint& endpoint, std::uint64_t budget,
                                                                 const os::Clock& clock, crypto::RandomSource& random,
                                                                 CoordinatorResolver& resolver) {
    TOVEK_TRY_STATUS(check_coordinator_key(endpoint));
    TOVEK_TRY(std::shared_ptr<const transport::LocalIdentity> identity, fresh_identity(random));
    DirectorySubscription s;
    const auto& key = identity->identity_key().bytes();
    // Read before create() takes over the identity, since key refers into it. Bytes 01 02 followed
    // by six zeros give 0x0201, or 513.
    for (std::size_t i = 0; i < 8; ++i) s.nonce_ |= std::uint64_t{key[i]} << (8 * i);
    TOVEK_TRY(CoordinatorConnection connection,
              CoordinatorConnection::create(endpoint, std::move(identity), clock, random, resolver));
    s.connection_.emplace(std::move(connection));
    // The silence limit runs from here, so connecting and getting the first frame must also fit
    // into 15 seconds.
    s.progress_at_ = clock.now_monotonic();
    s.budget_ = budget;
    s.clock_ = &clock;
    return s;
}

DirectorySubscription::DirectorySubscription(DirectorySubscription&& other) noexcept
    : connection_(std::move(other.connection_)), progress_at_(other.progress_at_),
      subscribe_sent_at_(other.subscribe_sent_at_), nonce_(other.nonce_), sequence_(other.sequence_),
      budget_(other.budget_), staging_(std::move(other.staging_)), ready_(other.ready_), clock_(other.clock_) {
    // The source must not say `unsubscribe` for the subscription it gave away.
    other.connection_.reset();
}

DirectorySubscription& DirectorySubscription::operator=(DirectorySubscription&& other) noexcept {
    if (this != &other) {
        if (connection_) (void)connection_->send(msg::Unsubscribe{nonce_});
        connection_ = std::move(other.connection_);
        other.connection_.reset();
        progress_at_ = other.progress_at_;
        subscribe_sent_at_ = other.subscribe_sent_at_;
        nonce_ = other.nonce_;
        sequence_ = other.sequence_;
        budget_ = other.budget_;
        staging_ = std::move(other.staging_);
        ready_ = other.ready_;
        clock_ = other.clock_;
    }
    return *this;
}

DirectorySubscription::~DirectorySubscription() {
    if (connection_) (void)connection_->send(msg::Unsubscribe{nonce_});
}

core::Status<> DirectorySubscription::acknowledge() {
    return connection_->send(msg::DirectoryAck{nonce_, sequence_});
}

core::Result<bool> DirectorySubscription::handle_frame(const msg::Directory& d, DirectoryMap& directory,
                                                       os::MonotonicTime now) {
    // At sequence 4 only frame 5 is taken; 4 or 6 is answered with an acknowledgement of 4.
    // Neither renews progress_at_, so a stream of mere repeats still times out.
    if (d.sequence != sequence_ + 1) {
        // A repeat or a gap: say again how far we are, change nothing.
        TOVEK_TRY_STATUS(acknowledge());
        return false;
    }
    if (sequence_ == 0 && !d.frame.reset) {
        return core::fail(core::invalid_data("directory subscription did not start with a snapshot"));
    }
    const auto& coordinator = connection_->peer_address();
    // A coordinator that is itself at a local address may list private endpoints.
    if (coordinator && !transport::is_local_address(coordinator->ip) && has_private_endpoint(d.frame.entries)) {
        return core::fail(core::invalid_data("public coordinator advertised a private endpoint"));
    }
    bool changed = false;
    if (ready_) {
        TOVEK_TRY(changed, apply_directory_changes(directory, d.frame, budget_));
    } else {
        // The owner's map keeps its former content until the ready frame, so it does not show a
        // partial snapshot.
        TOVEK_TRY_STATUS(apply_directory_changes(staging_, d.frame, budget_));
        if (d.frame.ready) {
            directory = std::move(staging_);
            // Moving the map copies charge_ without zeroing it; clear() brings the sum back in
            // line with the entries.
            staging_.clear();
            ready_ = true;
            changed = true;
        }
    }
    // Moves only once the frame is applied, so that the acknowledgement below does not cover a
    // refused one.
    sequence_ = d.sequence;
    progress_at_ = now;
    TOVEK_TRY_STATUS(acknowledge());
    return changed;
}

core::Result<bool> poll_directory_subscription(DirectorySubscription& s, DirectoryMap& directory) {
    TOVEK_TRY(std::optional<Message> message, poll_coordinator_connection(*s.connection_));
    const os::MonotonicTime now = s.clock_->now_monotonic();
    // Tested before the message is looked at, so a frame taken once the limit is reached no longer
    // saves the subscription.
    if (now >= s.progress_at_ + kSilenceLimit) {
        return core::fail(core::Error(core::ErrorKind::TimedOut, "directory subscription timed out"));
    }
    if (message) {
        // A message of another kind or with another nonce is dropped and does not count as
        // progress.
        if (const auto* rejected = std::get_if<msg::DirectoryRejected>(&*message);
            rejected && rejected->nonce == s.nonce_) {
            return core::fail(core::other_error("coordinator subscription budget is busy"));
        }
        if (const auto* frame = std::get_if<msg::Directory>(&*message); frame && frame->nonce == s.nonce_) {
            return s.handle_frame(*frame, directory, now);
        }
    }
    // The request is repeated until the first frame is applied, which covers a lost datagram: sent
    // at 1,000 ms, it is due again at 1,300 ms.
    if (s.sequence_ == 0 && s.connection_->connected()) {
        // A send instant ahead of the clock counts as just now.
        const bool due = !s.subscribe_sent_at_ ||
                         (*s.subscribe_sent_at_ <= now && now - *s.subscribe_sent_at_ >= kSubscribeRepeat);
        if (due) {
            TOVEK_TRY_STATUS(s.connection_->send(msg::Subscribe{s.nonce_}));
            s.subscribe_sent_at_ = now;
        }
    }
    return false;
}

}  // namespace tovek::coordinator
