#pragma once
// The file side of saving and opening replays, for the threads that do it.
// A save goes to a temporary file beside the target and is renamed into
// place, so a failed save never leaves a partial replay behind.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/result.hpp"

namespace tovek::net {

inline constexpr const char* REPLAY_EXTENSION = ".treplay";
inline constexpr const char* REPLAY_FOLDER = "replays";

// The default folder for replays: "replays" in the profile folder, if the
// profile folder is known.
std::optional<std::filesystem::path> default_replay_folder();

core::Status<> save_replay_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The whole file, refused when it holds more than `cap` bytes, so a file is
// never taken into memory beyond what the caller has admitted.
core::Result<std::vector<std::uint8_t>> load_replay_file(const std::filesystem::path& path, std::uint64_t cap);

}  // namespace tovek::net
