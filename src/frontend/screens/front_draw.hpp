#pragma once
// The front-end screens' look: the backdrop, the centred panel, Home with
// its entries, the server list with its search field, chips, columns and
// rows, the direct-join form, the joining screen with its progress and
// failure texts, and the message lines. Everything is appended to the
// frame's interface geometry from the rectangles of layout_front_end.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "draw2d/interface_geometry.hpp"
#include "frontend/screens/front_end.hpp"
#include "net/session/session_phase.hpp"

namespace tovek::frontend {

// What the joining screen tells of the session.
struct JoiningFacts {
    net::SessionPhase state = net::SessionPhase::Idle;
    bool replay_playback = false;
    bool seek_pending = false;
    bool link_stalled = false;
    bool route_pending = false;   // the join route or its game connection runs
    bool lookup_pending = false;  // the join target's host name is being looked up
    bool stats_playing = false;   // the network statistics report Playing
    bool presented_view_current = false;
    bool content_resolved = false;
    bool content_loading = false;  // a content download runs or the definitions are absent
    bool map_installed = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::optional<std::string> status_message;  // the status the join set: why it failed
    std::optional<std::string> disconnect_reason;
};

struct FrontDrawFacts {
    PointerFacts pointer;
    bool menu_open = false;  // a menu screen is drawn over the backdrop
    std::string_view player_name;
    JoiningFacts joining;
    bool caret_lit = true;  // the blinking caret's phase
};

namespace palette {
inline constexpr draw2d::Rgba kBackdrop = {0.025f, 0.025f, 0.025f, 1.0f};
inline constexpr draw2d::Rgba kPanel = {0.02f, 0.024f, 0.026f, 0.94f};
inline constexpr draw2d::Rgba kHighlight = {0.12f, 0.14f, 0.15f, 1.0f};
inline constexpr draw2d::Rgba kAccent = {1.0f, 0.74f, 0.24f, 1.0f};
inline constexpr draw2d::Rgba kBright = {0.93f, 0.94f, 0.93f, 1.0f};
inline constexpr draw2d::Rgba kNormal = {0.66f, 0.70f, 0.72f, 1.0f};
inline constexpr draw2d::Rgba kDim = {0.38f, 0.41f, 0.42f, 1.0f};
}  // namespace palette

// The joining screen's title, second line and progress text (empty while
// no view is awaited).
std::string joining_title(const JoiningFacts& facts, bool awaiting);
std::string joining_progress(const JoiningFacts& facts);

// Draws the front end; it also pulls the list scroll back inside the rows
// and settles the keyboard focus, as the screen is about to show them.
// Returns the point under the caret of the field being edited, where the
// input method's composition window belongs.
std::optional<std::array<float, 2>> draw_front_end(draw2d::InterfaceGeometry& geometry, FrontEnd& front,
                                                   const FrontDrawFacts& facts);

}  // namespace tovek::frontend
