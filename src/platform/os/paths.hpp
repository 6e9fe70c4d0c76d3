#pragma once
// Where the client keeps its files. The rules follow the Windows folders the
// client was designed around, with the usual Linux stand-ins:
//   local application-data folder: LOCALAPPDATA, else XDG_DATA_HOME, else
//     $HOME/.local/share;
//   user-profile folder: USERPROFILE, else HOME;
//   settings file: TOVEK_SETTINGS as it stands, else
//     "Tovek/settings.json" under the local application-data folder;
//   profile folder: TOVEK_PROFILE, else the TOVEK_SETTINGS path with its
//     extension replaced by "profile", else "Tovek" under the local
//     application-data folder.
// A variable set to the empty text counts as unset (Windows cannot hold an
// empty variable, and XDG says the same of its own). Each rule gives none
// when no variable supplies a folder.

#include <filesystem>
#include <optional>

#include "platform/os/environment.hpp"

namespace tovek::os {

std::optional<std::filesystem::path> local_app_data_dir(const Environment& env = process_environment());
std::optional<std::filesystem::path> user_profile_dir(const Environment& env = process_environment());
std::optional<std::filesystem::path> settings_path(const Environment& env = process_environment());
std::optional<std::filesystem::path> profile_dir(const Environment& env = process_environment());

// The settings file path with the text after the last dot of its file name
// replaced by "profile" (a dot and "profile" appended when the name has no
// dot other than a leading one): settings.json gives settings.profile. None
// when the path names no file (empty, a root, "." or "..").
std::optional<std::filesystem::path> profile_dir_beside(const std::filesystem::path& settings_file);

}  // namespace tovek::os
