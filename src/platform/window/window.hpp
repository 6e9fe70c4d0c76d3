#pragma once
// The one game window: what it is made with, and the operations the client
// performs on it. Implemented over SDL2 (sdl_event_loop.hpp); the tests
// script a fake of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/window/events.hpp"

namespace tovek::window {

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

inline constexpr std::uint32_t kIconSide = 64;  // icons are 64 x 64 RGBA, row by row

struct WindowAttributes {
    std::string title;
    std::vector<std::uint8_t> icon_rgba;  // kIconSide^2 * 4 bytes, or empty for none
    std::optional<Size> inner_size;       // physical pixels
    std::optional<Size> min_inner_size;   // physical pixels
    bool fullscreen = false;              // borderless full screen on the current monitor
};

enum class CursorGrab : std::uint8_t { None, Confined, Locked };
enum class CursorIcon : std::uint8_t { Default, Pointer, Text };

struct MonitorInfo {
    Size size;                      // physical pixels
    double scale = 1.0;
    std::uint32_t refresh_mhz = 0;  // 0: unknown
};

class Window {
public:
    virtual ~Window() = default;

    virtual WindowId id() const = 0;
    // The next loop iteration delivers one RedrawRequested (requests coalesce).
    virtual void request_redraw() = 0;
    virtual Size inner_size() const = 0;
    virtual void request_inner_size(Size size) = 0;
    virtual double scale_factor() const = 0;
    virtual bool fullscreen() const = 0;
    virtual void set_fullscreen(bool on) = 0;

    // Fails with the platform's own text when the mode is not available.
    virtual core::Status<> set_cursor_grab(CursorGrab mode) = 0;
    // Inside the window, physical pixels.
    virtual core::Status<> set_cursor_position(std::int32_t x, std::int32_t y) = 0;
    virtual void set_cursor_visible(bool visible) = 0;
    virtual void set_cursor_icon(CursorIcon icon) = 0;

    // Switches input-method composition (and typed text) on or off; reports
    // Ime Enabled or Disabled when the state changes.
    virtual void set_ime_allowed(bool allowed) = 0;
    virtual void set_ime_cursor_area(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) = 0;

    // Brings the window to the front when it is visible and not minimised.
    virtual void focus_window() = 0;
    virtual bool has_focus() const = 0;
    // The monitor that holds the window; none when the platform cannot tell.
    virtual std::optional<MonitorInfo> current_monitor() const = 0;

    virtual core::Result<std::string> clipboard_text() = 0;
    virtual core::Status<> set_clipboard_text(std::string_view text) = 0;

    // Changes whenever the keyboard layout changes.
    virtual std::uint64_t keyboard_layout() const = 0;
    // The character the current layout puts on a key, when it has one.
    virtual std::optional<std::string> key_label(KeyCode code) const = 0;
};

}  // namespace tovek::window
