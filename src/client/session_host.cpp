/*
 * Carries a session from use to departure. Replacing a session disconnects a live one, moves its
 * departure into the queue and then installs the next; later polls drive the queued departures
 * until each yields an outcome and is erased. The view subject is derived afresh from the session
 * record on each call.
 */
#include "client/session_host.hpp"

#include "client/content_install.hpp"
#include "client/world_preparation.hpp"
#include "coordinator/requests.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

SessionHost::SessionHost(ClientSession session, std::shared_ptr<NativeText> native_text)
    : session(std::move(session)), native_text(std::move(native_text)) {}

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// deleting them needs the complete types included above.
SessionHost::~SessionHost() = default;

std::optional<std::string> SessionHost::queue_departure() {
    auto departure = session.take_departure();
    if (!departure) return std::nullopt;
    std::string line = "network_end " + net::format_network_stats(session.network_stats());
    departures.push_back(std::move(*departure));
    return line;
}

std::vector<std::string> SessionHost::poll_departures(os::MonotonicTime at) {
    std::vector<std::string> lines;
    for (auto it = departures.begin(); it != departures.end();) {
        if (const auto outcome = net::depart_session(*it, at)) {
            lines.push_back("departure_complete outcome=" + std::string(net::departure_outcome_name(*outcome)));
            // erase returns the following element, so only the other branch advances.
            it = departures.erase(it);
        } else {
            ++it;
        }
    }
    return lines;
}

std::optional<std::string> SessionHost::replace_session(ClientSession next, std::string reason) {
    // The order matters: the old session's departure, statistics and disposal queue must be taken
    // before the assignment below overwrites it.
    if (net::live_phase(session.state())) session.disconnect(std::move(reason));
    auto line = queue_departure();
    next.inherit_disposal_queue(session);
    session = std::move(next);
    if (provider_requests) provider_requests->clear();
    return line;
}

ViewSubject SessionHost::view_subject() const {
    if (!playing()) return {};
    const net::SessionRecord& r = session.record();
    ViewSubject s;
    s.epoch = r.epoch;
    if (r.view == net::view_observing) {
        // The followed player: the newest sample's id, the life it has at
        // this tick (the own counter when interpolation finds nothing).
        const auto newest = session.latest_observed_state();
        // The epoch is already set, but the kind keeps its default.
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
    return s;
}

}  // namespace tovek::client
