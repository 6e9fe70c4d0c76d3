#pragma once
// The feed and chat panel at the window's left edge: how its rows are
// shared between the combat feed, the session's HUD texts and the messages;
// the chat screen's layout, drawing and pointer handling; the one-line edit
// field every text screen draws.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "draw2d/interface_geometry.hpp"
#include "ui/app_context.hpp"
#include "ui/text_editor.hpp"

namespace tovek::ui {

struct ChatFeedLayout {
    std::uint64_t combat_rows = 0;
    std::uint64_t element_rows = 0;
    std::uint64_t message_rows = 0;
    float width = 0.0f;
    float bottom = 0.0f;
};

ChatFeedLayout layout_chat_feed(const AppContext& app, bool centred_element, float centred_width);
std::string format_player_counter(const AppContext& app, std::string_view label, std::uint8_t field);

// Each frame on the chat screen before drawing: filter, rectangles, rewrap,
// scroll clamp; the regions empty until drawing fills them.
void layout_chat_screen(AppContext& app);
void draw_chat_input(AppContext& app, draw2d::InterfaceGeometry& geometry);
// Returns the top of the lines area.
float draw_chat_history(AppContext& app, draw2d::InterfaceGeometry& geometry, float scale);
// The edit field as one line at (x, y), clipped to the width, its caret
// blinking while the field has the keyboard; the input method's composition
// window is placed under the caret.
void draw_text_input(AppContext& app, draw2d::InterfaceGeometry& geometry, float x, float y, float width, float scale);
// An editor's line at (x, y), clipped to the width: the selection behind the
// text, the caret when lit and the input method's preedit after it. Returns
// the caret's x. Every one-line field of the interface and the front end
// draws through it, so they look and blink alike.
float draw_edit_line(draw2d::InterfaceGeometry& geometry, const TextEditor& edit, float x, float y, float width,
                     float scale, bool caret_lit);
// The caret is lit 650 ms of every second since the animation clock started.
bool caret_blink_lit(std::chrono::nanoseconds since_animation_start);
// The chat screen's own layer after this frame's layout: the history, unless
// the HUD's message feed drew it already this frame, then the input line and
// the tooltip, which reads the regions the history left.
void draw_chat_screen(AppContext& app, draw2d::InterfaceGeometry& geometry, bool history_drawn);

// Pointer handling on the chat screen.
void chat_pointer_pressed(AppContext& app, std::uint16_t button);
void chat_pointer_moved(AppContext& app);
// The left button's release: the selection follows once more, then a press
// that did not drag activates the region it began on.
void chat_left_release(AppContext& app);
void extend_chat_selection(AppContext& app);
void activate_chat_region(AppContext& app, std::int64_t kind, const RegionPayload& payload);

inline constexpr Rgba kAccent = {1.0f, 0.74f, 0.24f, 1.0f};
inline constexpr Rgba kBodyText = {0.93f, 0.94f, 0.93f, 1.0f};
inline constexpr Rgba kDimText = {0.66f, 0.70f, 0.72f, 1.0f};
inline constexpr Rgba kPanelColour = {0.02f, 0.024f, 0.026f, 0.94f};
inline constexpr Rgba kRowColour = {0.12f, 0.14f, 0.15f, 1.0f};
inline constexpr Rgba kSelectionColour = {0.2f, 0.23f, 0.25f, 1.0f};
inline constexpr Rgba kLinkColour = {0.55f, 0.78f, 0.96f, 1.0f};

}  // namespace tovek::ui
