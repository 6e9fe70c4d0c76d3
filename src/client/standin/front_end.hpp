#pragma once
// Stand-in for the server browser and session menus until they land: an
// empty server book, no jobs, no prompts. A join cannot be started yet.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::client {

class ServerBrowser {
public:
    // Starts a join attempt; the stand-in has no way to reach a server.
    core::Status<> begin_join(std::string_view address);
    void clear_join_state() noexcept {}
    std::string canonical_address(std::string_view address) const { return std::string(address); }
};

// Replay reading, decoding, encoding and saving.
struct ReplayFileWork {
    bool save_in_progress = false;  // no screen starts one yet
    bool has_job() const noexcept { return save_in_progress; }
    void cancel() noexcept {}  // reading stops; a save goes on
    // A finished job's status text, if one finished.
    std::optional<std::string> pump() noexcept { return std::nullopt; }
};

// The map-export job: a snapshot waiting for the writer, or a writer.
struct MapExport {
    bool idle() const noexcept { return true; }
    void drop_pending_snapshot() noexcept {}
    // A failure text, if the writer failed.
    std::optional<std::string> pump() noexcept { return std::nullopt; }
};

}  // namespace tovek::client
