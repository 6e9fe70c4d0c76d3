#pragma once
// Writing a finished map container to its file off the frame thread. The
// encoding itself runs on the caller's thread in bounded units; only the
// blocking file write goes to the "map-export" thread, which reports back
// once over a slot the caller polls without blocking. The file is written
// whole or not at all, so a failed or cancelled export never leaves a
// partial map behind.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovek::map {

struct MapExportReport {
    enum class Outcome : std::uint8_t { Written, Failed, Cancelled };
    Outcome outcome = Outcome::Written;
    std::string error;  // the file layer's text when the write failed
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
