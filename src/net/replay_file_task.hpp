#pragma once
// One replay file operation on its own thread ("replay-save" or
// "replay-read"), so that the main thread never waits for the disk. The
// main thread polls for the one result without blocking; dropping a task
// whose thread still runs lets the thread finish on its own and discards its
// result (a read's admitted bytes go back to the ledger with it).

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "net/replay_file.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

class ReplayFileTask {
public:
    // A read gives the file and its admission; a save gives nothing on success.
    using Outcome = core::Result<ReplayFileBytes>;

    // run_replay_save on a new thread; the thread owns the bytes and frees
    // them when done. Fails with "Could not start replay file work: {}".
    static core::Result<ReplayFileTask> save(std::filesystem::path path, std::vector<std::uint8_t> bytes);
    // run_replay_read on a new thread; the ledger must outlive the thread.
    static core::Result<ReplayFileTask> load(std::filesystem::path path, world::LoadingLedger& ledger);

    ReplayFileTask(ReplayFileTask&&) noexcept = default;
    ReplayFileTask& operator=(ReplayFileTask&&) noexcept = default;
    ReplayFileTask(const ReplayFileTask&) = delete;
    ReplayFileTask& operator=(const ReplayFileTask&) = delete;
    ~ReplayFileTask() = default;

    // The outcome once, when the thread has finished; nothing before that
    // and after it was taken.
    std::optional<Outcome> poll();

private:
    struct Channel {
        std::atomic<bool> done{false};
        std::optional<Outcome> outcome;  // written before done is set
    };
    explicit ReplayFileTask(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

    std::shared_ptr<Channel> channel_;
};

}  // namespace tovek::net
