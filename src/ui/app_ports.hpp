#pragma once
// What the interface asks of the rest of the client: the session, the front
// end, sound cues, the application shell and the renderer. The shell's
// application implements each port; tests use the recording fakes of
// tests/support/ui. Every query has a neutral answer (no session, nothing
// pending), so a port implements only what its owner has built.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "defs/chat_commands.hpp"
#include "defs/events.hpp"
#include "defs/loadout_resolution.hpp"
#include "net/session/session_content.hpp"
#include "net/session/session_phase.hpp"
#include "platform/os/clock.hpp"
#include "platform/window/key_code.hpp"
#include "settings/settings.hpp"

namespace tovek::defs {
struct Presentation;
}

namespace tovek::ui {

using SessionState = net::SessionPhase;

// The local player's part in a Playing session.
enum class Participation : std::uint8_t { None, Spectating, OnTeam };

// One player of the session's roster.
struct RosterEntry {
    std::uint64_t player_id = 0;
    std::string name;
    std::optional<std::uint8_t> team;  // none: spectating, or no team chosen yet
    bool spectating = false;
};

// A loadout with its primary weapon, as the session holds the current and
// the queued next one.
struct LoadoutChoice {
    std::uint16_t loadout = 0;
    std::uint8_t primary = 0;
    friend bool operator==(const LoadoutChoice&, const LoadoutChoice&) = default;
};

// The team requests the menus send as social requests.
struct TeamRequest {
    enum class Kind : std::uint8_t { Choose, Spectate, Leave };
    Kind kind = Kind::Choose;
    std::uint64_t team = 0;  // Choose only
    friend bool operator==(const TeamRequest&, const TeamRequest&) = default;
};

// A selection request's outcome: sent (with whether it is now in flight and
// its id), refused locally, or an error that ends the client.
struct RequestSent {
    bool in_flight = false;
    std::uint32_t id = 0;
};
using SelectionResult = core::Result<std::optional<RequestSent>>;

class SessionPort {
public:
    virtual ~SessionPort() = default;

    virtual SessionState state() const { return SessionState::Idle; }
    virtual std::optional<std::uint64_t> session_id() const { return std::nullopt; }
    // A replay is being played back as the session.
    virtual bool replay_viewed() const { return false; }
    // The installed session content; null before content is installed.
    virtual const net::SessionContent* content() const { return nullptr; }
    // The session's merged presentation (channels, commands, the selection
    // screens' titles); null without content.
    virtual const defs::Presentation* presentation() const { return nullptr; }
    virtual bool declares_navigation() const { return false; }

    virtual Participation participation() const { return Participation::None; }
    // The local player's team while it has one.
    virtual std::optional<std::uint8_t> own_team() const { return std::nullopt; }
    // The team whose loadouts the player may choose: the pending one while a
    // team change is pending, else the own team.
    virtual std::optional<std::uint8_t> team_index() const { return std::nullopt; }
    // A player is viewed: the own body, or an observed player whose newest
    // sample is valid.
    virtual bool player_viewed() const { return false; }
    virtual bool own_body_alive() const { return false; }
    // The viewed player carries a team's marker.
    virtual bool viewed_player_carries_marker() const { return false; }
    // A counter of the local player's record by field number (2 health,
    // 6 rounds loaded, 7 blocks, 9 the respawn countdown, 16, 17, 56); 0 for
    // any other field or without a record.
    virtual std::int64_t player_counter(std::uint8_t) const { return 0; }
    // A treatment or repair of the local player's is under way.
    virtual bool own_task_under_way() const { return false; }
    // The weapon index the local player holds, while a body is viewed.
    virtual std::optional<std::uint8_t> held_weapon() const { return std::nullopt; }
    virtual std::optional<LoadoutChoice> current_loadout() const { return std::nullopt; }
    virtual std::optional<LoadoutChoice> queued_loadout() const { return std::nullopt; }
    virtual bool selection_request_in_flight() const { return false; }
    // The throwable the grenade key takes for a remembered choice: the
    // choice while stocked, else the first stocked one, else the choice,
    // else the first throwable; none without content.
    virtual std::optional<std::uint8_t> next_throwable(std::optional<std::uint8_t>) const { return std::nullopt; }
    virtual std::span<const RosterEntry> roster() const { return {}; }
    // The session's loadouts resolved against its teams and weapons.
    virtual std::span<const defs::ResolvedLoadout> loadouts() const { return {}; }
    // The names of the session's weather, tornado or coastal profiles.
    virtual std::vector<std::string> profile_names(defs::ArgumentKind) const { return {}; }

    // Accepted, or refused (no session loading or playing, the social queue
    // full, a channel the session does not declare).
    virtual bool send_chat(std::uint8_t, std::string_view) { return false; }
    // The request's id, or none when refused.
    virtual std::optional<std::uint32_t> send_social(const TeamRequest&) { return std::nullopt; }
    virtual SelectionResult choose_loadout(std::uint16_t, std::uint8_t) { return std::optional<RequestSent>{}; }
    virtual SelectionResult choose_weapon(std::uint8_t) { return std::optional<RequestSent>{}; }
    virtual SelectionResult select_tool(std::uint8_t) { return std::optional<RequestSent>{}; }
    virtual void set_player_name(std::string_view) {}
    virtual void disconnect(std::string_view) {}
};

// The front end's screens, shown on the Game screen while no session plays.
enum class FrontScreen : std::uint8_t { Home = 0, Servers = 1, Direct = 2, Joining = 3 };
inline constexpr std::uint8_t kFocusServerSearch = 2;
inline constexpr std::uint8_t kFocusDirectAddress = 4;

// The replay states the menus read.
struct ReplayState {
    bool playback = false;
    bool paused = false;
    bool at_end = false;
    std::optional<std::uint8_t> speed_index;  // 0: 0.5x, 1: 1x, 2: 2x
    bool recording = false;                   // a capture of this session runs
    bool held_recording = false;              // a stopped recording waits to be saved
    bool record_next_join = false;
    bool navigation_ready = false;
    bool step_pending = false;
    bool seek_target = false;
    bool seek_pending = false;
    bool back_target = false;  // a position 10 seconds back exists
    bool file_busy = false;    // a replay file operation runs
};

// A coordinator's directory check as the server browser reports it.
struct DirectoryStatus {
    bool finished = false;
    std::optional<std::string> message;
    bool answered = false;
};

// What the client-mods screen draws of one row: an inert row (one that
// does nothing when chosen, such as "Required by server") is drawn dim so it
// does not look selectable.
struct ModsRowText {
    std::string label;
    std::string detail;  // empty when the row has none
    bool has_action = false;
};

class FrontEndPort {
public:
    virtual ~FrontEndPort() = default;

    virtual FrontScreen front_screen() const { return FrontScreen::Home; }
    virtual std::uint8_t browser_focus() const { return 1; }
    virtual bool awaiting_session_view() const { return false; }
    // The direct-join address the front end keeps.
    virtual std::string kept_address() const { return {}; }
    virtual void set_kept_address(std::string_view) {}
    virtual void show_front_screen(FrontScreen) {}
    virtual void request_join() {}
    virtual void cancel_join() {}
    virtual void leave_search_field() {}
    virtual void apply_search_text() {}
    virtual void clear_join_state() {}
    // Forgets the last click on a front-end row (double-click detection).
    virtual void forget_row_click() {}
    // Input while the front end shows: a key (its shortcut code) with what
    // it typed, a left click at the pointer, a wheel step over the list.
    virtual void handle_front_end_key(std::optional<window::KeyCode>, std::optional<std::string>, bool /*repeat*/) {}
    virtual void handle_front_end_click() {}
    virtual void scroll_server_list(bool /*up*/) {}
    // The local player identity's public key, or the error's text.
    virtual core::Result<std::array<std::uint8_t, 32>> player_identity() {
        return core::fail(core::other_error("no player identity"));
    }
    virtual std::vector<DirectoryStatus> directory_status() const { return {}; }

    // Client-mod screens.
    virtual std::string mods_page_title() const { return {}; }
    // The kind of the client-mod page shown (1, 3, 4 and 6 cycle values).
    virtual std::uint8_t mods_page_kind() const { return 0; }
    virtual std::uint64_t mods_row_count() const { return 0; }
    virtual std::optional<ModsRowText> mods_row(std::uint64_t) const { return std::nullopt; }
    virtual std::size_t mod_field_limit() const { return 0; }
    virtual bool mod_text_adds_mod() const { return false; }
    virtual void commit_mod_text() {}
    virtual void mods_back() {}
    virtual void cycle_mod_setting(int) {}
    virtual void open_client_mods() {}

    // Replays and map export.
    virtual ReplayState replay_state() const { return {}; }
    // The replay controls list is shown, and its playback-speed row selected.
    virtual bool replay_controls_active() const { return false; }
    virtual bool playback_speed_entry_selected() const { return false; }
    virtual std::optional<std::string> replay_status_text() const { return std::nullopt; }
    virtual bool map_export_running() const { return false; }
    virtual bool map_export_result_waiting() const { return false; }
    virtual std::optional<std::string> map_export_status_text() const { return std::nullopt; }
    virtual void submit_map_export() {}
    virtual void show_map_export() {}
    virtual void drop_map_export() {}
    virtual void submit_replay_file_name() {}
    virtual void cancel_replay_file_work() {}
    virtual bool take_saved_menu_state() { return false; }  // restores it when there was one
    virtual void record_menu_action() {}
    virtual void stop_recording() {}
    virtual void begin_replay_save() {}
    virtual void show_replay_open() {}
    virtual void leave_replay_screens() {}
    virtual void answer_recording_confirm(std::uint8_t) {}
    virtual void toggle_replay_pause() {}
    virtual void step_replay_speed(int) {}
    virtual void request_replay_step() {}
    virtual void replay_back_ten_seconds() {}
    virtual void replay_forward_ten_seconds() {}
    virtual void restart_replay_playback() {}
    virtual void stop_replay() {}
    virtual void quit_or_confirm_recording() {}
};

// One-shot interface sounds and the mixer's shared levels.
class CuePort {
public:
    virtual ~CuePort() = default;
    // Plays every presentation event's sound whose local cue is `cue`.
    virtual void play_local_cue(defs::LocalCue) {}
    virtual void set_levels(float /*master*/, float /*game*/, float /*ui*/) {}
    // Replaces the mixer by a fresh one (leaving a server).
    virtual void replace_mixer() {}
};

// The application shell.
class ShellPort {
public:
    virtual ~ShellPort() = default;
    virtual bool window_focused() const { return false; }
    virtual bool cursor_captured() const { return false; }
    virtual void update_cursor_capture(bool /*capture*/, bool /*forced*/) {}
    virtual void exit_with_error(std::string) {}
    // None when the opening started, else the refusal's text.
    virtual std::optional<std::string> open_web_link(std::string_view) { return std::string("This is not a web link."); }
    virtual bool web_link_pending() const { return false; }
    // The minimap shows in the corner (the feed panel leaves room for it).
    virtual bool minimap_visible() const { return false; }
    // The frame has presented the session's current perspective and the
    // viewed body is ready.
    virtual bool presented_view_current() const { return false; }
    // The display's refresh rate in millihertz, 0 when unknown.
    virtual std::uint32_t refresh_millihertz() const { return 0; }
    // Wakes the event loop at once.
    virtual void wake() {}
    // The instant the interface's animations (the caret) count from.
    virtual os::MonotonicTime animation_start() const { return {}; }
};

class RendererPort {
public:
    virtual ~RendererPort() = default;
    virtual bool has_renderer() const { return false; }
    // Unsynchronised presentation on or off (reconfigures when it changes).
    virtual void set_unsynchronised(bool) {}
};

}  // namespace tovek::ui
