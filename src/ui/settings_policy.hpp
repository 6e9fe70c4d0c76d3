#pragma once
// When and how the player's settings are loaded and saved: the defaults,
// the value ranges a record must meet before it is used or written, loading
// that never fails (any fault falls back to the defaults, with one line of
// explanation), and saving with its refusals.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "settings/settings.hpp"
#include "settings/settings_file.hpp"

namespace tovek::ui {

using settings::Settings;

inline constexpr std::size_t kMaxBindingEntries = 1024;
inline constexpr std::size_t kMaxBindingIdBytes = 240;
inline constexpr std::size_t kMaxPlayerNameBytes = 32;

// As a file without any key, but fullscreen.
Settings default_settings();
// Every range of the record; a float that is not a number fails its range.
bool settings_valid(const Settings& settings);
// A player name: at most 32 bytes, not blank, no control or bidirectional
// override character.
bool player_name_valid(std::string_view name);

// Values a run takes from its command line instead of the file (frame-rate
// limit, sensitivity, master volume, player name): they hold for that run
// only.
struct RunOverrides {
    Settings loaded;  // the file's record as it was loaded
    Settings run;     // the same with the command line's values
};
// The record to write: each overridden field that still holds the run's
// value is written with the value the file had; a value the player changed
// during the run is written as it is.
Settings without_run_overrides(Settings settings, const RunOverrides& overrides);

// The settings file of the session: loading and saving go through one
// store, so a file that was refused on load is kept aside (never
// overwritten) by the first save.
class SettingsStore {
public:
    using ReportLine = std::function<void(std::string_view)>;

    // No path: the defaults load and every save fails.
    explicit SettingsStore(std::optional<std::filesystem::path> path);
    // The path from TOVEK_SETTINGS or the local application-data folder.
    static SettingsStore from_environment();

    const std::optional<std::filesystem::path>& path() const noexcept { return path_; }

    // The file's record, or the defaults: silently when there is no path or
    // no file, else after reporting "local settings ignored: {reason}".
    Settings load_settings(const ReportLine& report);
    // Refuses "no local settings directory" and "invalid local settings";
    // otherwise writes the whole file or nothing.
    core::Status<> save(const Settings& settings, std::uint64_t now_seconds);
    // Every later save leaves these command-line values out of the file.
    void keep_out_of_saves(RunOverrides overrides) { overrides_ = std::move(overrides); }

private:
    std::optional<std::filesystem::path> path_;
    std::optional<settings::SettingsFile> file_;
    std::optional<RunOverrides> overrides_;
};

// The hint shown after a failed save.
std::string save_failure_hint(const core::Error& error);

}  // namespace tovek::ui
