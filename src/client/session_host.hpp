#pragma once
// The session host: the session and what its joins, leaving and content
// installation keep between idle steps (typed text from the window hook,
// the content providers' coordinator requests, the content cache, the
// content preparation under way, the other players' samples, departing
// sessions, the requested join and its status text).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/object_cache.hpp"
#include "defs/client_metadata.hpp"
#include "net/interpolation_players.hpp"
#include "net/session/client_session.hpp"
#include "net/session/departure.hpp"
#include "net/session/world_load.hpp"
#include "platform/os/clock.hpp"
#include "ui/native_text.hpp"

namespace tovek::coordinator {
class ProviderRequests;
}  // namespace tovek::coordinator

namespace tovek::client {

class ContentPreparation;
struct ViewSubject;

using net::ClientSession;
// Packet characters the window's message hook collects between idle steps.
using NativeText = ui::NativeTextBuffer;
using SessionState = net::SessionPhase;

class SessionHost final {
public:
    SessionHost(ClientSession session, std::shared_ptr<NativeText> native_text);
    ~SessionHost();

    bool playing() const noexcept { return session.state() == SessionState::Playing; }
    bool replay_playing() const noexcept { return session.record().replay_playing; }
    // Who the session views at this tick: the own player, the observed one
    // or nobody (also while not playing).
    ViewSubject view_subject() const;

    // Takes the session's finished departure into the queue; the line of
    // its network statistics.
    std::optional<std::string> queue_departure();
    // Polls the queued departures; a line for each that completed.
    std::vector<std::string> poll_departures(os::MonotonicTime at);
    // Replaces the session whole; a live one is told why it ends and
    // departs. The departure's line, if one was queued.
    std::optional<std::string> replace_session(ClientSession next, std::string reason);

    ClientSession session;
    std::shared_ptr<NativeText> native_text;
    std::unique_ptr<coordinator::ProviderRequests> provider_requests;  // made at the first idle step
    // Where sessions keep verified content between joins (none: off).
    std::optional<assets::ObjectCache> content_cache;
    std::unique_ptr<ContentPreparation> content_preparation;
    net::Digest preparation_identity{};
    // The other players' samples the frame draws them from.
    net::PlayerSamples player_samples;
    std::vector<net::Departure> departures;
    std::string connect_text;
    bool connect_requested = false;
    // The current session's offered client mods as its content resolution
    // met them (a fresh list for each session).
    std::shared_ptr<std::vector<defs::Component>> client_offers;
    SessionState last_session_state = SessionState::Idle;
    std::optional<std::string> status_message;
};

}  // namespace tovek::client
