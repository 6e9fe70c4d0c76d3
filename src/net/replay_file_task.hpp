#pragma once
// One replay file operation on its own thread ("replay-save" or
// "replay-read"), so that the main thread never waits for the disk. The
// main thread polls for the result without blocking.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/result.hpp"

namespace tovek::net {

class ReplayFileTask {
public:
    using Outcome = core::Result<std::vector<std::uint8_t>>;

    // Writes the file whole or not at all; the outcome holds no bytes.
    static ReplayFileTask save(std::filesystem::path path, std::vector<std::uint8_t> bytes);
    // Reads the whole file, refused above `cap` bytes.
    static ReplayFileTask load(std::filesystem::path path, std::uint64_t cap);

    ReplayFileTask(ReplayFileTask&&) noexcept = default;
    ReplayFileTask& operator=(ReplayFileTask&&) noexcept;
    ReplayFileTask(const ReplayFileTask&) = delete;
    ReplayFileTask& operator=(const ReplayFileTask&) = delete;
    // Waits for a task still running: a file operation ends on its own.
    ~ReplayFileTask();

    // The outcome once, when the thread has finished; nothing before that
    // and after it was taken.
    std::optional<Outcome> poll();

private:
    struct Channel {
        std::atomic<bool> done{false};
        std::optional<Outcome> outcome;  // written before done is set
    };
    ReplayFileTask() : channel_(std::make_shared<Channel>()) {}

    std::shared_ptr<Channel> channel_;
    std::thread thread_;
};

}  // namespace tovek::net
