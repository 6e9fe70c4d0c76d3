#pragma once
// The start command the game side posts to the output worker: the output's
// ends of the three channels, the session's sounds, its token and the map's
// validated acoustics. Moved, never copied.

#include <memory>
#include <optional>
#include <vector>

#include "audio/bank.hpp"
#include "audio/channel.hpp"
#include "audio/messages.hpp"
#include "audio/output_session.hpp"
#include "defs/scene.hpp"

namespace tovek::audio {

using BatchChannel = SlotChannel<VoiceBatch>;
using FrameChannel = SlotChannel<ListenerFrame>;
using ReportChannel = SlotChannel<VoiceReports>;

struct StartOutput {
    BatchChannel::Receiver batches;
    FrameChannel::Receiver frames;
    ReportChannel::Sender reports;
    std::vector<Sound> sounds;
    std::vector<std::vector<float>> envelopes;
    std::shared_ptr<OutputSession> session;
    std::optional<defs::Acoustics> acoustics;
};

// The acoustics bounds every part of the engine applies: a record that
// breaks one is treated as absent.
bool acoustics_valid(const defs::Acoustics& a) noexcept;

}  // namespace tovek::audio
