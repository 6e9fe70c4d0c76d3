/*
 * Offers requests to the recorder and tracks their nesting in record_depth: the constructor
 * records before raising the depth, so only an outermost request is written, and the destructor
 * lowers it before testing for that.
 */
#include "net/session/recorded_operation.hpp"

namespace tovek::net {

bool session_bootstrap_complete(const SessionRecord& r) noexcept {
    return r.state == SessionPhase::Playing && r.state_ready && !r.world_load && !r.content_load && !r.catch_up &&
           (!r.complete_content || r.content_installed);
}

// A playing session with everything installed gives 15, or 11 while an ordinary world load runs.
std::uint8_t replay_readiness(const SessionRecord& r) noexcept {
    std::uint8_t bits = 0;
    if (r.content_installed) bits |= 1;
    if (r.content) bits |= 2;
    if (r.world && (!r.world_load || r.interest_pending)) bits |= 4;
    if (r.state == SessionPhase::Playing) bits |= 8;
    return bits;
}

void record_operation(SessionRecord& r, const ReplayOperation& op) {
    if (r.recorder && !r.replay_playing && r.record_depth == 0) r.recorder->record(op, r.clock_now);
}

RecordedOperation::RecordedOperation(SessionRecord& r, const ReplayOperation& op) : r_(r) {
    record_operation(r_, op);
    ++r_.record_depth;
}

RecordedOperation::~RecordedOperation() {
    --r_.record_depth;
    if (r_.record_depth == 0 && session_bootstrap_complete(r_) && r_.recorder && !r_.recorder->stopped()) {
        r_.recorder->mark_bootstrap();
    }
}

}  // namespace tovek::net
