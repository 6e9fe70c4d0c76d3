#pragma once
// Writing a finished map container to its file off the frame thread. The
// encoding itself runs on the caller's thread in bounded units; only the
// blocking file write goes to the "map-export" thread, which reports back
// once over a slot the caller polls without blocking. The file is written
// whole or not at all and never over another file, so a failed or
// cancelled export never leaves a partial map behind nor replaces a file.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"

namespace tovek::map {

// Creates the missing folders (failure: the system's text alone), then the
// file with the bytes, only where no file stands: "This file already
// exists. Choose another filename."; any other failure "Could not save
// map: {}". A failed write leaves no file.
core::Status<> write_map_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

struct MapExportReport {
    enum class Outcome : std::uint8_t { Written, Failed, Cancelled };
    Outcome outcome = Outcome::Written;
    std::string error;  // the player's text when the write failed (write_map_file)
};

class MapExportWriter {
public:
    // Starts the "map-export" thread writing `bytes` to `target`.
    explicit MapExportWriter(std::filesystem::path target, std::vector<std::uint8_t> bytes);
    ~MapExportWriter();  // cancels a write not yet begun and waits for the thread
    MapExportWriter(const MapExportWriter&) = delete;
    MapExportWriter& operator=(const MapExportWriter&) = delete;

    // The report once the thread is done, else nothing; never blocks. The
    // report is handed out once.
    std::optional<MapExportReport> poll();
    // Asks the thread not to begin the write; a write already begun is
    // finished, so the outcome is still whole.
    void cancel() noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace tovek::map
