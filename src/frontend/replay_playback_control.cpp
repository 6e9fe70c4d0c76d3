// Playback of a replay session: opening (also to seek backwards, since a
// replay only plays forward), the first presented frame, catching up a
// seek, pause, step, speed, the two skips, restart, stop, the status line
// and the key tests.

#include <algorithm>
#include <cmath>

#include "frontend/replay_menus.hpp"
#include "net/session/client_session.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"
#include "ui/app_screens.hpp"
#include "ui/menu_entries.hpp"
#include "ui/status_format.hpp"

namespace tovek::frontend {
namespace {

// Length of both skips. The backward skip may cover less, because replay_back_target stops it at
// its floor.
const sim::Duration kTenSeconds = sim::Duration::from_seconds(10.0);

// The cast drops the fraction, so a position of 59.9 seconds is shown as 59 and the clock never
// runs ahead of the playback.
std::string whole_seconds_text(sim::Duration d) {
    return ui::format_minutes_seconds(static_cast<std::uint64_t>(d.as_seconds()));
}

}  // namespace

net::PlaybackState& ReplayMenus::playback() { return host_.session().record().playback; }

bool ReplayMenus::replay() { return host_.session().record().replay_playing; }

bool ReplayMenus::recording() { return host_.session().recording(); }

// True once the clock exists, has its anchor and is past bootstrapping. speed(), complete() and
// request_replay_step() read through the clock pointer only after this test has passed.
bool ReplayMenus::clock_started() {
    const auto& clock = playback().clock;
    return clock && clock->timer.anchor.has_value() && !clock->bootstrapping;
}

// Input still pending keeps a replay incomplete even with its clock at the end. The order matters:
// clock_started() guards the pointer that at_end() is called through.
bool ReplayMenus::complete() {
    const auto& clock = playback().clock;
    return replay() && clock_started() && !playback().pending_input && clock->at_end();
}

// Playing alone is not enough here: the bootstrap must be complete and the world present. Stepping
// a replay and marking the end of a recording both depend on this.
bool ReplayMenus::settled() {
    const net::SessionRecord& r = host_.session().record();
    return r.state == net::SessionPhase::Playing && net::session_bootstrap_complete(r) && r.world.has_value();
}

sim::Duration ReplayMenus::position() { return playback().position; }
sim::Duration ReplayMenus::duration() { return playback().end; }

// Empty until the clock has started, so callers choose their own fallback. Codes above
// replay_speed_double are reported as replay_speed_double.
std::optional<std::uint8_t> ReplayMenus::speed() {
    if (!clock_started()) return std::nullopt;
    return std::min<std::uint8_t>(playback().clock->timer.speed, net::replay_speed_double);
}

void ReplayMenus::publish_speed(std::uint8_t code) { host_.mixer_playback_speed(net::replay_speed_factor(code)); }

void ReplayMenus::set_replay_speed(std::uint8_t code) {
    host_.session().set_replay_speed(code);
    // A re-base past the end of the clock's range leaves it unstarted; the
    // mixer then plays at normal speed.
    publish_speed(speed().value_or(net::replay_speed_normal));
}

// Recomputes from scratch whether the mixer runs, so it can be called after any change. A live
// session only needs a presented view; a replay must also be running and have nothing left to
// catch up.
void ReplayMenus::update_mixer_activity() {
    const net::ClientSession& s = host_.session();
    const auto& p = s.record().playback;
    bool active = host_.view_presented();
    if (active && s.record().replay_playing) {
        // A disconnected replay counts as running even while paused or seeking, so only the
        // catch-up flag can then silence it.
        const bool running = (!p.paused && !p.seek_target) || s.state() == net::SessionPhase::Disconnected;
        active = running && !replay_catching_up_;
    }
    host_.mixer_set_active(active);
}

// Returns nothing on success, else the reason for the refusal. The new session is made and checked
// before the current one is replaced, so a refusal leaves the current session installed and
// changes only the message and the screen.
std::optional<std::string> ReplayMenus::start_replay_playback(net::SharedRecording recording, ReplaySeek seek) {
    auto made = net::ClientSession::play_replay(std::move(recording), host_.session().record().env);
    std::optional<std::string> refused;
    if (!made) {
        refused = made.error().text();
    } else {
        refused = host_.apply_client_mod_policy(*made);
    }
    if (refused) {
        message_ = "Could not open replay: " + *refused;
        ui::AppContext app = host_.interface();
        ui::set_screen(app, ui::Screen::Replays);
        return refused;
    }
    net::ClientSession session = std::move(*made);
    // Playback waits, frozen, until its view is first shown.
    session.set_replay_paused(true);
    host_.clear_join_state();
    host_.install_session(std::move(session), "opening replay");
    host_.reset_session_view();
    replay_opening_ = true;
    // Only stored here. The skipping starts in on_replay_view_ready, once the opening view is up.
    replay_seek_ = seek;
    record_next_join_ = false;
    replay_fraction_.reset();
    // An opening with a target starts out as catching up, which keeps the mixer off until
    // after_ticks clears the flag.
    replay_catching_up_ = seek.target.has_value();
    message_.reset();
    host_.restart_tick_clock();
    host_.show_joining();
    return std::nullopt;
}

// A backward seek passes through here twice: first for the opening view, which starts the
// skipping, then with the phase at Done, which restores speed and pause. Outside these two moments
// a call changes nothing.
void ReplayMenus::on_replay_view_ready() {
    net::ClientSession& s = host_.session();
    if (replay_opening_) {
        // The position of the first view becomes the floor below which replay_back_target will not
        // go.
        replay_opened_at_ = replay() ? std::optional(position()) : std::nullopt;
        replay_opening_ = false;
        // With a target the playback stays paused while the skips run; without one it is released
        // here from the pause set at opening.
        if (replay_seek_.target) {
            replay_seek_.phase = ReplaySeek::Phase::Running;
            continue_replay_seek();
        } else if (replay() && playback().paused && !complete()) {
            s.set_replay_paused(false);
            update_mixer_activity();
        }
        return;
    }
    if (!replay_seek_.target || replay_seek_.phase != ReplaySeek::Phase::Done) return;
    host_.sync_view_subject();
    replay_seek_.target.reset();
    // The reopened playback has its own speed, so the earlier one is put back. When they already
    // agree, the mixer is still told the speed.
    if (clock_started() && speed() != replay_seek_.speed_before) {
        set_replay_speed(replay_seek_.speed_before);
    } else {
        publish_speed(speed().value_or(net::replay_speed_normal));
    }
    s.set_replay_paused(replay_seek_.paused_before);
    // The fraction is held only while paused; an empty one lets a running replay follow its clock
    // again.
    replay_fraction_ = replay_seek_.paused_before ? std::optional(1.0f) : std::nullopt;
    // The target is already cleared, so the next after_ticks can drop this flag. Until then the
    // mixer stays off.
    replay_catching_up_ = true;
    host_.mixer_stop_all_voices();
}

// Does one piece of a seek per call. With a target of 50 s and a position of 12 s it asks for a
// skip of 38 s, then returns early while that advance is in progress, and marks the seek Done once
// the position has reached 50 s.
void ReplayMenus::continue_replay_seek() {
    if (!replay_seek_.target || replay_seek_.phase != ReplaySeek::Phase::Running) return;
    net::ClientSession& s = host_.session();
    if (s.state() != net::SessionPhase::Playing || !replay() || advance_in_progress()) return;
    const sim::Duration target = *replay_seek_.target;
    const sim::Duration at = position();
    // Reaching the end also finishes the seek, so a target past the last position cannot keep it
    // running forever.
    if (target <= at || complete()) {
        replay_seek_.phase = ReplaySeek::Phase::Done;
        host_.clear_presented_view();
        replay_fraction_ = 1.0f;
        return;
    }
    (void)s.replay_skip(sim::saturating_sub(target, at));
}

void ReplayMenus::after_replay_tick() {
    continue_replay_seek();
    update_mixer_activity();
}

// Ends the catch-up begun by an opening, a finished seek or a forward skip. All must be over: no
// opening, no target, no replay advance.
void ReplayMenus::after_ticks() {
    // Effects and cues stay off while a seek or a skip is caught up.
    if (replay_catching_up_ && !replay_seek_.target && !(replay() && advance_in_progress()) && !replay_opening_) {
        replay_catching_up_ = false;
        update_mixer_activity();
    }
}

// Reopens the same recording with a seek to the earlier position. The guards reject a request
// while a step, an advance, another seek or file work is under way.
void ReplayMenus::replay_back_ten_seconds() {
    net::ClientSession& s = host_.session();
    const auto& p = playback();
    if (!replay() || s.state() != net::SessionPhase::Playing || !host_.view_presented() || p.step_requested ||
        advance_in_progress() || seeking() || file_work()) {
        return;
    }
    const std::optional<sim::Duration> target = replay_back_target();
    if (!target) return;
    if (!p.objects) return;
    // Taken out before the call below, since p refers to the session that start_replay_playback
    // replaces. The same goes for the pause and speed stored in the seek.
    net::SharedRecording source = p.objects;
    ReplaySeek seek;
    seek.target = *target;
    seek.paused_before = p.paused;
    seek.speed_before = speed().value_or(net::replay_speed_normal);
    seek.phase = ReplaySeek::Phase::Running;
    const std::optional<sim::Duration> opened_at = replay_opened_at_;
    (void)start_replay_playback(std::move(source), seek);
    // The fresh playback keeps the floor of the one it replaces.
    if (replay()) replay_opened_at_ = opened_at;
}

// Gives the position ten seconds back, or nothing when already at or below the floor. With a floor
// of 2 s, a position of 25 s gives 15 s, one of 8 s gives 2 s, and one of 2 s gives nothing.
std::optional<sim::Duration> ReplayMenus::replay_back_target() {
    if (!replay()) return std::nullopt;
    const sim::Duration at = position();
    if (replay_opened_at_ && at <= *replay_opened_at_) return std::nullopt;
    const sim::Duration back = at < kTenSeconds ? sim::Duration{} : sim::saturating_sub(at, kTenSeconds);
    return replay_opened_at_ ? std::max(back, *replay_opened_at_) : back;
}

void ReplayMenus::replay_forward_ten_seconds() {
    net::ClientSession& s = host_.session();
    const auto& p = playback();
    if (!replay() || s.state() != net::SessionPhase::Playing || !host_.view_presented() || complete() ||
        p.step_requested || advance_in_progress() || seeking() || file_work()) {
        return;
    }
    // A refused skip returns before anything is muted or cleared, so the view carries on as it
    // was.
    if (!s.replay_skip(kTenSeconds)) return;
    replay_catching_up_ = true;
    // A paused replay shows the whole tick it lands on, not the fraction held from before the
    // skip.
    replay_fraction_ = p.paused ? std::optional(1.0f) : std::nullopt;
    host_.mixer_stop_all_voices();
    host_.mixer_set_active(false);
    host_.clear_skipped_view_state();
}

// Opens the recording again without a seek, so neither the earlier pause nor the earlier speed is
// carried over.
void ReplayMenus::restart_replay_playback() {
    if (file_work() || seeking() || !replay() || !playback().objects) return;
    net::SharedRecording source = playback().objects;
    (void)start_replay_playback(std::move(source), ReplaySeek{});
}

void ReplayMenus::stop_replay() {
    if (!replay()) return;
    auto offline = net::ClientSession::offline(host_.session().record().env);
    if (offline) {
        host_.install_session(std::move(*offline), "replay stopped");
    } else {
        message_ = offline.error().text();
    }
    // Reset once the replay is gone, so the reset treats the view as no
    // longer a replay's (the tool view and the aim start over).
    host_.reset_session_view();
    replay_fraction_.reset();
    // Drops a half-finished opening or seek, so that later calls of on_replay_view_ready and
    // continue_replay_seek find nothing to carry on.
    replay_opening_ = false;
    replay_seek_ = ReplaySeek{};
    replay_opened_at_.reset();
    ui::AppContext app = host_.interface();
    ui::set_screen(app, ui::Screen::Replays);
    replay_catching_up_ = false;
}

void ReplayMenus::toggle_replay_pause() {
    if (!replay() || complete() || seeking()) return;
    net::ClientSession& s = host_.session();
    const bool paused = playback().paused;
    if (paused) {
        replay_fraction_.reset();
    } else {
        // Read while the replay still runs, so the view freezes where it stands between two ticks.
        // The tick clock's fraction serves when the session has none.
        replay_fraction_ = s.replay_tick_fraction(host_.now()).value_or(host_.tick_clock_fraction());
    }
    s.set_replay_paused(!paused);
    update_mixer_activity();
}

void ReplayMenus::request_replay_step() {
    const auto& p = playback();
    // clock_started() stands before the last test, which reads the timer through p.clock and needs
    // it to be set.
    if (!replay() || host_.session().state() != net::SessionPhase::Playing || !p.paused || !clock_started() ||
        complete() || p.step_requested || advance_in_progress() || seeking() || file_work() || !settled() ||
        p.clock->timer.waiting) {
        return;
    }
    host_.session().request_replay_step();
    host_.mixer_set_active(false);
}

void ReplayMenus::step_replay_speed(int direction) {
    if (!replay() || seeking() || file_work() || direction == 0) return;
    const std::optional<std::uint8_t> current = speed();
    // Without a started clock there is no speed to change, so only the mixer is set, to normal.
    if (!current) {
        publish_speed(net::replay_speed_normal);
        return;
    }
    // Wraps around three codes in both directions. Up from 2 gives 3 % 3 = 0; down from 0 gives
    // -1, which the added 3 turns into 2, as % keeps the sign in C++.
    const int next = ((static_cast<int>(*current) + (direction > 0 ? 1 : -1)) % 3 + 3) % 3;
    const auto code = static_cast<std::uint8_t>(next);
    if (code != *current) {
        set_replay_speed(code);
    } else {
        publish_speed(code);
    }
}

// The first line that applies wins: a running file job, a hint, the last message, the job's
// remaining text, a seek, the playback, then the state of recording. A message left set therefore
// hides the playback position.
std::string ReplayMenus::replay_status_text() {
    ReplayFileWork& work = host_.file_work();
    if (work.has_job()) return work.status_text().value_or("Working…");
    ui::AppContext app = host_.interface();
    if (!app.state.hint_text.empty()) return app.state.hint_text;
    if (message_) return *message_;
    if (auto line = work.status_text()) return *line;
    if (seeking()) return "Preparing replay…";
    if (replay()) {
        std::string state;
        // Tested first, because a finished replay may also be paused.
        if (complete()) {
            state = "Playback complete";
        } else if (advance_in_progress() && host_.session().state() != net::SessionPhase::Disconnected) {
            state = "Advancing";
        } else {
            state = playback().paused ? "Paused" : "Playback";
        }
        return state + " • " + whole_seconds_text(position()) + " / " + whole_seconds_text(duration());
    }
    if (recording()) return "Recording this session.";
    if (record_next_join_) return "Recording will start when you next join a server.";
    // A kept recording stays ready to save after it was saved once: it can
    // be saved again under another name.
    if (kept_capture_) return "Recording ready to save.";
    return "Record a server session, then save it locally.";
}

bool ReplayMenus::replay_controls_active() {
    const ui::Screen screen = host_.interface().state.screen;
    return active_playback() && (screen == ui::Screen::Replays || screen == ui::Screen::Menu);
}

// Looks the selected index up in the list as it stands now. The bounds test comes first, since the
// stored index may lie past the end of that list.
bool ReplayMenus::playback_speed_entry_selected() {
    ui::AppContext app = host_.interface();
    if (!app.state.selection_shown) return false;
    const std::uint64_t n = app.state.menu_selection;
    if (app.state.screen == ui::Screen::Menu) {
        const auto entries = ui::listed_menu_entries(app);
        return n < entries.size() && entries[n] == ui::MenuEntry::PlaybackSpeed;
    }
    if (app.state.screen == ui::Screen::Replays) {
        const auto items = ui::listed_replay_items(app);
        return n < items.size() && items[n] == ui::ReplayMenuItem::PlaybackSpeed;
    }
    return false;
}

}  // namespace tovek::frontend
