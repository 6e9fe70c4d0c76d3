#pragma once
// Stand-in for the interface state and the native text hook until the
// interface lands: the fields the shell reads and writes, and typed text
// collected by the window's message hook. The key bindings are the
// interface library's.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/tool_view.hpp"
#include "client/view_motion.hpp"
#include "defs/values.hpp"
#include "platform/window/event_loop.hpp"
#include "ui/controls.hpp"

namespace tovek::client {

enum class Screen : std::uint8_t { Game, Menu, MapExport };

struct InterfaceState {
    std::string direct_join;  // the direct-join address field
    defs::Colour build_colour{};
    ToolView tool_view;
    ViewMotion motion;
    std::string notice;
    Screen screen = Screen::Game;
    bool full_map_open = false;
    bool recapture_on_map_close = false;
    bool first_run_hint = false;
    bool context_help = false;
    bool pointer_inside = false;
    std::array<float, 2> pointer_position{};
    std::optional<std::array<float, 2>> pointer;
    std::uint32_t modifiers = 0;
    std::string preedit;
    // System messages for the feed, newest last.
    std::vector<std::pair<std::string, std::array<float, 4>>> messages;
    void push_message(std::string text, const std::array<float, 4>& colour) {
        messages.emplace_back(std::move(text), colour);
    }
};

using ui::Controls;

// Typed text that the window's message hook collects between idle steps.
class NativeText {
public:
    static constexpr std::size_t kMaxPending = 1024;
    void collect(std::string_view text);
    void clear() noexcept { text_.clear(); }
    std::string take() { return std::exchange(text_, {}); }

private:
    std::string text_;
};

// Installs the hook on the loop builder's hook slot; returns the shared
// buffer it fills.
std::shared_ptr<NativeText> native_text_hook(window::MessageHook& hook);

}  // namespace tovek::client
