#pragma once
// What the idle step's tick loop asks of a replay's playback to choose how
// the next tick is paced: whether the playback runs on its own clock at
// all, whether the player holds it, whether it is still reading its events
// as fast as they apply (bootstrapping or waiting), and whether its next
// event has come due on the playback clock.

#include <optional>

#include "platform/os/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::net {

class ClientSession;

struct ReplayPace {
    bool clock = false;         // the playback has a clock
    bool disconnected = false;  // the session has ended
    bool paused = false;
    bool step_pending = false;
    // A skip or a seek plays forward to its target without waiting for
    // the events' times.
    bool skip_pending = false;
    // The events are read at their times: neither the bootstrap is re-run
    // nor playback waits for the session.
    bool streaming = false;
    bool all_read = false;
    std::optional<sim::Duration> next_event;  // recording time of the next event
    sim::Duration position;                   // the playback clock at `now`
};

// A live session, or a replay that failed, answers no clock.
ReplayPace replay_pace(const ClientSession& session, os::MonotonicTime now);

}  // namespace tovek::net
