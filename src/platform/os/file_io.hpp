#pragma once
// Whole-file reads and writes.
//
// write_file_atomic replaces a file whole or not at all: the bytes go to a
// new temporary file in the target's folder, are flushed to the device, and
// the temporary file is renamed over the target, after which the folder is
// flushed too so the rename itself survives a crash. On any failure before
// the rename the temporary file is removed and an existing target is left as
// it was; a failure to flush the folder afterwards is reported with the new
// content already in place.
//
// read_file_capped reads at most a given number of bytes and refuses a file
// that holds more, so a file that grows between a size check and the read
// can never exceed the cap.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::os {

struct WriteOptions {
    // Create the file readable and writable by its owner only (0600), from
    // the moment it exists. Otherwise a replaced file keeps its permission
    // bits and a new one gets 0666 less the umask.
    bool owner_only = false;
    // When false an existing target is never replaced: the write fails with
    // kind AlreadyExists and the existing file stays as it is. Of two
    // processes racing to create the same file exactly one succeeds.
    bool replace_existing = true;
};

core::Status<> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                 WriteOptions options = {});

// The whole file when it holds at most `cap` bytes; otherwise an error of kind
// InvalidData with `too_large_message` (default: "{path} exceeds {cap} bytes").
core::Result<std::string> read_file_capped(const std::filesystem::path& path, std::uint64_t cap,
                                           std::string_view too_large_message = {});

}  // namespace tovek::os
