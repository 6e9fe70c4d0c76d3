/*
 * Decides which settings may be read from or written to the local file. Loading and saving share
 * settings_valid: a loaded record that fails it is replaced by the defaults, and a failing one is
 * not saved. Values overridden for this run are swapped back to the file's own before a save.
 * Without a path there is no file, so loading gives defaults and saving fails.
 */
#include "ui/settings_policy.hpp"

#include <cmath>

#include "defs/utf8.hpp"
#include "settings/client_policy_checks.hpp"
#include "ui/coordinator_checks.hpp"
#include "platform/os/paths.hpp"
#include "ui/text_editor.hpp"

namespace tovek::ui {

namespace {

// Both ends are in range; NaN is not.
bool in_range(float v, float low, float high) { return !std::isnan(v) && v >= low && v <= high; }

}  // namespace

Settings default_settings() { return Settings::built_in(); }

// The limit counts bytes, not characters. An empty name is refused too, because blank is cleared
// only by a character that is not white space.
bool player_name_valid(std::string_view name) {
    if (name.size() > kMaxPlayerNameBytes) return false;
    bool blank = true;
    for (std::size_t at = 0; at < name.size();) {
        const defs::utf8::Decoded d = defs::utf8::decode(name, at);
        at += d.size;
        if (!d.valid || is_filtered_text_character(d.cp)) return false;
        if (!defs::utf8::is_white_space(d.cp)) blank = false;
    }
    return !blank;
}

bool settings_valid(const Settings& s) {
    if (!settings::validate_client_policy(s.client_mods).ok()) return false;
    if (!validate_coordinator_endpoints(s.coordinators).ok()) return false;
    if (!player_name_valid(s.name)) return false;
    if (s.width < 640 || s.width > 7680) return false;
    if (s.height < 360 || s.height > 4320) return false;
    // These ranges equal the clamps in change_setting, so stepping a value cannot produce a record
    // that save refuses.
    if (!in_range(s.sensitivity, 0.0001f, 0.05f)) return false;
    if (!in_range(s.fov, 55.0f, 110.0f)) return false;
    if (!in_range(s.master, 0.0f, 1.0f) || !in_range(s.game, 0.0f, 1.0f) || !in_range(s.ui, 0.0f, 1.0f)) {
        return false;
    }
    if (s.bindings.size() > kMaxBindingEntries) return false;
    for (const auto& [id, inputs] : s.bindings) {
        if (id.size() > kMaxBindingIdBytes || inputs.size() > 2) return false;
    }
    return true;
}

SettingsStore::SettingsStore(std::optional<std::filesystem::path> path) : path_(std::move(path)) {
    if (path_) file_.emplace(*path_);
}

SettingsStore SettingsStore::from_environment() { return SettingsStore(os::settings_path()); }

Settings SettingsStore::load_settings(const ReportLine& report) {
    if (!file_) return default_settings();
    auto loaded = file_->load();
    if (!loaded.ok()) {
        report("local settings ignored: " + loaded.error().text());
        return default_settings();
    }
    if (!loaded->has_value()) return default_settings();
    Settings settings = std::move(**loaded);
    // The record is taken or dropped as a whole: one value out of range means defaults for all of
    // them.
    if (!settings_valid(settings)) {
        file_->refuse_loaded();
        report("local settings ignored: settings contain out-of-range values");
        return default_settings();
    }
    return settings;
}

Settings without_run_overrides(Settings s, const RunOverrides& o) {
    const auto keep_file_value = [](auto& value, const auto& run, const auto& loaded) {
        if (value == run) value = loaded;
    };
    keep_file_value(s.fps, o.run.fps, o.loaded.fps);
    keep_file_value(s.sensitivity, o.run.sensitivity, o.loaded.sensitivity);
    keep_file_value(s.master, o.run.master, o.loaded.master);
    keep_file_value(s.name, o.run.name, o.loaded.name);
    return s;
}

core::Status<> SettingsStore::save(const Settings& settings, std::uint64_t now_seconds) {
    if (!file_) return core::fail(core::other_error("no local settings directory"));
    if (!settings_valid(settings)) return core::fail(core::other_error("invalid local settings"));
    return file_->save(overrides_ ? without_run_overrides(settings, *overrides_) : settings, now_seconds);
}

std::string save_failure_hint(const core::Error& error) { return "Could not save settings: " + error.text(); }

}  // namespace tovek::ui
