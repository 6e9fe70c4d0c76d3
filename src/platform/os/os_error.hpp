#pragma once
// Operating-system failures as the common error value: one mapping from
// errno to an error kind, with a message that names what was being done and
// on which path, so a player or maintainer can act on it.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tovek::os {

core::ErrorKind error_kind_from_errno(int err) noexcept;

// The system's own text for an errno value ("No such file or directory").
std::string errno_text(int err);

// The system's own error: the kind of the errno value and the system's text
// alone, nothing added.
core::Error system_error(int err);

// "{action}: {system text}", e.g. "cannot open settings.json: Permission denied".
core::Error os_error(int err, std::string_view action);
// "{action} {path}: {system text}".
core::Error os_error(int err, std::string_view action, const std::filesystem::path& path);

}  // namespace tovek::os
