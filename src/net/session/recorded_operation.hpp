#pragma once
// The frame around every player-facing request of a session: the request is
// offered to the recorder before it acts, what it does inside (other
// requests, sends) is not recorded again, and at the end of an outermost
// request made while the session is complete the recording's bootstrap
// point moves up to it, so a saved replay starts from a playable scene.

#include "net/replay_operation.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net {

// Playing with a ready state, no world or content load, no catch-up, and
// the content confirmed where the session needs complete content.
bool session_bootstrap_complete(const SessionRecord& r) noexcept;

// The loading conditions a received packet is recorded with, so that
// playback holds it until the replay session is as far: bit 0 content
// installed, bit 1 content present, bit 2 a world installed and no world
// load (or an interest-only one), bit 3 Playing.
std::uint8_t replay_readiness(const SessionRecord& r) noexcept;

// Offers an operation to the recorder at `clock_now`: dropped during
// playback, inside another recorded operation, or when not recording.
void record_operation(SessionRecord& r, const ReplayOperation& op);

class RecordedOperation {
public:
    RecordedOperation(SessionRecord& r, const ReplayOperation& op);
    ~RecordedOperation();
    RecordedOperation(const RecordedOperation&) = delete;
    RecordedOperation& operator=(const RecordedOperation&) = delete;

private:
    SessionRecord& r_;
};

}  // namespace tovek::net
