#pragma once
// Stand-in for the settings policy until the settings library lands: the
// defaults of every setting the shell reads, and where the settings file
// lives (the graphics fault record is written beside it).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovek::client {

struct Settings {
    std::string name = "Player";
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool fullscreen = true;
    bool vsync = true;
    std::uint32_t fps = 0;  // 0: automatic
    float sensitivity = 0.0025f;
    float fov = 75.0f;
    bool camera_bob = true;
    float master = 0.35f;
    float game = 1.0f;
    float ui = 0.5f;
};

// The defaults; the file itself is not read yet.
Settings load_settings();

// TOVEK_SETTINGS, else $LOCALAPPDATA/Tovek/settings.json; none when neither
// is set.
std::optional<std::filesystem::path> settings_path();

}  // namespace tovek::client
