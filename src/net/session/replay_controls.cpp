// The session's controls around recording and playback: starting and
// ending a recording, and the player's pause, step, skip and speed over a
// replay, with the fraction the views interpolate by between two replayed
// ticks.

#include <algorithm>

#include "net/session/client_session.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"
#include "sim/clock.hpp"

namespace tovek::net {

namespace {

// One replayed tick spans 1/60 s of recording time.
constexpr double replayed_tick_seconds = 1.0 / 60.0;

}  // namespace

core::Status<> ClientSession::start_recording() {
    auto& r = *r_;
    if (r.replay_playing || r.state != SessionPhase::Connecting || r.session || r.recorder) {
        return core::fail(core::invalid_input("recording must start before the next session joins"));
    }
    if (!r.complete_content || !r.native_presentation) {
        return core::fail(core::invalid_input("recording requires a complete presentation session"));
    }
    ReplaySessionFacts facts;
    facts.session_id = r.client_nonce;
    facts.tick = r.tick;
    facts.complete_content = r.complete_content;
    facts.native_presentation = r.native_presentation;
    facts.identity = r.verified_manifest;
    TOVEK_TRY(auto recorder, ReplayRecorder::begin(facts, r.clock_now));
    TOVEK_TRY_STATUS(recorder.append(replay_op::PlayerName{r.social.player_name}, r.clock_now));
    r.recorder.emplace(std::move(recorder));
    return core::ok_unit;
}

std::optional<SharedRecording> ClientSession::stop_recording() {
    auto& r = *r_;
    if (!r.recorder) return std::nullopt;
    auto finished = std::move(*r.recorder).finish();
    r.recorder.reset();
    return finished;
}

std::optional<std::string> ClientSession::recording_stop_message() const {
    return r_->recorder ? r_->recorder->stop_message() : std::nullopt;
}

bool ClientSession::replay_skip(sim::Duration by) {
    auto& r = *r_;
    auto& p = r.playback;
    if (by == sim::Duration{} || !r.replay_playing || !p.clock) return false;
    auto& c = *p.clock;
    const bool started = c.timer.anchor.has_value();
    if (!p.pending_input && started && c.at_end()) return false;
    if (p.step_requested || p.pending_input || p.seek_target || !session_bootstrap_complete(r)) return false;
    if (!started || c.bootstrapping || c.timer.waiting) return false;
    const sim::Duration target = std::min(sim::saturating_add(p.position, by), p.end);
    if (target <= p.position) return false;
    p.seek_target = target;
    c.timer.base = p.position;
    c.timer.anchor = r.env.clock->now_monotonic();
    c.skipping = true;
    return true;
}

void ClientSession::set_replay_paused(bool paused) {
    auto& r = *r_;
    auto& p = r.playback;
    if (!r.replay_playing || paused == p.paused) return;
    const auto now = r.env.clock->now_monotonic();
    if (paused) {
        if (p.clock) {
            p.clock->timer.base = p.clock->position(now, true);
            p.clock->timer.anchor = now;
        }
        p.paused = true;
        return;
    }
    if (!p.pending_input && p.clock && p.clock->timer.anchor && p.clock->at_end()) return;  // stays at the end
    if (p.clock && p.clock->timer.anchor) p.clock->timer.anchor = now;  // resumes where it was paused
    p.paused = false;
    p.step_requested = false;
}

void ClientSession::request_replay_step() {
    auto& r = *r_;
    if (r.replay_playing && r.playback.paused) r.playback.step_requested = true;
}

void ClientSession::set_replay_speed(std::uint8_t speed) {
    auto& r = *r_;
    auto& p = r.playback;
    if (!r.replay_playing || !p.clock) return;
    const auto now = r.env.clock->now_monotonic();
    p.clock->timer.base = p.clock->position(now, !p.paused);
    if (p.clock->timer.anchor) p.clock->timer.anchor = now;
    p.clock->timer.speed = speed;
}

void ClientSession::hold_replay_clock(os::MonotonicTime now) {
    auto& r = *r_;
    auto& p = r.playback;
    // Nothing is behind once the session has ended: its clock is no
    // longer played.
    if (!r.replay_playing || r.state == SessionPhase::Disconnected) return;
    if (!p.clock || p.paused || p.step_requested || p.seek_target) return;
    auto& c = *p.clock;
    if (c.bootstrapping || c.timer.waiting || !c.timer.anchor) return;
    if (!p.pending_input && c.at_end()) return;
    // An input whose packets the device has not yet read is the next thing
    // to play, at the position already reached.
    const sim::Duration next =
        p.pending_input ? p.position : sim::Duration::from_nanos(c.recording->events[c.cursor].time_ns);
    const sim::Duration position = c.position(now, true);
    // A clock that keeps up is within a tick or two of its next event
    // between two steps (two at double speed); four leave room for jitter.
    const sim::Duration lead = sim::saturating_sub(position, next);
    if (lead <= sim::Duration::from_nanos(sim::kTick.total_nanos() * 4)) return;
    p.behind = sim::saturating_add(p.behind, lead);
    c.timer.base = next;
    c.timer.anchor = now;
}

std::optional<float> ClientSession::replay_tick_fraction(os::MonotonicTime now) const {
    const auto& r = *r_;
    const auto& p = r.playback;
    if (!p.clock) return std::nullopt;
    const auto& c = *p.clock;
    if (c.skipping || (r.replay_playing && !p.pending_input && c.at_end()) || !c.tick_position) return 1.0f;
    const sim::Duration e = sim::saturating_sub(c.position(now, !p.paused), *c.tick_position);
    return static_cast<float>(std::min(1.0, e.as_seconds() / replayed_tick_seconds));
}

void ClientSession::note_replayed_tick(const sim::TickInput& input, os::MonotonicTime now) {
    auto& r = *r_;
    auto& p = r.playback;
    if (!p.clock) return;
    auto& c = *p.clock;
    p.last_input = input;
    p.last_input_tick = r.tick;
    c.tick_position = p.position;
    c.skipping = p.seek_target.has_value() || p.step_requested;
    if (p.seek_target && p.position >= *p.seek_target && (*p.seek_target < p.end || c.at_end())) {
        p.seek_target.reset();
        c.timer.base = p.position;
        c.timer.anchor = now;
    }
    if (p.step_requested) {
        p.step_requested = false;
        c.timer.base = p.position;
        c.timer.anchor = now;
    }
    if (c.at_end() && r.state == SessionPhase::Playing) {
        p.paused = true;
        p.seek_target.reset();
        c.timer.base = p.position;
        c.timer.anchor = now;
        c.skipping = true;
    }
}

}  // namespace tovek::net
