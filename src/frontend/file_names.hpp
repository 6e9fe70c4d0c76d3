#pragma once
// Checks of the file names a player types for a replay or an exported map,
// and the map-name part of the default export name.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::frontend {

// Trimmed; "Enter a replay filename." when empty or holding a control
// character; "Enter the full path to the replay file." when not absolute;
// ".treplay" appended unless it already ends so in any letter case.
core::Result<std::string> replay_file_name(std::string_view typed);

// As replay_file_name with "Enter a map filename.", "Enter the full path to
// the map file." and ".tmap".
core::Result<std::string> map_file_name(std::string_view typed);

// The characters A-Z, a-z, 0-9 and "-" of the map's name, in order, at most 80.
std::string map_file_name_part(std::string_view map_name);

}  // namespace tovek::frontend
