/*
 * Loads the user's settings or falls back to the built-in ones.
 */
#include "client/standin/settings.hpp"

#include "platform/os/paths.hpp"
#include "settings/settings_file.hpp"

namespace tovek::client {

Settings load_settings(LineOutput& errors) {
    const auto path = os::settings_path();
    if (!path) return Settings::built_in();
    auto loaded = settings::SettingsFile(*path).load();
    if (!loaded) {
        errors.line("local settings ignored: " + loaded.error().text());
        return Settings::built_in();
    }
    // A load can succeed without a value; that gives the built-in settings with no message.
    return loaded->has_value() ? std::move(**loaded) : Settings::built_in();
}

}  // namespace tovek::client
