// Replay playback: a session made from a recording replays what the live
// session did, tick by tick, through the very same session operations. The
// recording is outside data: an event that does not decode, a time the
// clock cannot hold, a packet that is not a game message or a recording
// that never reaches a playable scene ends playback with an error the shell
// turns into a disconnect, never an assertion.

#include <limits>
#include <type_traits>
#include <variant>

#include "net/session/client_session.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"
#include "protocol/codec.hpp"

namespace tovek::net {

namespace {

constexpr std::uint8_t server_packet_tag = REPLAY_TAG_SERVER_MESSAGE;
// replay_input_sequence compares the raw tag byte and then takes this alternative out of the
// decoded operation, so the tag and the position in the variant must stay the same.
static_assert(std::is_same_v<std::variant_alternative_t<REPLAY_TAG_ALLOWANCE_SEQUENCE, ReplayOperation>,
                             replay_op::AllowanceSequence>);

// Looks at the tag byte alone, so replay_pump can tell where a run of packets ends without
// decoding the next event.
bool is_server_packet(const ReplayEvent& event) {
    return event.bytes && !event.bytes->empty() && (*event.bytes)[0] == server_packet_tag;
}

sim::Duration event_time(const ReplayEvent& event) { return sim::Duration::from_nanos(event.time_ns); }

// The instant of a recording time; none when the clock cannot hold it.
std::optional<os::MonotonicTime> instant_at(os::MonotonicTime origin, std::uint64_t ns) {
    const std::int64_t base = origin.time_since_epoch().count();
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // For a negative base, largest - base would itself overflow, so the limit is largest alone.
    // Otherwise the sum has to fit: an origin of 10 ns accepts times up to largest - 10.
    if (base < 0 ? ns > static_cast<std::uint64_t>(largest) : ns > static_cast<std::uint64_t>(largest - base)) {
        return std::nullopt;
    }
    return origin + std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

// An input waits for the packets that followed it. Packets the device
// could not read in time let the clock run on: they are caught up later, or
// counted as behind. A packet that waits for the world to load is no fault
// of the device: the clock waits with it.
void defer_for_packets(PlaybackClock& clock, const PlaybackState& p, os::MonotonicTime now) {
    // A backlog caused by the work budget leaves packet_not_ready false, so the clock runs on in
    // that case.
    if (!p.packet_not_ready) return;
    clock.timer.base = p.position;
    clock.timer.anchor = now;
    clock.timer.waiting = true;
}

}  // namespace

// Builds an offline session, gives it the recording's identity, tick and flags, and leaves it
// connecting with a bootstrapping clock; replay_tick then does the playing.
core::Result<ClientSession> ClientSession::play_replay(SharedRecording recording, SessionEnvironment env) {
    if (!recording || !recording->complete) {
        return core::fail(core::invalid_data("recording has no complete session bootstrap"));
    }
    constexpr std::uint8_t required = REPLAY_FLAG_COMPLETE_CONTENT | REPLAY_FLAG_NATIVE_PRESENTATION;
    if ((recording->flags & required) != required) {
        return core::fail(core::invalid_data("replay requires complete session content and native presentation"));
    }
    TOVEK_TRY(auto session, offline(std::move(env)));
    auto& r = *session.r_;
    // The last event's time serves as the duration, and an empty recording has 0. It is tested
    // against the clock here, before any state is taken over.
    const std::uint64_t duration = recording->events.empty() ? 0 : recording->events.back().time_ns;
    if (!instant_at(r.clock_now, duration)) return core::fail(core::invalid_data("replay duration exceeds this clock"));

    r.client_nonce = recording->session_id;
    r.tick = recording->start_tick;
    r.complete_content = (recording->flags & REPLAY_FLAG_COMPLETE_CONTENT) != 0;
    r.native_presentation = (recording->flags & REPLAY_FLAG_NATIVE_PRESENTATION) != 0;
    r.verified_manifest.reset();
    if ((recording->flags & REPLAY_FLAG_IDENTITY) != 0) r.verified_manifest = recording->identity;
    r.state = SessionPhase::Connecting;
    r.replay_playing = true;
    auto& p = r.playback;
    p.end = sim::Duration::from_nanos(duration);
    p.last_input_tick = recording->start_tick;
    p.objects = recording;
    p.content_objects.reserve(recording->objects.size());
    // This loop and the shared pointer kept above it must come before the recording is moved into
    // the clock, which leaves the local pointer empty.
    for (const auto& object : recording->objects) p.content_objects.push_back({object.hash, object.bytes});

    PlaybackClock clock;
    clock.timer.speed = replay_speed_normal;
    clock.origin = r.clock_now;
    clock.recording = std::move(recording);
    // While this is set, events are applied without regard to their times, until the session is
    // playing.
    clock.bootstrapping = true;
    clock.skipping = true;
    p.clock.emplace(std::move(clock));
    return session;
}

// Brings the playback clock up to now and lets replay_loop apply what is due. A session that has
// ended, or a playback without a clock, does nothing and is no error.
core::Status<> ClientSession::replay_tick(os::MonotonicTime now) {
    auto& r = *r_;
    auto& p = r.playback;
    if (r.state == SessionPhase::Disconnected) {
        p.seek_target.reset();
        return core::ok_unit;
    }
    if (!p.clock) return core::ok_unit;
    auto& c = *p.clock;
    // A pause does not hold back the bootstrap, a seek or a requested step.
    if (p.paused && !c.bootstrapping && !p.seek_target && !p.step_requested) {
        c.timer.anchor = now;  // the clock stays where it is
        return core::ok_unit;
    }
    // Must run before the anchor moves, because the position is measured from the old anchor. A
    // clock that was waiting is left out, so the time spent waiting is not counted as played.
    if (!p.paused && !p.seek_target && !c.bootstrapping && !c.timer.waiting) c.timer.base = c.position(now, true);
    c.timer.anchor = now;
    c.timer.waiting = false;

    auto looped = replay_loop(c, now);
    if (!looped.ok()) {
        // A failed playback keeps no clock: later ticks return at once.
        p.clock.reset();
        return looped;
    }
    // The seek ran out of events before anything else cleared it; playback then rests paused at
    // the position reached.
    if (p.seek_target && !p.pending_input && c.at_end()) {
        p.seek_target.reset();
        p.paused = true;
        c.timer.base = p.position;
        c.timer.anchor = now;
        c.skipping = true;
    }
    return core::ok_unit;
}

// Starts the clock from the position the bootstrap reached, so the real time the loading took does
// not count as playback.
void ClientSession::end_replay_bootstrap(PlaybackClock& clock, os::MonotonicTime now) {
    clock.bootstrapping = false;
    clock.timer.base = r_->playback.position;
    clock.timer.anchor = now;
    clock.skipping = true;
}

// Applies events from the cursor on until one is not due, an input has been played, packets are
// missing, the bootstrap reaches play or the work budget is spent. An input left over from an
// earlier tick goes first.
core::Status<> ClientSession::replay_loop(PlaybackClock& c, os::MonotonicTime now) {
    auto& r = *r_;
    auto& p = r.playback;
    // Real time, for the work budget only; r.clock_now holds recorded time during playback.
    const auto loop_start = r.env.clock->now_monotonic();
    while (r.state != SessionPhase::Disconnected) {
        // A recorded input whose poll waited for its packets.
        if (p.pending_input) {
            sim::TickInput input = *p.pending_input;
            // Put back below if its packets are still outstanding. r.tick was already raised when
            // the input was first applied, so it is not raised again here.
            p.pending_input.reset();
            TOVEK_TRY_STATUS(connect_session(r.clock_now));
            if (p.packet_backlog) {
                p.pending_input = input;
                defer_for_packets(c, p, now);
                break;
            }
            TOVEK_TRY_STATUS(poll_session(input));
            note_replayed_tick(input, now);
            // An input ends the tick in normal playback, while the bootstrap goes on to further
            // events.
            if (!c.bootstrapping) break;
            if (r.state == SessionPhase::Playing && !p.pending_input) {
                end_replay_bootstrap(c, now);
                break;
            }
        } else if (c.bootstrapping && r.state == SessionPhase::Playing) {
            end_replay_bootstrap(c, now);
            break;
        }

        if (c.at_end()) {
            if (r.state != SessionPhase::Playing) {
                return core::fail(core::invalid_data("recording ended before a playable scene"));
            }
            p.paused = true;
            p.step_requested = false;
            p.seek_target.reset();
            c.timer.base = p.position;
            c.timer.anchor = now;
            c.skipping = true;
            break;
        }

        const ReplayEvent& event = c.recording->events[c.cursor];
        const sim::Duration t = event_time(event);
        // With the clock's base at 500 ms an event at 500 ms is applied and one at 501 ms waits.
        // The bootstrap, a step and a seek ignore the times.
        if (!c.bootstrapping && !p.step_requested && !p.seek_target && t > c.timer.base) break;  // not due
        TOVEK_TRY(ReplayOperation op, decode_replay_operation(*event.bytes));
        // Asked before the cursor moves, so an event that is not ready is decoded and tried again
        // on a later tick.
        TOVEK_TRY(const bool ready, replay_ready(op));
        if (!ready) {
            c.timer.base = p.position;
            c.timer.anchor = now;
            c.timer.waiting = true;
            break;
        }
        const auto at = instant_at(c.origin, event.time_ns);
        if (!at) return core::fail(core::invalid_data("replay time exceeds clock"));
        // The session's operations run at the recorded instant, counted from the origin of this
        // playback, however fast it is played.
        r.clock_now = *at;
        p.position = t;
        // Moved on before the event is applied, since replay_pump and replay_input_sequence read
        // on from the cursor and would otherwise meet this same event.
        ++c.cursor;

        // Noted now because the operation is moved away on the next line.
        const bool input = std::holds_alternative<replay_op::Input>(op);
        TOVEK_TRY_STATUS(apply_replayed(std::move(op), now));
        if (input && !p.pending_input && !c.bootstrapping) break;  // at most one input per tick

        if (p.pending_input) {  // its packets are read on a later tick
            defer_for_packets(c, p, now);
            break;
        }
        if (c.bootstrapping && r.state == SessionPhase::Playing) {
            end_replay_bootstrap(c, now);
            break;
        }
        // Tested after an event has been applied, so even a tiny budget makes progress; the rest
        // follows on the next tick.
        if (r.env.clock->now_monotonic() - loop_start >= r.work_budget) break;
    }
    return core::ok_unit;
}

// Tells whether the session has come as far as the live one was when the event was recorded.
// Operations other than packets and content confirmations are ready at once.
core::Result<bool> ClientSession::replay_ready(const ReplayOperation& op) {
    auto& r = *r_;
    bool ready = true;
    if (const auto* packet = std::get_if<replay_op::ServerMessage>(&op)) {
        // Only bits the packet asks for and the session lacks hold it back: 15 asked with 11
        // reached leaves 4, so it waits for the world. Extra bits in the session do no harm.
        ready = (packet->readiness & ~replay_readiness(r)) == 0;
    } else if (const auto* confirmation = std::get_if<replay_op::ContentConfirmation>(&op)) {
        ready = r.content_identity && *r.content_identity == confirmation->identity && r.content_installed;
    }
    // Before there is a session no event is held back, as there is no load to drive forward.
    if (ready || !r.session) return true;
    // Moves the load along while the event waits. The answer is still false even if the load
    // finishes in this call; the next attempt sees the result.
    TOVEK_TRY_STATUS(load_world_snapshot());
    return false;
}

core::Status<> ClientSession::apply_replayed(ReplayOperation op, os::MonotonicTime now) {
    auto& r = *r_;
    auto& p = r.playback;
    return std::visit(
        [&](const auto& o) -> core::Status<> {
            using Op = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<Op, replay_op::Input>) {
                p.recorded_recovering = o.recovery != 0;
                // Tested before the increment, so a start tick taken from a recording cannot make
                // the counter wrap to 0.
                if (r.tick == UINT64_MAX) return core::fail(core::invalid_data("client tick counter exhausted"));
                ++r.tick;
                TOVEK_TRY_STATUS(connect_session(r.clock_now));
                // The tick has already been counted; the input is kept and replay_loop polls with
                // it once its packets are in.
                if (p.packet_backlog) {
                    p.pending_input = o.input;
                    return core::ok_unit;
                }
                // The poll works on a copy, so note_replayed_tick receives the input exactly as
                // recorded.
                sim::TickInput input = o.input;
                TOVEK_TRY_STATUS(poll_session(input));
                if (!p.pending_input) note_replayed_tick(o.input, now);
                return core::ok_unit;
            } else if constexpr (std::is_same_v<Op, replay_op::Pump>) {
                return connect_session(r.clock_now);
            } else if constexpr (std::is_same_v<Op, replay_op::ServerMessage>) {
                p.packet_readiness = o.readiness;
                auto message = protocol::decode_message(o.bytes, REPLAY_DATAGRAM_MAX);
                if (!message.ok()) return core::fail(core::invalid_data("invalid replay packet"));
                return handle_server_message(std::move(*message));
            } else if constexpr (std::is_same_v<Op, replay_op::AllowanceSequence>) {
                r.input_sequence = o.sequence;
                return core::ok_unit;
            } else if constexpr (std::is_same_v<Op, replay_op::CancelPlacement>) {
                r.deferred_placement.reset();
                return core::ok_unit;
            } else {
                // The content confirmation only gates; the player's requests
                // replay through the request operations of the session.
                return replay_request(op);
            }
        },
        op);
}

// Takes the sequence event only if it is next at the cursor and not later than the position
// reached; anything else stays for replay_loop.
core::Status<> ClientSession::replay_input_sequence() {
    auto& r = *r_;
    auto& p = r.playback;
    if (!r.replay_playing || !p.clock || p.clock->at_end()) return core::ok_unit;
    auto& c = *p.clock;
    const ReplayEvent& event = c.recording->events[c.cursor];
    if (!event.bytes || event.bytes->empty() || (*event.bytes)[0] != REPLAY_TAG_ALLOWANCE_SEQUENCE ||
        event_time(event) > p.position) {
        return core::ok_unit;
    }
    // Taken within the poll, before the playing step adds this tick's own
    // input: applied a tick later it would overwrite that step's count and
    // leave the replay one input behind the recorded acknowledgements.
    TOVEK_TRY(ReplayOperation op, decode_replay_operation(*event.bytes));
    r.input_sequence = std::get<replay_op::AllowanceSequence>(op).sequence;
    ++c.cursor;
    return core::ok_unit;
}

// Feeds the run of server packets at the cursor into the session and stops at the first event of
// another kind. Their times are not consulted, and neither the position nor r.clock_now moves.
core::Status<> ClientSession::replay_pump() {
    auto& r = *r_;
    auto& p = r.playback;
    if (!p.clock || r.state == SessionPhase::Disconnected) return core::ok_unit;
    auto& c = *p.clock;
    // Both flags describe this run alone, so they are cleared first; the callers read them to
    // decide whether an input has to wait.
    p.packet_backlog = false;
    p.packet_not_ready = false;
    const auto start = r.env.clock->now_monotonic();
    const auto& events = c.recording->events;
    while (r.state != SessionPhase::Disconnected && !c.at_end()) {
        if (!is_server_packet(events[c.cursor])) break;
        TOVEK_TRY(ReplayOperation op, decode_replay_operation(*events[c.cursor].bytes));
        TOVEK_TRY(const bool ready, replay_ready(op));
        if (!ready) {
            p.packet_backlog = true;
            // Set only for a packet the session is not ready for, which is what makes
            // defer_for_packets stop the clock. The cursor stays on the packet.
            p.packet_not_ready = true;
            break;
        }
        auto& packet = std::get<replay_op::ServerMessage>(op);
        p.packet_readiness = packet.readiness;
        auto message = protocol::decode_message(packet.bytes, REPLAY_DATAGRAM_MAX);
        if (!message.ok()) return core::fail(core::invalid_data("invalid replay datagram"));
        ++c.cursor;
        TOVEK_TRY_STATUS(handle_server_message(std::move(*message)));
        // A spent budget is a backlog only if another packet follows directly; when the run is
        // complete the waiting input can go ahead.
        if (r.env.clock->now_monotonic() - start >= r.work_budget && !c.at_end() && is_server_packet(events[c.cursor])) {
            p.packet_backlog = true;
            break;
        }
    }
    return core::ok_unit;
}

}  // namespace tovek::net
