#pragma once
// The settings file: the player's own choices as one JSON record, read back
// exactly as written. The reader checks forms only (ranges are the settings
// policy's check after reading); the writer produces the pretty layout.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/error.hpp"
#include "settings/bound_input.hpp"
#include "settings/client_policy.hpp"
#include "settings/endpoint.hpp"

namespace tovek::settings {

// The frame-rate cap: frames per second, 0 standing for auto. In JSON the
// string "auto" or an integer 1..4294967295; the number 0 is not a form.
struct Limit {
    std::uint32_t frames_per_second = 0;
    bool is_auto() const noexcept { return frames_per_second == 0; }
    friend bool operator==(const Limit&, const Limit&) = default;
};

// Whether frames wait for the display: with vsync on, and also with it off
// while nothing else paces them (the cap is auto and the display's refresh
// rate is unknown, 0).
bool vsync_in_effect(bool vsync, Limit fps, std::uint32_t refresh_millihertz) noexcept;

using IdentityBytes = std::array<std::uint8_t, 32>;

// Each member's initial value is what a file without that key reads as.
struct Settings {
    std::string name = "Player";
    std::vector<Endpoint> coordinators = default_coordinators();
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool fullscreen = false;  // the built-in settings (no file at all) have true
    bool vsync = true;
    Limit fps;
    float sensitivity = 0.0025f;
    float fov = 75.0f;
    float master = 0.35f;
    float game = 1.0f;
    float ui = 0.5f;
    bool camera_bob = true;
    bool reduced_lightning_flashes = false;
    std::set<IdentityBytes> help_seen;  // player identities that closed the opening help
    Bindings bindings;
    Policy client_mods;

    // The settings used when there is no settings file: as a file without
    // any key, but fullscreen.
    static Settings built_in();

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The whole file's text. Unknown keys are skipped (their values unread and
// of any depth); any fault refuses the whole file: no partial record.
json::JsonResult<Settings> read_settings_json(std::string_view text);
// The pretty text: all 17 keys in order, two spaces per level, no final LF.
std::string write_settings_json(const Settings& settings);
// "\"auto\"" for 0, else the decimal digits.
std::string serialize_fps_limit(Limit limit);

}  // namespace tovek::settings
