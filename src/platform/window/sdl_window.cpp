/*
 * Carries out window operations on one SDL2 window and turns key codes into text. Callers give
 * sizes and positions in physical pixels, while SDL's window calls take its own units, so setters
 * divide by scale_factor(). The window shares ownership of the video subsystem, which shuts down
 * with its last holder. Switching the input method queues a notice, which take_notices() hands out
 * later.
 */
#include "platform/window/sdl_window.hpp"

#include <cmath>
#include <string>

#include "platform/window/sdl_key_map.hpp"

namespace tovek::window {
namespace {

// SDL keeps its last message until it is cleared or replaced, so callers that need the text to
// belong to their own call clear it first. The fallback serves when SDL left no text.
core::Error sdl_error(std::string_view fallback) {
    const char* text = SDL_GetError();
    return core::other_error(text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback));
}

// Does not reject surrogates or values past U+10FFFF; key_text() filters them beforehand. Example:
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Physical pixels to SDL's window coordinates.
int to_window_units(double physical, double scale) {
    // Rounds to the nearest unit, so 1921 pixels at scale 1.5 give 1281. A scale that is not
    // positive counts as 1.
    return static_cast<int>(std::lround(physical / (scale > 0.0 ? scale : 1.0)));
}

}  // namespace

SdlVideo::~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

std::string key_text(SDL_Keycode key) {
    std::string out;
    // SDL sets the mask bit on keys that have no character, such as arrows and function keys; the
    // other codes are Unicode code points.
    if (key <= 0 || (key & SDLK_SCANCODE_MASK) != 0) return out;
    const auto cp = static_cast<std::uint32_t>(key);
    // Drops control characters, surrogates and values beyond Unicode, so Return (13), Escape (27)
    // and Delete (127) give no text, while space (32) does.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return out;
    append_utf8(out, cp);
    return out;
}

// Takes over the SDL window: the destructor destroys it, so the caller must not.
SdlWindow::SdlWindow(std::shared_ptr<SdlVideo> video, SDL_Window* window)
    : video_(std::move(video)), window_(window), id_(SDL_GetWindowID(window)) {}

// The body runs before members are destroyed, so cursors and window go while video_ still holds
// the subsystem up.
SdlWindow::~SdlWindow() {
    for (SDL_Cursor* c : cursors_)
        if (c != nullptr) SDL_FreeCursor(c);
    SDL_DestroyWindow(window_);
}

Size SdlWindow::inner_size() const {
    // A minimised window reports 0 x 0, whatever drawable size SDL still holds for it.
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) return {};
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

double SdlWindow::scale_factor() const {
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    // Taken from the widths alone: 2560 drawable pixels over 1280 units give 2.0. With either
    // width at zero the scale is 1, so callers never divide by zero.
    return w > 0 && dw > 0 ? static_cast<double>(dw) / w : 1.0;
}

void SdlWindow::request_inner_size(Size size) {
    const double s = scale_factor();
    SDL_SetWindowSize(window_, to_window_units(size.width, s), to_window_units(size.height, s));
}

// The desktop full-screen flag contains this bit, so the test also holds for the mode
// set_fullscreen() chooses.
bool SdlWindow::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void SdlWindow::set_fullscreen(bool on) { SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }

core::Status<> SdlWindow::set_cursor_grab(CursorGrab mode) {
    SDL_ClearError();
    switch (mode) {
        case CursorGrab::None:
            // None undoes both ways of holding the cursor, since either may have been in force.
            SDL_SetWindowMouseGrab(window_, SDL_FALSE);
            if (SDL_SetRelativeMouseMode(SDL_FALSE) < 0) return core::fail(sdl_error("cannot release the cursor"));
            return core::ok_unit;
        case CursorGrab::Locked:
            if (SDL_SetRelativeMouseMode(SDL_TRUE) < 0) return core::fail(sdl_error("cannot lock the cursor"));
            return core::ok_unit;
        case CursorGrab::Confined:
            SDL_SetRelativeMouseMode(SDL_FALSE);
            SDL_SetWindowMouseGrab(window_, SDL_TRUE);
            // Setting the grab returns no status, so the state is read back to find out whether it
            // took effect.
            if (!SDL_GetWindowMouseGrab(window_)) return core::fail(sdl_error("cannot confine the cursor"));
            return core::ok_unit;
    }
    // Reached only by a value outside the enumerators, as each case returns.
    return core::fail(core::invalid_input("unknown cursor grab mode"));
}

core::Status<> SdlWindow::set_cursor_position(std::int32_t x, std::int32_t y) {
    const double s = scale_factor();
    // SDL's warp returns no status, so the success below says only that the move was requested.
    SDL_WarpMouseInWindow(window_, to_window_units(x, s), to_window_units(y, s));
    return core::ok_unit;
}

void SdlWindow::set_cursor_visible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void SdlWindow::set_cursor_icon(CursorIcon icon) {
    const auto i = static_cast<std::size_t>(icon);
    // The icon's value is also its slot in the cursor cache, so a value past the array is ignored.
    if (i >= cursors_.size()) return;
    if (cursors_[i] == nullptr) {
        const SDL_SystemCursor id = icon == CursorIcon::Pointer ? SDL_SYSTEM_CURSOR_HAND
                                    : icon == CursorIcon::Text  ? SDL_SYSTEM_CURSOR_IBEAM
                                                                : SDL_SYSTEM_CURSOR_ARROW;
        // Created on first use and kept until the destructor. If creation fails the slot stays
        // null, the current cursor remains, and the next call tries again.
        cursors_[i] = SDL_CreateSystemCursor(id);
    }
    if (cursors_[i] != nullptr) SDL_SetCursor(cursors_[i]);
}

void SdlWindow::set_ime_allowed(bool allowed) {
    const bool active = SDL_IsTextInputActive() == SDL_TRUE;
    // Without a change there is no notice, so repeated calls do not queue duplicates.
    if (allowed == active) return;
    if (allowed)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    notices_.push_back(Ime{allowed ? Ime::Kind::Enabled : Ime::Kind::Disabled, {}, std::nullopt});
}

void SdlWindow::set_ime_cursor_area(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    const double s = scale_factor();
    SDL_Rect r{to_window_units(x, s), to_window_units(y, s), to_window_units(width, s), to_window_units(height, s)};
    SDL_SetTextInputRect(&r);
}

void SdlWindow::focus_window() {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if ((flags & SDL_WINDOW_SHOWN) == 0 || (flags & SDL_WINDOW_MINIMIZED) != 0) return;
    if ((flags & SDL_WINDOW_INPUT_FOCUS) != 0) return;
    SDL_RaiseWindow(window_);
}

bool SdlWindow::has_focus() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

std::optional<MonitorInfo> SdlWindow::current_monitor() const {
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (index < 0) return std::nullopt;
    MonitorInfo info;
    info.scale = scale_factor();
    SDL_DisplayMode mode{};
    // If the mode cannot be read, the size stays 0 x 0 and the refresh rate 0, but the scale is
    // still reported. A rate of 60 Hz is stored as 60000.
    if (SDL_GetCurrentDisplayMode(index, &mode) == 0) {
        info.size = {static_cast<std::uint32_t>(std::max(mode.w, 0)), static_cast<std::uint32_t>(std::max(mode.h, 0))};
        if (mode.refresh_rate > 0) info.refresh_mhz = static_cast<std::uint32_t>(mode.refresh_rate) * 1000u;
    }
    return info;
}

core::Result<std::string> SdlWindow::clipboard_text() {
    SDL_ClearError();
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return core::fail(sdl_error("cannot read the clipboard"));
    std::string out(text);
    SDL_free(text);
    // SDL also returns an empty string on failure. Because the error was cleared at the start, a
    // message here tells a failed read from an empty clipboard.
    if (out.empty() && *SDL_GetError() != '\0') return core::fail(sdl_error("cannot read the clipboard"));
    return out;
}

core::Status<> SdlWindow::set_clipboard_text(std::string_view text) {
    // The copy supplies the terminating zero that a string_view need not have.
    if (SDL_SetClipboardText(std::string(text).c_str()) < 0) return core::fail(sdl_error("cannot write the clipboard"));
    return core::ok_unit;
}

std::optional<std::string> SdlWindow::key_label(KeyCode code) const {
    const SDL_Scancode sc = scancode_of(code);
    if (sc == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    // Goes from physical key to the current layout's key code: on a French layout the key at the
    // US Q position gives "a". Keys without a character give none.
    std::string text = key_text(SDL_GetKeyFromScancode(sc));
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace tovek::window
