// One live client tick: the recorder's memory check, the input offered to
// the recorder, the tick counter, the pump, the poll, and the bootstrap mark
// while the session stays complete. A replay session plays its recording
// instead (replay_playback.cpp).

#include "net/session/client_session.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net {

core::Status<> ClientSession::tick_client(sim::TickInput& input, os::MonotonicTime now) {
    auto& r = *r_;
    if (r.replay_playing) return replay_tick(now);
    if (r.tick % 60 == 0 && r.recorder) r.recorder->check_memory();
    if (r.recorder && r.record_depth == 0) {
        r.recorder->record(replay_op::Input{link_stalled() ? std::uint8_t{1} : std::uint8_t{0}, input}, now);
    }
    ++r.record_depth;
    if (r.tick == UINT64_MAX) {
        --r.record_depth;
        return core::fail(core::invalid_data("client tick counter exhausted"));
    }
    ++r.tick;
    if (auto pumped = connect_session(now); !pumped.ok()) {
        --r.record_depth;
        return pumped;
    }
    auto polled = poll_session(input);
    --r.record_depth;
    TOVEK_TRY_STATUS(std::move(polled));
    if (session_bootstrap_complete(r) && r.world && r.recorder && !r.recorder->stopped()) r.recorder->mark_bootstrap();
    return core::ok_unit;
}

}  // namespace tovek::net
