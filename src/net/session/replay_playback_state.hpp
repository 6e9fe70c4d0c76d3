#pragma once
// What a replay session keeps of its playback: the clock that turns wall
// time into recording time, the cursor into the recording's events, and the
// player's controls (pause, step, skip). A live session keeps none of it
// except the defaults.

#include <cstdint>
#include <optional>
#include <vector>

#include "net/content/retained_object.hpp"
#include "net/replay_clock.hpp"
#include "net/replay_recording.hpp"
#include "platform/os/clock.hpp"
#include "sim/duration.hpp"
#include "sim/tick_input.hpp"

namespace tovek::net {

// Playback speeds of the clock.
inline constexpr std::uint8_t replay_speed_half = 0;
inline constexpr std::uint8_t replay_speed_normal = 1;
inline constexpr std::uint8_t replay_speed_double = 2;

// How many recorded ticks a playback speed plays per tick.
constexpr float replay_speed_factor(std::uint8_t code) noexcept {
    if (code == replay_speed_half) return 0.5f;
    if (code == replay_speed_normal) return 1.0f;
    return 2.0f;
}

struct PlaybackClock {
    // base, anchor, waiting and speed; its position is frozen while the
    // playback is paused, bootstrapping or waiting.
    ReplayClock timer;
    os::MonotonicTime origin{};  // recording time zero
    std::optional<sim::Duration> tick_position;  // recording time of the last applied input
    SharedRecording recording;
    std::uint64_t cursor = 0;  // next event
    // Re-running the session's bootstrap: events apply without waiting for
    // their time until the session plays.
    bool bootstrapping = false;
    // A step or a skip is applied, or playback just jumped: views show
    // whole ticks.
    bool skipping = false;

    bool at_end() const noexcept { return cursor >= recording->events.size(); }
    sim::Duration position(os::MonotonicTime now, bool running) const noexcept {
        return timer.position(now, running && !bootstrapping);
    }
};

struct PlaybackState {
    bool paused = false;
    bool step_requested = false;
    sim::Duration position;  // recording time of the latest applied event
    sim::Duration end;       // recording time of the last event
    // Recording time the clock was held back because the device could not
    // play the ticks it had reached: zero while playback keeps its speed.
    sim::Duration behind;
    std::optional<PlaybackClock> clock;
    std::optional<sim::Duration> seek_target;
    std::optional<sim::TickInput> pending_input;  // its poll waits for a packet backlog
    sim::TickInput last_input;
    std::uint64_t last_input_tick = 0;
    bool recorded_recovering = false;
    bool packet_backlog = false;
    // The backlog is a packet the session is not yet ready for (its world
    // still loading), not one the pump ran out of time for: the input then
    // waits with the clock held, as for any operation not ready.
    bool packet_not_ready = false;
    std::uint8_t packet_readiness = 0;  // of the last applied recorded packet
    // The recording's stored objects, for the content resolution and the
    // world transfer of an offline session.
    SharedRecording objects;
    std::vector<RetainedObject> content_objects;
};

}  // namespace tovek::net
