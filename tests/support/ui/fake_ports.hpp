/*
 * Answers most port queries straight from public fields and keeps incoming requests in vectors or
 * counters, so no real session, window system or sound device takes part. A few requests also feed
 * back into later answers: an accepted selection raises the in-flight flag, showing a front screen
 * changes the current one, and a cursor capture takes effect at once. The fixture owns one of each
 * fake, and the context it hands out points into the fixture, which therefore has to outlive that
 * context.
 */
#pragma once
// Recording fakes of the interface's ports and one fixture that builds an
// application context over them, a fake window and a manual clock. Tests
// set what the fakes answer and read back what the interface asked.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "defs/presentation.hpp"
#include "platform/os/clock.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/app_context.hpp"
#include "ui/input_actions.hpp"
#include "ui/settings_policy.hpp"

namespace tovek::ui::testing {

// Chat and team requests have their own accept switches, while the three selection requests share
// answer(), so one pair of fields steers all three alike.
class FakeSession final : public SessionPort {
public:
    SessionState phase = SessionState::Idle;
    bool replay = false;
    std::optional<net::SessionContent> session_content;
    std::optional<defs::Presentation> session_presentation;
    bool navigation = false;
    Participation part = Participation::None;
    // Serves both own_team() and team_index(), so the two cannot be made to differ here.
    std::optional<std::uint8_t> team;
    bool viewed = false;
    bool alive = false;
    bool carries_marker = false;
    std::map<std::uint8_t, std::int64_t> counters;  // by record field
    std::optional<std::uint8_t> held;
    bool task_under_way = false;
    std::optional<LoadoutChoice> current;
    std::optional<LoadoutChoice> queued;
    // Raised by an accepted selection request and never lowered by the fake; a test that plays the
    // server's reply has to clear it by hand.
    bool in_flight = false;
    std::vector<RosterEntry> players;
    std::vector<defs::ResolvedLoadout> resolved_loadouts;
    std::map<defs::ArgumentKind, std::vector<std::string>> profiles;

    // Answers.
    bool accept_chat = true;
    bool accept_social = true;
    // One sequence for team requests and selections together: a team request followed by a weapon
    // choice gets 7 and then 8. A refused request uses up no number.
    std::uint32_t next_id = 7;
    // Takes precedence over `refuse_requests` and stays in force until reset. Chat and team
    // requests ignore it.
    std::optional<core::Error> fail_requests;  // a fatal error
    // Makes selections return a successful result that holds an empty optional, which callers must
    // tell apart from the error of `fail_requests`.
    bool refuse_requests = false;

    // Records.
    std::vector<std::pair<std::uint8_t, std::string>> chats;
    std::vector<TeamRequest> socials;
    std::vector<LoadoutChoice> loadout_choices;
    std::vector<std::uint8_t> weapon_choices;
    std::vector<std::uint8_t> tools;
    std::vector<std::string> names;
    std::vector<std::string> disconnects;

    SessionState state() const override { return phase; }
    bool replay_viewed() const override { return replay; }
    // The pointer leads into the optional itself, so resetting `session_content` ends its
    // validity. It is null while there is no content.
    const net::SessionContent* content() const override { return session_content ? &*session_content : nullptr; }
    const defs::Presentation* presentation() const override {
        return session_presentation ? &*session_presentation : nullptr;
    }
    bool declares_navigation() const override { return navigation; }
    Participation participation() const override { return part; }
    std::optional<std::uint8_t> own_team() const override { return team; }
    std::optional<std::uint8_t> team_index() const override { return team; }
    bool player_viewed() const override { return viewed; }
    bool own_body_alive() const override { return alive; }
    bool viewed_player_carries_marker() const override { return carries_marker; }
    // A field that was never set reads as 0 and is not added to the map.
    std::int64_t player_counter(std::uint8_t field) const override {
        const auto it = counters.find(field);
        return it == counters.end() ? 0 : it->second;
    }
    bool own_task_under_way() const override { return task_under_way; }
    std::optional<std::uint8_t> held_weapon() const override { return held; }
    std::optional<LoadoutChoice> current_loadout() const override { return current; }
    std::optional<LoadoutChoice> queued_loadout() const override { return queued; }
    bool selection_request_in_flight() const override { return in_flight; }
    // Every throwable of the content counts as stocked unless `stock` says
    // otherwise (one count per weapon index).
    std::optional<std::vector<std::uint8_t>> stock;
    // Searches in four steps: the given choice if stocked, the lowest stocked throwable, the given
    // choice even if out of stock, then the lowest throwable of any stock. With throwables at 2
    // and 5 and stock {0,0,0,0,0,3}, choice 2 gives 5. With every count at 0, choice 5 stays 5 and
    // no choice gives 2.
    std::optional<std::uint8_t> next_throwable(std::optional<std::uint8_t> choice) const override {
        if (!session_content) return std::nullopt;
        // Weapon indices travel as one byte, so the search stops at 256 entries; index 255 is the
        // last that the casts below can return unchanged.
        const std::size_t n = std::min<std::size_t>(session_content->weapons(), 256);
        const auto throwable = [&](std::size_t i) {
            const defs::WeaponDef* w = session_content->weapon(i);
            return w != nullptr && w->loadout == defs::LoadoutSlot::Throwable;
        };
        // A weapon index past the end of `stock` counts as empty, so a short vector need only
        // reach the last weapon that has any.
        const auto stocked = [&](std::size_t i) {
            return throwable(i) && (!stock || (i < stock->size() && (*stock)[i] > 0));
        };
        // The bound is tested first so that a choice outside the content is never looked up; it is
        // then treated as no choice.
        if (choice && *choice < n && stocked(*choice)) return choice;
        for (std::size_t i = 0; i < n; ++i)
            if (stocked(i)) return static_cast<std::uint8_t>(i);
        // Reached only when nothing is stocked. Keeping the caller's choice here stops the
        // selection from jumping to another throwable that is just as empty.
        if (choice && *choice < n && throwable(*choice)) return choice;
        for (std::size_t i = 0; i < n; ++i)
            if (throwable(i)) return static_cast<std::uint8_t>(i);
        return std::nullopt;
    }
    std::span<const RosterEntry> roster() const override { return players; }
    std::span<const defs::ResolvedLoadout> loadouts() const override { return resolved_loadouts; }
    std::vector<std::string> profile_names(defs::ArgumentKind kind) const override {
        const auto it = profiles.find(kind);
        return it == profiles.end() ? std::vector<std::string>{} : it->second;
    }

    // A refused message leaves no record, so `chats` holds only what was accepted. The text is
    // copied because the view may not outlive the call.
    bool send_chat(std::uint8_t channel, std::string_view text) override {
        if (!accept_chat) return false;
        chats.emplace_back(channel, std::string(text));
        return true;
    }
    std::optional<std::uint32_t> send_social(const TeamRequest& request) override {
        if (!accept_social) return std::nullopt;
        socials.push_back(request);
        return next_id++;
    }
    // The pair is recorded as given; whether the loadout or the weapon exists in
    // `resolved_loadouts` or the content is not checked.
    SelectionResult choose_loadout(std::uint16_t loadout, std::uint8_t primary) override {
        return answer([&] { loadout_choices.push_back({loadout, primary}); });
    }
    SelectionResult choose_weapon(std::uint8_t weapon) override {
        return answer([&] { weapon_choices.push_back(weapon); });
    }
    SelectionResult select_tool(std::uint8_t weapon) override {
        return answer([&] { tools.push_back(weapon); });
    }
    void set_player_name(std::string_view name) override { names.emplace_back(name); }
    void disconnect(std::string_view reason) override { disconnects.emplace_back(reason); }

private:
    // Common outcome of the selection requests. The callable runs only on acceptance, so the
    // record vectors never contain a request that failed or was refused, and neither of those
    // outcomes touches `in_flight` or `next_id`.
    template <class F>
    SelectionResult answer(F record) {
        if (fail_requests) return core::fail(*fail_requests);
        if (refuse_requests) return std::optional<RequestSent>{};
        record();
        in_flight = true;
        return std::optional<RequestSent>{RequestSent{true, next_id++}};
    }
};

// Actions land in one list of strings, so a test can check their order across different methods as
// well as their presence.
class FakeFrontEnd final : public FrontEndPort {
public:
    FrontScreen screen = FrontScreen::Home;
    std::uint8_t focus = 1;
    bool awaiting = false;
    std::string address;
    ReplayState replay;
    std::optional<std::string> status;
    // Reset this to make player_identity() return its "identity file unreadable" error.
    std::optional<settings::IdentityBytes> identity = settings::IdentityBytes{1, 2, 3};
    std::vector<std::string> calls;
    std::vector<ModsRowText> mods_rows;

    FrontScreen front_screen() const override { return screen; }
    std::uint64_t mods_row_count() const override { return mods_rows.size(); }
    // An index at or past the row count gives no row instead of reading outside the vector, which
    // matters when rows are removed between counting and reading.
    std::optional<ModsRowText> mods_row(std::uint64_t i) const override {
        if (i >= mods_rows.size()) return std::nullopt;
        return mods_rows[i];
    }
    std::uint8_t browser_focus() const override { return focus; }
    bool awaiting_session_view() const override { return awaiting; }
    std::string kept_address() const override { return address; }
    // Leaves no entry in `calls`; the effect shows only in `address`, which kept_address() then
    // returns.
    void set_kept_address(std::string_view text) override { address = std::string(text); }
    // Logs the numeric value of the enumerator: a screen with value 2 gives "show_front_screen 2".
    // Reordering FrontScreen therefore changes the strings that tests compare.
    void show_front_screen(FrontScreen s) override {
        screen = s;
        calls.push_back("show_front_screen " + std::to_string(static_cast<int>(s)));
    }
    void request_join() override { calls.push_back("request_join"); }
    void cancel_join() override { calls.push_back("cancel_join"); }
    void leave_search_field() override { calls.push_back("leave_search_field"); }
    // Neither recorded nor acted on, so a test cannot tell from `calls` that it happened.
    void apply_search_text() override {}
    void clear_join_state() override { calls.push_back("clear_join_state"); }
    core::Result<std::array<std::uint8_t, 32>> player_identity() override {
        if (!identity) return core::fail(core::other_error("identity file unreadable"));
        return *identity;
    }
    ReplayState replay_state() const override { return replay; }
    std::optional<std::string> replay_status_text() const override { return status; }
    void show_map_export() override { calls.push_back("show_map_export"); }
    void record_menu_action() override { calls.push_back("record_menu_action"); }
    void show_replay_open() override { calls.push_back("show_replay_open"); }
    void stop_replay() override { calls.push_back("stop_replay"); }
    // Logged under the shorter text "quit", unlike its neighbours, which log their own names.
    void quit_or_confirm_recording() override { calls.push_back("quit"); }
    void commit_mod_text() override { calls.push_back("commit_mod_text"); }
    void submit_map_export() override { calls.push_back("submit_map_export"); }
    void submit_replay_file_name() override { calls.push_back("submit_replay_file_name"); }
};

class FakeCues final : public CuePort {
public:
    std::vector<defs::LocalCue> played;
    // Holds the latest master, game and ui levels, in that order, and is empty until the first
    // set_levels(); earlier values are overwritten, whereas `played` keeps every cue.
    std::optional<std::array<float, 3>> levels;
    int mixers_replaced = 0;
    void play_local_cue(defs::LocalCue cue) override { played.push_back(cue); }
    void set_levels(float master, float game, float ui) override { levels = {master, game, ui}; }
    void replace_mixer() override { ++mixers_replaced; }
};

class FakeShell final : public ShellPort {
public:
    bool focused = true;
    bool captured = false;
    bool view_current = true;
    std::uint32_t refresh = 0;
    // When set, this text is returned from open_web_link() as the refusal, and the link is not
    // added to `links`.
    std::optional<std::string> refuse_links;
    bool link_pending = false;
    std::vector<std::string> links;
    std::vector<std::string> errors;
    std::vector<bool> captures;  // each update_cursor_capture's request
    int wakes = 0;
    os::MonotonicTime animation{};

    bool window_focused() const override { return focused; }
    bool cursor_captured() const override { return captured; }
    // Grants every request immediately, so cursor_captured() agrees with the last one. The list
    // also keeps repeats that change nothing, which lets a test count redundant calls. The second
    // argument is ignored.
    void update_cursor_capture(bool capture, bool) override {
        captures.push_back(capture);
        captured = capture;
    }
    // Only records the text. Control returns to the caller, so code after the call still runs in a
    // test.
    void exit_with_error(std::string text) override { errors.push_back(std::move(text)); }
    std::optional<std::string> open_web_link(std::string_view link) override {
        if (refuse_links) return refuse_links;
        links.emplace_back(link);
        return std::nullopt;
    }
    bool web_link_pending() const override { return link_pending; }
    bool presented_view_current() const override { return view_current; }
    std::uint32_t refresh_millihertz() const override { return refresh; }
    void wake() override { ++wakes; }
    os::MonotonicTime animation_start() const override { return animation; }
};

class FakeRenderer final : public RendererPort {
public:
    bool renderer = false;
    // Empty means that set_unsynchronised() was never called, which differs from a call with
    // false.
    std::optional<bool> unsynchronised;
    bool has_renderer() const override { return renderer; }
    void set_unsynchronised(bool on) override { unsynchronised = on; }
};

// An action host with nothing to act on: no session, no content; it records
// the screens and actions asked of it.
class RecordingActionHost final : public InputActionHost, private ToolRequestSink {
public:
    // Drives playing(), own_alive(), viewed_present() and view_subject() together, so the host is
    // either playing in its own living body or viewing nobody.
    bool is_playing = false;
    bool captured = true;
    // Host actions and tool requests share this list, so their relative order can be checked.
    std::vector<std::string> log;

    bool playing() const override { return is_playing; }
    bool replay_viewed() const override { return false; }
    ViewSubject view_subject() const override { return is_playing ? ViewSubject::OwnBody : ViewSubject::None; }
    bool own_alive() const override { return is_playing; }
    bool has_content() const override { return false; }
    bool declares_navigation() const override { return false; }
    bool session_id_known() const override { return false; }
    bool viewed_present() const override { return is_playing; }
    // Index 0 is only a placeholder: weapons() is empty, so code must not look the weapon up
    // without a bounds check.
    std::uint8_t held_weapon() const override { return 0; }
    std::span<const defs::WeaponDef> weapons() const override { return {}; }
    std::span<const defs::ResolvedLoadout> loadouts() const override { return {}; }
    std::optional<CurrentLoadout> current_loadout() const override { return std::nullopt; }
    const defs::SelectionUi* selection_ui() const override { return nullptr; }
    // The sink base is private, so this reference is the way for outside code to reach the fire,
    // dig and other overrides below.
    ToolRequestSink& tool_requests() override { return *this; }
    core::Status<> request_reload() override { return note("reload"); }
    core::Status<> select_tool(std::uint8_t) override { return note("select_tool"); }
    core::Status<> switch_observed(bool) override { return note("switch_observed"); }
    std::optional<std::string> request_point(std::uint8_t, float, float) override {
        log.emplace_back("point");
        return std::nullopt;
    }
    std::optional<std::uint8_t> tool_for(ActionTag, const SelectionState&) const override { return std::nullopt; }
    std::uint8_t last_tool_without_loadouts(std::uint8_t w, const SelectionState&) const override { return w; }
    bool cursor_captured() const override { return captured; }
    bool sprint_active() const override { return false; }
    bool reload_held() const override { return false; }
    bool scoreboard_held() const override { return false; }
    RequestAngles angles() const override { return {}; }
    void exit_with_error(std::string text) override { log.push_back("exit " + text); }
    void toggle_diagnostics() override { log.emplace_back("diagnostics"); }
    void apply_colour_action(ActionTag a) override { log.push_back("colour " + std::string(action_name(a))); }
    // Leaves no log entry, so expected logs contain nothing for it.
    void trace_fire(bool) override {}
    void set_screen(Screen s) override { log.push_back("screen " + std::string(screen_name(s))); }
    void open_chat(bool team) override { log.push_back(team ? "chat team" : "chat all"); }
    void open_team_selection() override { log.emplace_back("team selection"); }
    void open_loadout_menu(std::uint8_t kind) override { log.push_back("loadout " + std::to_string(kind)); }
    void set_full_map_open(bool open) override { log.push_back(open ? "map open" : "map close"); }
    bool replay_file_busy() const override { return false; }
    bool replay_at_end() const override { return false; }
    std::optional<std::uint8_t> replay_speed_index() const override { return std::nullopt; }
    void replay_control(ActionTag a) override { log.push_back("replay " + std::string(action_name(a))); }

private:
    // Logs and reports success; the requests routed through it therefore never exercise a caller's
    // error path.
    core::Status<> note(std::string text) {
        log.push_back(std::move(text));
        return core::ok_unit;
    }
    core::Result<bool> request_fire(float, float) override {
        log.emplace_back("fire");
        return true;
    }
    core::Status<> request_prime(float, float) override { return note("prime"); }
    // The log tells the two edits apart by the flag: true gives "place", false gives "dig". The
    // angles are dropped.
    core::Status<> request_block_edit(bool place, float, float) override { return note(place ? "place" : "dig"); }
    void request_place_line(float, float) override { log.emplace_back("line"); }
    void request_place_stencil(float, float) override { log.emplace_back("stencil"); }
    core::Status<> request_use(bool, float, float) override { return note("use"); }
    core::Status<> request_detonate() override { return note("detonate"); }
    core::Status<> request_repair(float, float) override { return note("repair"); }
};

// The interface's world in one place: state, bindings, settings, a fake
// window of the given size and the fakes above.
struct UiFixture {
    InterfaceState state;
    Controls controls;
    settings::Settings settings;
    // Null until a test assigns one, and app() passes that null on.
    std::unique_ptr<SettingsStore> store;
    os::ManualClock clock;
    FakeSession session;
    FakeFrontEnd front_end;
    FakeCues cues;
    FakeShell shell;
    FakeRenderer renderer;
    window::FakeWindow window{window::WindowId{1}, window::WindowAttributes{}};

    // Focus is set on the window here and separately by the default of `shell.focused`. A test
    // that takes focus away must change whichever one the code under test reads, or both.
    explicit UiFixture(std::uint32_t width = 1280, std::uint32_t height = 720) {
        window.set_size({width, height});
        window.set_focused(true);
        state.clipboard.kind = ClipboardSlot::Kind::Idle;
    }

    // Each call builds a new context over the same objects, so changes made through one show in
    // the next. The store pointer is read at the call: assigning `store` afterwards does not reach
    // a context built earlier. The arguments are positional and must follow the order AppContext
    // expects.
    AppContext app() {
        return AppContext{state,   controls, settings, store.get(), nullptr, clock, {},
                          session, &window,  front_end, cues,       shell,   renderer};
    }
};

}  // namespace tovek::ui::testing
