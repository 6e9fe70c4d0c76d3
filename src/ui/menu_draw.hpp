#pragma once
// The menu panel of every screen other than Game and Chat: the darkened
// window, the panel with its title, the visible rows of a list screen (row
// highlight, selection bar, each screen's columns) with the scroll
// indicator and the status line, or the edit field of a text screen with
// its button and status line.

#include <string>

#include "draw2d/interface_geometry.hpp"
#include "ui/app_context.hpp"

namespace tovek::ui {

namespace menu_colours {
inline constexpr draw2d::Rgba kBackdrop = {0.0f, 0.0f, 0.0f, 0.65f};
inline constexpr draw2d::Rgba kPanel = {0.02f, 0.024f, 0.026f, 0.94f};
inline constexpr draw2d::Rgba kAccent = {1.0f, 0.74f, 0.24f, 1.0f};
inline constexpr draw2d::Rgba kText = {0.93f, 0.94f, 0.93f, 1.0f};
inline constexpr draw2d::Rgba kDim = {0.66f, 0.70f, 0.72f, 1.0f};
inline constexpr draw2d::Rgba kRow = {0.12f, 0.14f, 0.15f, 1.0f};
inline constexpr draw2d::Rgba kWarn = {1.0f, 0.35f, 0.2f, 1.0f};
}  // namespace menu_colours

// The title of the current screen's panel.
std::string menu_title(const AppContext& app);

// Draws the current screen's panel; the window must exist. Clamps the menu
// selection and scroll to the rows and stores them back.
void draw_menu(AppContext& app, draw2d::InterfaceGeometry& geometry);

// The newest unexpired message lines (at most five, eight wrapped lines per
// message) drawn upwards from `bottom` at the left margin; on the Chat
// screen the chat history instead. Returns the top edge of what it drew.
float draw_message_feed(AppContext& app, draw2d::InterfaceGeometry& geometry, float s, float bottom, float width,
                        std::uint64_t max_lines);

}  // namespace tovek::ui
