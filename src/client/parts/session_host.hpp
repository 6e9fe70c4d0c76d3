#pragma once
// The session host: the session and what its joins, leaving and content
// installation keep between idle steps (typed text from the window hook,
// the content providers' coordinator requests, the content cache, the
// content preparation under way, departing sessions, the requested join
// and its status text).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/parts/client_mod_resolver.hpp"
#include "net/session/client_session.hpp"
#include "net/session/departure.hpp"
#include "net/session/digest.hpp"
#include "platform/os/clock.hpp"

namespace tovek::assets {
class ObjectCache;
}  // namespace tovek::assets
namespace tovek::coordinator {
class ProviderRequests;
}  // namespace tovek::coordinator
namespace tovek::defs {
struct Component;
}  // namespace tovek::defs
namespace tovek::settings {
struct Endpoint;
struct Policy;
}  // namespace tovek::settings
namespace tovek::sim {
struct Duration;
}  // namespace tovek::sim
namespace tovek::ui {
class NativeTextBuffer;
}  // namespace tovek::ui

namespace tovek::client {

class ContentPreparation;
struct ViewSubject;

using net::ClientSession;
// Packet characters the window's message hook collects between idle steps.
using NativeText = ui::NativeTextBuffer;
using SessionState = net::SessionPhase;

class SessionHost final {
public:
    // `join` is the address of a join asked for before the first idle step
    // (none: no join). Sessions keep verified content in `cache` between
    // joins (none: off).
    SessionHost(ClientSession session, std::shared_ptr<NativeText> native_text, std::optional<std::string> join,
                const std::optional<std::filesystem::path>& cache);
    ~SessionHost();

    bool playing() const noexcept { return session.state() == SessionState::Playing; }
    bool replay_playing() const noexcept;
    // Who the session views at this tick: the own player, the observed one
    // or nobody (also while not playing).
    ViewSubject view_subject() const;

    // Takes the session's finished departure into the queue; the line of
    // its network statistics.
    std::optional<std::string> queue_departure();
    // Polls the queued departures; a line for each that completed.
    std::vector<std::string> poll_departures(os::MonotonicTime at);
    bool departures_done() const noexcept { return departures_.empty(); }
    // Replaces the session whole; a live one is told why it ends and
    // departs. The departure's line, if one was queued.
    std::optional<std::string> replace_session(ClientSession next, std::string reason);
    // The session's phase when it changed since the last call. A session
    // seen to have ended gives up its client-mod offers.
    std::optional<SessionState> take_state_change();

    // The text the window's message hook collected since the last call.
    std::string take_typed_text();

    // The join the player asked for, until the next idle step takes it.
    void request_join(std::string address) {
        connect_text_ = address;
        join_request_ = std::move(address);
    }
    void drop_join_request() noexcept { join_request_.reset(); }
    std::optional<std::string> take_join_request() noexcept { return std::exchange(join_request_, std::nullopt); }
    // The address of the last join: as asked for, and once the browser has
    // accepted it, the browser's canonical form. The direct-join field
    // shows it again when a session ends.
    const std::string& connect_text() const noexcept { return connect_text_; }
    void set_connect_text(std::string text) { connect_text_ = std::move(text); }
    // A session to `target` over the `connection` dialled for it, with the
    // content cache and the current session's environment.
    core::Result<ClientSession> rejoin(const transport::SocketAddress& target,
                                       transport::TransportSocket connection) const;
    // The player's client-mod policy on a new session, with a fresh list of
    // the mods it offers; the refusal of a policy that fails its check.
    std::optional<std::string> apply_client_mod_policy(ClientSession& next, const settings::Policy& policy);
    // The client mods the current session offered, while it is live.
    std::shared_ptr<const std::vector<defs::Component>> offered_client_mods() const;

    // The status line the front end and the game show (a join's failure,
    // a replay's outcome).
    const std::optional<std::string>& status_message() const noexcept { return status_message_; }
    void show_status(std::string text) {
        join_status_ = text;
        status_message_ = std::move(text);
    }
    // A status of something else than the join (a replay's outcome): shown,
    // but the join's failure line keeps the join's own reason.
    void show_notice(std::string text) { status_message_ = std::move(text); }
    const std::optional<std::string>& join_status() const noexcept { return join_status_; }
    // A replay opened or the Joining screen left: the last join's reason is
    // no longer what the Joining screen has to say.
    void forget_join_status() noexcept { join_status_.reset(); }
    void clear_status() noexcept {
        status_message_.reset();
        join_status_.reset();
    }

    // Polls the coordinators for the session's content providers (made at
    // the first poll), one round of requests per provider key.
    void poll_provider_requests(const os::Clock& clock, std::span<const settings::Endpoint> coordinators);

    // The content preparation under way, for the content named `identity`.
    bool preparing() const noexcept { return preparation_ != nullptr; }
    void start_preparation(std::unique_ptr<ContentPreparation> preparation, const net::Digest& identity);
    // A preparation for other content than `identity` goes.
    void drop_preparation_unless(const net::Digest& identity);
    void drop_preparation() noexcept;
    // Works on the preparation for at most `offered`: true once complete,
    // or the failure text.
    core::Result<bool> prepare(sim::Duration offered);
    std::unique_ptr<ContentPreparation> take_preparation() noexcept;

    ClientSession session;

private:
    std::shared_ptr<NativeText> native_text_;
    std::unique_ptr<coordinator::ProviderRequests> provider_requests_;
    std::unique_ptr<assets::ObjectCache> content_cache_;  // none: no cache
    std::unique_ptr<ContentPreparation> preparation_;
    net::Digest preparation_identity_{};
    std::vector<net::Departure> departures_;
    std::optional<std::string> join_request_;
    std::string connect_text_;
    // The current session's offered client mods as its content resolution
    // met them (a fresh list for each session), kept while it is live.
    std::shared_ptr<ClientOffers> client_offers_;
    SessionState last_state_ = SessionState::Idle;
    std::optional<std::string> status_message_;
    std::optional<std::string> join_status_;  // the last status the join set
};

}  // namespace tovek::client
