#pragma once
// What activating a row of the settings screen does to the settings record:
// steps, wraps and clamps of the values, toggles, and which rows open
// another screen or change the window. The caller carries out the window
// requests and the screen switch, then saves when asked.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "settings/settings.hpp"

namespace tovek::ui {

inline constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 7> kResolutionPresets = {{
    {640, 360}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160},
}};
// 0 stands for auto.
inline constexpr std::array<std::uint32_t, 9> kFpsLimitSteps = {0, 30, 60, 90, 120, 144, 165, 240, 360};
inline constexpr std::size_t kSettingsRowCount = 17;

enum class SettingsRow : std::uint8_t {
    PlayerName, Resolution, WindowMode, VSync, FpsCap, Sensitivity, Fov, MasterVolume, GameVolume, UiVolume,
    CameraBob, Controls, ReducedFlashes, ClientMods, ServerDirectories, Reset, Back,
};

struct SettingChange {
    enum class Opens : std::uint8_t { Nothing, NameEditor, Controls, ClientMods, Coordinators, Back };
    Opens opens = Opens::Nothing;
    bool save = false;                       // the value changed: save and apply it
    std::optional<bool> window_fullscreen;   // make the window fullscreen or windowed
    bool apply_window_size = false;          // request the settings' size
};

// The next frame-rate cap in the direction; a value between steps moves to
// the neighbouring step (100 goes to 120 up, 90 down).
settings::Limit step_fps_limit(settings::Limit limit, int direction);
// The row's effect on the record. `window_fullscreen` is the window's
// current state, none without a window.
SettingChange change_setting(settings::Settings& settings, std::size_t row, int direction,
                             std::optional<bool> window_fullscreen);

}  // namespace tovek::ui
