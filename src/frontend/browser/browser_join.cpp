// The join: which server key it is pinned to and which instance it
// expects, the lookup of its address, and the route to the server.

#include <algorithm>

#include "frontend/browser/server_browser.hpp"
#include "net/session/server_address.hpp"
#include "transport/address_text.hpp"
#include "transport/identity_file.hpp"

namespace tovek::frontend {

// Chooses the key in this order: the supplied one, the book's, the one of a public listing, then
// the identity of the row. If none is known, join_key_ stays empty and the join is not pinned. A
// supplied key that differs from the book's ends the join before any lookup.
core::Status<> ServerBrowser::begin_join(std::string_view address, std::optional<transport::IdentityKey> supplied) {
    clear_join_state();
    // Fetched first so that a missing player identity fails here, before a lookup starts.
    // prepare_join_route gets the cached one later.
    TOVEK_TRY_STATUS(player_identity());
    TOVEK_TRY(join_target_, net::parse_server_address(address, net::default_server_port));
    // Cleared so that the key of an earlier join cannot carry over when nothing below finds one.
    join_key_.reset();
    bool decided = false;
    if (auto it = book_.servers.find(join_target_); it != book_.servers.end() && it->second.key) {
        const auto stored = transport::IdentityKey::from_hex(*it->second.key);
        if (stored && supplied && *stored != *supplied) {
            return core::fail(core::other_error("supplied server key differs from the remembered identity"));
        }
        // A stored key that does not decode, with none supplied, leaves the choice open for the
        // sources below.
        if (supplied || stored) {
            join_key_ = supplied ? supplied : stored;
            decided = true;
        }
    } else if (supplied) {
        join_key_ = supplied;
        decided = true;
    }
    const ServerEntry* entry = entry_with_address(join_target_);
    if (!decided) {
        if (auto remembered = remembered_key(join_target_)) {
            join_key_ = remembered;
        } else if (entry && entry->identity) {
            join_key_ = entry->identity;
        }
    }
    identity_remembered_ = false;
    join_instance_.reset();
    if (entry && entry->listing) join_instance_ = entry->listing->instance;
    // A known server is looked up under every address its row has gathered, not just the one asked
    // for.
    std::vector<std::string> names = entry ? entry->addresses : std::vector<std::string>{join_target_};
    return request_lookup(std::move(names));
}

// The new generation number goes with the next lookup request, which sets it apart from requests
// of earlier joins. The target and the key are left alone; begin_join sets those itself.
void ServerBrowser::clear_join_state() {
    ++join_generation_;
    join_lookup_started_.reset();
    join_resolver_.release_pending();
    join_route_.reset();
    recovery_.reset();
    resolved_addresses_.clear();
    lookup_names_.clear();
}

core::Result<std::shared_ptr<const transport::LocalIdentity>> ServerBrowser::player_identity() {
    if (book_error_) return core::fail(core::other_error(*book_error_));
    if (identity_cache_) return identity_cache_;
    TOVEK_TRY(identity_cache_,
              transport::load_or_create_identity(*profile_folder_ / transport::identity_file_name, *services_.random));
    return identity_cache_;
}

// When the names already yield socket addresses, those are used at once and the resolver is not
// started. Otherwise the request runs under the current generation, and its start time is set only
// once it has been accepted.
core::Status<> ServerBrowser::request_lookup(std::vector<std::string> names) {
    resolved_addresses_ = parse_socket_addresses(names);
    lookup_names_ = names;
    if (!resolved_addresses_.empty()) return core::ok_unit;
    if (!join_resolver_.started()) TOVEK_TRY_STATUS(join_resolver_.start());
    TOVEK_TRY_STATUS(join_resolver_.request(join_generation_, std::move(names)));
    join_lookup_started_ = now();
    return core::ok_unit;
}

std::optional<settings::Endpoint> ServerBrowser::coordinator_for_identity(const transport::IdentityKey& key) const {
    const std::string text = key.to_hex();
    const os::MonotonicTime at = now();
    for (const CoordinatorSlot& slot : public_lists_.slots()) {
        // A slot whose time is exactly now counts as expired.
        if (slot.fresh_until <= at) continue;
        if (slot.directory.contains(text)) return slot.endpoint;
    }
    return std::nullopt;
}

// Meant to be called repeatedly. An empty return means that there are no addresses yet or that the
// route is still being worked out; otherwise the result holds the path or the error. The route is
// dropped once it has given its result.
std::optional<core::Result<GamePath>> ServerBrowser::prepare_join_route() {
    if (!join_route_) {
        if (resolved_addresses_.empty()) return std::nullopt;
        auto identity = player_identity();
        if (!identity.ok()) return core::Result<GamePath>(core::fail(std::move(identity).error()));
        std::optional<AssistanceListing> listing;
        // Help from a coordinator needs all three: a pinned key, a fresh directory that contains
        // it, and a listing on the target's row.
        if (join_key_) {
            const ServerEntry* entry = entry_with_address(join_target_);
            auto coordinator = coordinator_for_identity(*join_key_);
            if (coordinator && entry && entry->listing) listing = AssistanceListing{*coordinator, entry->listing->address};
        }
        // The exchange empties the address list, so the same addresses do not start a second route
        // after this one ends.
        auto route = JoinRoute::start(std::exchange(resolved_addresses_, {}), *identity, join_key_, join_instance_,
                                      std::move(listing), *services_.clock, *services_.random);
        if (!route.ok()) return core::Result<GamePath>(core::fail(std::move(route).error()));
        join_route_.emplace(std::move(*route));
    }
    auto polled = join_route_->poll();
    if (!polled) return std::nullopt;
    join_route_.reset();
    return polled;
}

}  // namespace tovek::frontend
