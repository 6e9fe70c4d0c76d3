/*
 * Owns the current session and does the work around it between idle steps: joining, replacing,
 * leaving and preparing content. A replaced session's departure moves into a queue that
 * poll_departures() works off, so the new session need not wait for the old one to finish. Phase
 * changes are found by comparing with the last phase reported, and that is also when an ended
 * session's offers are dropped.
 */
#include "client/parts/session_host.hpp"

#include "assets/object_cache.hpp"
#include "client/presentation/content_install.hpp"
#include "client/parts/session_client_mods.hpp"
#include "client/frame/world_preparation.hpp"
#include "coordinator/requests.hpp"
#include "defs/client_metadata.hpp"
#include "net/session/session_record.hpp"
#include "sim/duration.hpp"
#include "transport/transport_socket.hpp"
#include "ui/native_text.hpp"

namespace tovek::client {

SessionHost::SessionHost(ClientSession session, std::shared_ptr<NativeText> native_text, std::optional<std::string> join,
                         const std::optional<std::filesystem::path>& cache)
    : session(std::move(session)), native_text_(std::move(native_text)), join_request_(std::move(join)) {
    if (cache) content_cache_ = std::make_unique<assets::ObjectCache>(*cache);
}

// Defined here because the header only declares some of the types its unique_ptr members own, and
// destroying those needs the full types.
SessionHost::~SessionHost() = default;

bool SessionHost::replay_playing() const noexcept { return session.record().replay_playing; }

std::optional<std::string> SessionHost::queue_departure() {
    auto departure = session.take_departure();
    if (!departure) return std::nullopt;
    std::string line = "network_end " + net::format_network_stats(session.network_stats());
    departures_.push_back(std::move(*departure));
    return line;
}

std::vector<std::string> SessionHost::poll_departures(os::MonotonicTime at) {
    std::vector<std::string> lines;
    // erase() returns the element after the removed one, so the iterator is advanced only when a
    // departure stays; advancing in both cases would skip the next departure.
    for (auto it = departures_.begin(); it != departures_.end();) {
        if (const auto outcome = net::depart_session(*it, at)) {
            lines.push_back("departure_complete outcome=" + std::string(net::departure_outcome_name(*outcome)));
            it = departures_.erase(it);
        } else {
            ++it;
        }
    }
    return lines;
}

std::optional<std::string> SessionHost::replace_session(ClientSession next, std::string reason) {
    // The order matters. Disconnecting comes first so that the departure it causes can be queued,
    // and both the departure and the disposal queue must be taken from the old session before the
    // assignment below overwrites it.
    if (net::live_phase(session.state())) session.disconnect_with_message(std::move(reason));
    auto line = queue_departure();
    next.inherit_disposal_queue(session);
    session = std::move(next);
    if (provider_requests_) provider_requests_->clear();
    return line;
}

std::optional<SessionState> SessionHost::take_state_change() {
    // Only the phase at the time of the call is compared, so phases passed through between two
    // calls go unreported. Replacing the session does not touch last_state_: a new session in the
    // same phase as the last one reported counts as no change.
    if (session.state() == last_state_) return std::nullopt;
    last_state_ = session.state();
    // A session that has ended keeps nothing its server offered: the offers
    // go with their charge (a screen still showing them holds its own share
    // until it lets go).
    if (!net::live_phase(last_state_)) client_offers_.reset();
    return last_state_;
}

std::string SessionHost::take_typed_text() {
    if (!native_text_) return {};
    return native_text_->take();
}

core::Result<ClientSession> SessionHost::rejoin(const transport::SocketAddress& target,
                                                transport::TransportSocket connection) const {
    std::optional<assets::ObjectCache> cache;
    // The new session gets its own copy of the cache object, and the host keeps this one for later
    // joins.
    if (content_cache_) cache.emplace(*content_cache_);
    return ClientSession::rejoin(target, std::move(cache), std::move(connection), session.record().env);
}

std::optional<std::string> SessionHost::apply_client_mod_policy(ClientSession& next, const settings::Policy& policy) {
    // The policy gets only a weak reference, so the list lives through client_offers_ and the
    // shares given to screens. After a refusal it goes when this function returns.
    auto offers = std::make_shared<ClientOffers>();
    auto refused = next.set_client_mod_policy(std::make_unique<SessionClientMods>(policy, offers));
    // A refused policy leaves the current session and its offers as they were.
    if (!refused) client_offers_ = std::move(offers);
    return refused;
}

// The pointer returned addresses the component list but owns the whole ClientOffers, so it stays
// valid after client_offers_ is reset.
std::shared_ptr<const std::vector<defs::Component>> SessionHost::offered_client_mods() const {
    // The phase is checked here too, since a session may have ended before take_state_change() has
    // noticed it.
    if (!client_offers_ || !net::live_phase(session.state())) return nullptr;
    // Shares the offers (and their ledger charge) rather than copying them.
    return std::shared_ptr<const std::vector<defs::Component>>(client_offers_, &client_offers_->components);
}

void SessionHost::poll_provider_requests(const os::Clock& clock, std::span<const settings::Endpoint> coordinators) {
    net::SessionRecord& r = session.record();
    net::ProviderPool* providers = r.content_providers ? &*r.content_providers : nullptr;
    std::optional<coordinator::Bytes32> key;
    // A key is set only for a session that is not a replay and has both a provider pool and a
    // known content identity. Otherwise step() still runs, with an empty key.
    if (!replay_playing() && providers != nullptr && r.content_identity) key = *r.content_identity;
    if (!provider_requests_) provider_requests_ = std::make_unique<coordinator::ProviderRequests>(clock);
    provider_requests_->step(key, coordinators, providers);
}

void SessionHost::start_preparation(std::unique_ptr<ContentPreparation> preparation, const net::Digest& identity) {
    preparation_ = std::move(preparation);
    preparation_identity_ = identity;
}

void SessionHost::drop_preparation_unless(const net::Digest& identity) {
    // The identity stays behind when a preparation is dropped or taken, so it means something only
    // while preparation_ is set.
    if (preparation_ && preparation_identity_ != identity) preparation_.reset();
}

void SessionHost::drop_preparation() noexcept { preparation_.reset(); }

// Needs a preparation under way: callers check preparing() first, as the pointer is used
// unchecked.
core::Result<bool> SessionHost::prepare(sim::Duration offered) { return preparation_->prepare(offered); }

// The move leaves the member null, so preparing() is false from here on.
std::unique_ptr<ContentPreparation> SessionHost::take_preparation() noexcept { return std::move(preparation_); }

ViewSubject SessionHost::view_subject() const {
    if (!playing()) return {};
    const net::SessionRecord& r = session.record();
    ViewSubject s;
    s.epoch = r.epoch;
    if (r.view == net::view_observing) {
        // The followed player: the newest sample's id, the life it has at
        // this tick (the own counter when interpolation finds nothing).
        const auto newest = session.latest_observed_state();
        if (!newest) return s;
        s.kind = ViewKind::ObservedPlayer;
        s.id = newest->id;
        const auto observed = session.observed_sample(1.0);
        s.life = observed ? observed->life : r.own_player.spawn_counter;
    } else if (r.view == net::view_own && r.session) {
        s.kind = ViewKind::OwnPlayer;
        s.id = *r.session;
        s.life = r.own_player.spawn_counter;
    }
    // An own view without a session id also ends here, with the epoch set but the kind, id and
    // life at their defaults.
    return s;
}

}  // namespace tovek::client
