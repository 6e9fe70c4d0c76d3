/*
 * Applies one activation of a settings row to the record in place and returns what the caller
 * still has to do: open a screen, change the window, save. Rows that open an editor or another
 * screen return early without asking for a save, except Back, which asks for both. Rows that
 * change a value fall through to the common save at the end.
 */
#include "ui/setting_changes.hpp"

#include <algorithm>

#include "ui/settings_policy.hpp"

namespace tovek::ui {

namespace {

// Stepped in 32-bit float arithmetic, then clamped.
float step_clamped(float value, float step, int direction, float low, float high) {
    // A clamped step shifts the later ones: a field of view of 108 goes up to 110, not 113, and
    // one step down then gives 105.
    return std::clamp(value + static_cast<float>(direction) * step, low, high);
}

}  // namespace

// The steps form a ring through auto: up from 360 or more gives auto, up from auto gives 30, and
// down from auto gives 360. A direction of 0 counts as down.
settings::Limit step_fps_limit(settings::Limit limit, int direction) {
    const std::uint32_t fps = limit.frames_per_second;
    if (direction > 0) {
        if (fps >= 360) return {0};
        for (std::size_t i = 1; i < kFpsLimitSteps.size(); ++i) {
            if (fps < kFpsLimitSteps[i]) return {kFpsLimitSteps[i]};
        }
        return {0};
    }
    if (fps == 0 || fps > 360) return {360};
    // Stops at index 1 because entry 0 is auto, which no positive cap should match as a lower
    // step; this also keeps the unsigned index from wrapping.
    for (std::size_t i = kFpsLimitSteps.size() - 1; i >= 1; --i) {
        if (fps > kFpsLimitSteps[i]) return {kFpsLimitSteps[i]};
    }
    return {0};  // 1..30 go back to auto
}

SettingChange change_setting(settings::Settings& s, std::size_t row, int direction,
                             std::optional<bool> window_fullscreen) {
    SettingChange change;
    // Rows past the end act as Back, and the cast below only sees values that name a row.
    if (row >= static_cast<std::size_t>(SettingsRow::Back)) {
        change.opens = SettingChange::Opens::Back;
        change.save = true;
        return change;
    }
    switch (static_cast<SettingsRow>(row)) {
        case SettingsRow::PlayerName: change.opens = SettingChange::Opens::NameEditor; return change;
        case SettingsRow::Controls: change.opens = SettingChange::Opens::Controls; return change;
        case SettingsRow::ClientMods: change.opens = SettingChange::Opens::ClientMods; return change;
        case SettingsRow::ServerDirectories: change.opens = SettingChange::Opens::Coordinators; return change;
        case SettingsRow::Resolution: {
            const auto current = std::make_pair(s.width, s.height);
            const auto found = std::find(kResolutionPresets.begin(), kResolutionPresets.end(), current);
            const int n = static_cast<int>(kResolutionPresets.size());
            // A size that is not a preset starts from entry 3, 1280 by 720, so one step up gives
            // 1920 by 1080 and one down 1024 by 768.
            const int i = found == kResolutionPresets.end() ? 3 : static_cast<int>(found - kResolutionPresets.begin());
            // The second modulo handles negative remainders: from entry 0, direction -1 gives -1,
            // then 6, the largest preset.
            const int next = ((i + direction) % n + n) % n;
            s.width = kResolutionPresets[static_cast<std::size_t>(next)].first;
            s.height = kResolutionPresets[static_cast<std::size_t>(next)].second;
            // Picking a size leaves fullscreen; the window itself is asked to change only if there
            // is one.
            if (s.fullscreen) {
                s.fullscreen = false;
                if (window_fullscreen) change.window_fullscreen = false;
            }
            change.apply_window_size = true;
            break;
        }
        case SettingsRow::WindowMode:
            // Toggles from the window's real state where there is one, as the record may differ
            // from it.
            s.fullscreen = window_fullscreen ? !*window_fullscreen : !s.fullscreen;
            if (window_fullscreen) change.window_fullscreen = s.fullscreen;
            change.apply_window_size = !s.fullscreen;
            break;
        case SettingsRow::VSync: s.vsync = !s.vsync; break;
        case SettingsRow::FpsCap: s.fps = step_fps_limit(s.fps, direction); break;
        case SettingsRow::Sensitivity: s.sensitivity = step_clamped(s.sensitivity, 0.00025f, direction, 0.0001f, 0.05f); break;
        case SettingsRow::Fov: s.fov = step_clamped(s.fov, 5.0f, direction, 55.0f, 110.0f); break;
        case SettingsRow::MasterVolume: s.master = step_clamped(s.master, 0.05f, direction, 0.0f, 1.0f); break;
        case SettingsRow::GameVolume: s.game = step_clamped(s.game, 0.05f, direction, 0.0f, 1.0f); break;
        case SettingsRow::UiVolume: s.ui = step_clamped(s.ui, 0.05f, direction, 0.0f, 1.0f); break;
        case SettingsRow::CameraBob: s.camera_bob = !s.camera_bob; break;
        case SettingsRow::ReducedFlashes: s.reduced_lightning_flashes = !s.reduced_lightning_flashes; break;
        case SettingsRow::Reset: {
            // The kept fields must be moved out before the record is overwritten. The name, server
            // directories, mods, seen help and key bindings survive a reset; everything else
            // returns to its default.
            settings::Settings fresh = default_settings();
            fresh.name = std::move(s.name);
            fresh.coordinators = std::move(s.coordinators);
            fresh.client_mods = std::move(s.client_mods);
            fresh.help_seen = std::move(s.help_seen);
            fresh.bindings = std::move(s.bindings);
            s = std::move(fresh);
            if (window_fullscreen) change.window_fullscreen = true;
            break;
        }
        case SettingsRow::Back: break;
    }
    change.save = true;
    return change;
}

}  // namespace tovek::ui
