/*
 * Keeps one settings record on disk, with keep_aside_ carrying what load learned over to the next
 * save. A failed read or parse sets the flag, as does refuse_loaded, while a missing file or a
 * good parse clears it. A save that finds it set first renames the file on disk, and only then
 * writes the new text.
 */
#include "settings/settings_file.hpp"

#include <string>
#include <system_error>

#include "platform/os/file_io.hpp"

namespace tovek::settings {
namespace {

core::Error filesystem_error(std::string_view what, const std::error_code& ec) {
    return core::other_error(std::string(what) + ": " + ec.message());
}

}  // namespace

core::Result<std::optional<Settings>> SettingsFile::load() {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        keep_aside_ = false;
        return std::optional<Settings>();
    }
    auto text = os::read_file_capped(path_, kSettingsFileCap, "settings exceed 128 KiB");
    if (!text.ok()) {
        keep_aside_ = true;
        return core::fail(std::move(text).error());
    }
    auto record = read_settings_json(*text);
    if (!record.ok()) {
        keep_aside_ = true;
        return core::fail(record.error().to_core_error());
    }
    keep_aside_ = false;
    return std::optional<Settings>(std::move(record).value());
}

core::Status<> SettingsFile::save(const Settings& settings, std::uint64_t now_seconds) {
    std::error_code ec;
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path(), ec);
        if (ec) return core::fail(filesystem_error("could not create the settings folder", ec));
    }
    // A failed rename returns with the flag still set, so the next save tries the move again and
    // the old file stays in place.
    if (keep_aside_ && std::filesystem::exists(path_, ec)) {
        const std::string base = path_.string() + ".bad-" + std::to_string(now_seconds);
        std::filesystem::path aside = base;
        // Two refusals within one second keep both files.
        for (int n = 1; std::filesystem::exists(aside, ec); ++n) aside = base + "." + std::to_string(n);
        std::filesystem::rename(path_, aside, ec);
        if (ec) return core::fail(filesystem_error("could not keep the unreadable settings file", ec));
    }
    // Cleared only once nothing worth keeping is left at path_.
    keep_aside_ = false;
    return os::write_file_atomic(path_, write_settings_json(settings));
}

}  // namespace tovek::settings
