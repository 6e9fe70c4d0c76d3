#pragma once
// The settings file on disk. Loading reads at most 128 KiB and reads the
// record; saving writes the whole new text or nothing. A file that failed to
// load is never overwritten: the first save after such a load moves it
// aside as "{name}.bad-{unix seconds}", so grants and bindings that only
// failed to read can still be recovered by hand. When to load and save, and
// the range check of the values, are the settings policy's.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/result.hpp"
#include "settings/settings.hpp"

namespace tovek::settings {

inline constexpr std::uint64_t kSettingsFileCap = 128 * 1024;

class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const noexcept { return path_; }

    // None when there is no file. An error (its text for "local settings
    // ignored: ...") when the file cannot be read, exceeds the cap
    // ("settings exceed 128 KiB") or does not read as a settings record.
    core::Result<std::optional<Settings>> load();

    // The policy refused the loaded record (out-of-range values): the file is
    // kept aside at the next save, as one that failed to read.
    void refuse_loaded() noexcept { keep_aside_ = true; }

    // Creates the folder, moves a file that failed to load aside, then
    // replaces the file whole with the record's text.
    core::Status<> save(const Settings& settings, std::uint64_t now_seconds);

private:
    std::filesystem::path path_;
    bool keep_aside_ = false;  // the file on disk failed to load and is not ours to replace
};

}  // namespace tovek::settings
