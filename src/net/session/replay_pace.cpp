/*
 * Copies the playback state into one read-only answer for the tick loop; the player's flags are
 * filled in before the clock is tested, so they are reported even without one.
 */
#include "net/session/replay_pace.hpp"

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net {

ReplayPace replay_pace(const ClientSession& session, os::MonotonicTime now) {
    const PlaybackState& p = session.playback();
    ReplayPace pace;
    pace.disconnected = session.state() == SessionPhase::Disconnected;
    pace.paused = p.paused;
    pace.step_pending = p.step_requested;
    pace.skip_pending = p.seek_target.has_value();
    if (!session.record().replay_playing || !p.clock) return pace;
    const PlaybackClock& c = *p.clock;
    pace.clock = true;
    pace.streaming = !c.bootstrapping && !c.timer.waiting && !p.pending_input;
    pace.all_read = c.at_end();
    // At the end the cursor points past the last event, so next_event stays empty.
    if (!pace.all_read) pace.next_event = sim::Duration::from_nanos(c.recording->events[c.cursor].time_ns);
    pace.position = c.position(now, !p.paused);
    return pace;
}

}  // namespace tovek::net
