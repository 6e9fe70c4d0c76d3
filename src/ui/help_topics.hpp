#pragma once
// What the help can explain: the topics the Help screen lists, the context
// the Help key opens an overlay for, opening and closing the overlays and
// the first-run introduction, their layout and scrolling.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/app_context.hpp"

namespace tovek::ui {

enum class HelpContext : std::uint8_t { Screen = 0, FrontEnd = 1, Play = 2, Map = 3, Scoreboard = 4 };

struct HelpTopic {
    HelpContext kind = HelpContext::Screen;
    std::uint8_t argument = 0;  // a Screen, or a FrontScreen
    bool present = false;
};

inline constexpr std::size_t kHelpTopicCount = 13;

std::vector<HelpTopic> help_topics(const AppContext& app);
// The present topics, in list order: the Help screen's rows before "Back".
std::vector<HelpTopic> present_help_topics(const AppContext& app);
std::string help_topic_caption(const AppContext& app, const HelpTopic& topic);

// The title and rows of the overlay for a context (scroll 0).
HelpOverlay chat_help_rows(const AppContext& app, HelpContext context, std::uint8_t argument);
// Opens the overlay of a topic from the Help screen.
void open_help_overlay(AppContext& app, HelpContext context, std::uint8_t argument);
// The Help key and the overlays' close control.
void toggle_help(AppContext& app);
// Closes the introduction, recording the player as having seen it.
void close_introduction(AppContext& app);
// Once per run, on the first frame that shows the front end: opens the
// introduction for a player identity that has not seen it.
void consider_introduction(AppContext& app);

struct HelpDisplayRow {
    std::string key;
    std::string description;
};

struct HelpLayout {
    std::vector<HelpDisplayRow> rows;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::array<float, 4> close{};  // x, y, width, height
    std::uint64_t visible_rows = 1;
    float key_column = 0.0f;
};

std::vector<std::string> wrap_help_text(std::string_view text, float width);
HelpLayout help_overlay_layout(float width, float height, float scale, const std::vector<HelpRow>& rows,
                               bool introduction);
// The layout of the open overlay or introduction in the current window.
HelpLayout help_layout(const AppContext& app);
// One row or one page; only with an overlay open.
void scroll_help(AppContext& app, bool up, bool page);
// The largest scroll of the open overlay.
std::uint64_t help_max_scroll(const AppContext& app);
void update_help_cursor(AppContext& app);

inline constexpr std::string_view kOpenCloseHelp = "Open / close this help";

}  // namespace tovek::ui
