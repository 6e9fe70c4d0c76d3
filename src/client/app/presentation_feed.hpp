#pragma once
// The session's queued social events as the presentation's event feed
// reads them, and the weapon cues that move the held tool.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "defs/events.hpp"
#include "protocol/social_message.hpp"
#include "ui/events/presentation_events.hpp"

namespace tovek::client {

// The events in their order. The wire carries no tick with chat, system
// and feed lines: they take `server_tick` (the estimated server tick when
// they are drained, so they count as fresh). A feed line's origin is its
// anchor (0 a point, 1 a grid node, 2 no position), whoever its actor; its
// weapon is absent when the wire says 0xFFFF and saturates to 255 (an
// undeclared weapon) above that.
std::vector<ui::events::PresentationEvent> feed_events_of(std::deque<protocol::social::EventKind> events,
                                                          std::uint32_t server_tick);

// The tool view's event kind of a weapon event's local cue (0 use, 1 cancel
// charge, 2 prime, 3 reload start, 4 reload end); none for cues that leave
// the held tool alone.
std::optional<std::uint8_t> tool_event_of(defs::LocalCue cue) noexcept;

}  // namespace tovek::client
