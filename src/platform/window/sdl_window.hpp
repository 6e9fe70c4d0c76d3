#pragma once
// One SDL window as a window of this layer. Internal to the SDL loop.

#include <SDL2/SDL.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/window/window.hpp"

namespace tovek::window {

// Holds SDL's video subsystem up while the loop or any window lives.
struct SdlVideo {
    SdlVideo() = default;
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    ~SdlVideo();
    std::uint64_t layout_generation = 1;  // bumped on every keymap change
};

class SdlWindow final : public Window {
public:
    SdlWindow(std::shared_ptr<SdlVideo> video, SDL_Window* window);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    WindowId id() const override { return id_; }
    void request_redraw() override { redraw_ = true; }
    Size inner_size() const override;
    void request_inner_size(Size size) override;
    double scale_factor() const override;
    bool fullscreen() const override;
    void set_fullscreen(bool on) override;
    core::Status<> set_cursor_grab(CursorGrab mode) override;
    core::Status<> set_cursor_position(std::int32_t x, std::int32_t y) override;
    void set_cursor_visible(bool visible) override;
    void set_cursor_icon(CursorIcon icon) override;
    void set_ime_allowed(bool allowed) override;
    void set_ime_cursor_area(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) override;
    void focus_window() override;
    bool has_focus() const override;
    std::optional<MonitorInfo> current_monitor() const override;
    core::Result<std::string> clipboard_text() override;
    core::Status<> set_clipboard_text(std::string_view text) override;
    std::uint64_t keyboard_layout() const override { return video_->layout_generation; }
    std::optional<std::string> key_label(KeyCode code) const override;

    SDL_Window* handle() const noexcept { return window_; }
    bool take_redraw_request() noexcept {
        const bool was = redraw_;
        redraw_ = false;
        return was;
    }
    bool redraw_requested() const noexcept { return redraw_; }
    std::vector<WindowEvent> take_notices() {
        std::vector<WindowEvent> out;
        out.swap(notices_);
        return out;
    }
    // Occlusion as last reported, so repeated show/expose notices stay quiet.
    bool occluded = false;

private:
    std::shared_ptr<SdlVideo> video_;
    SDL_Window* window_;
    WindowId id_;
    bool redraw_ = false;
    std::array<SDL_Cursor*, 3> cursors_{};
    std::vector<WindowEvent> notices_;
};

// The character an SDL key code stands for, UTF-8, or empty.
std::string key_text(SDL_Keycode key);

}  // namespace tovek::window
