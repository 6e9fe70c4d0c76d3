#include "client/session_host.hpp"

#include "client/content_install.hpp"
#include "client/world_preparation.hpp"
#include "coordinator/requests.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

SessionHost::SessionHost(ClientSession session, std::shared_ptr<NativeText> native_text)
    : session(std::move(session)), native_text(std::move(native_text)) {}

SessionHost::~SessionHost() = default;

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
    return s;
}

}  // namespace tovek::client
