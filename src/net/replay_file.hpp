#pragma once
// The file side of saving and opening replays, for the threads that do it.
// A save goes to a temporary file beside the target, flushed, and is moved
// into place only where no file stands, so a failed save never leaves a
// partial replay behind and never replaces another file. A read admits the
// file's size against the loading ledger before it allocates anything.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

inline constexpr const char* REPLAY_EXTENSION = ".treplay";
// The folder in the profile folder that saves go to by default.
inline constexpr const char* REPLAY_FOLDER = "replays";

// Creates the missing folders, then the file with the bytes. The messages
// are the player's: "Could not create replay folder: {}", "Replay file
// already exists. Choose another filename.", "Could not save replay: {}",
// "Could not save complete replay: {}".
core::Status<> run_replay_save(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A whole replay file and the ledger bytes admitted for it.
struct ReplayFileBytes {
    std::vector<std::uint8_t> bytes;
    world::LoadingReservation admission;
};
// Opens without following a symbolic link and without waiting on a pipe;
// only a regular file is read ("Choose a regular replay file."). Its size is
// admitted against the ledger (refreshed first) before the buffer exists,
// exactly that many bytes are read, and a file that grew meanwhile is
// refused ("Replay file changed while reading."). Other messages: "Could
// not open replay: {}", "Could not inspect replay: {}", "Replay file is too
// large for this platform.", "Could not admit replay memory: {}", "Not
// enough available memory for the replay: {}", "Could not allocate replay
// bytes: {}", "Could not read complete replay: {}", "Could not finish
// reading replay: {}". Every failure gives the admitted bytes back.
core::Result<ReplayFileBytes> run_replay_read(const std::filesystem::path& path, world::LoadingLedger& ledger);

}  // namespace tovek::net
