/*
 * Runs a replay save or read on a detached thread and hands its result back through a shared
 * Channel. The task and the thread each hold the Channel, so either may go first. The thread
 * writes the outcome, then sets done; poll looks at done before it touches the outcome.
 */
#include "net/replay_file_task.hpp"

#include "core/detached_thread.hpp"

namespace tovek::net {

namespace {

template <class Body>
core::Status<> start_detached(const char* name, Body body) {
    auto started = core::spawn_detached(name, std::move(body));
    if (!started.ok()) return core::fail(core::other_error("Could not start replay file work: " + started.error().text()));
    return core::ok_unit;
}

}  // namespace

core::Result<ReplayFileTask> ReplayFileTask::save(std::filesystem::path path, std::vector<std::uint8_t> bytes) {
    auto channel = std::make_shared<Channel>();
    TOVEK_TRY_STATUS(start_detached("replay-save", [channel, path = std::move(path), bytes = std::move(bytes)]() mutable {
        auto status = run_replay_save(path, bytes);
        // Swapping with an empty vector releases the storage, which clear() would keep, before the
        // result is announced.
        std::vector<std::uint8_t>().swap(bytes);
        if (status.ok()) {
            channel->outcome.emplace(ReplayFileBytes());
        } else {
            channel->outcome.emplace(core::fail(std::move(status).error()));
        }
        // Pairs with the acquire load in poll: a poller that sees done also sees the finished
        // outcome.
        channel->done.store(true, std::memory_order_release);
    }));
    return ReplayFileTask(std::move(channel));
}

core::Result<ReplayFileTask> ReplayFileTask::load(std::filesystem::path path, world::LoadingLedger& ledger) {
    auto channel = std::make_shared<Channel>();
    // The ledger is captured by reference while the path is moved into the thread.
    TOVEK_TRY_STATUS(start_detached("replay-read", [channel, path = std::move(path), &ledger] {
        channel->outcome.emplace(run_replay_read(path, ledger));
        channel->done.store(true, std::memory_order_release);
    }));
    return ReplayFileTask(std::move(channel));
}

std::optional<ReplayFileTask::Outcome> ReplayFileTask::poll() {
    if (!channel_ || !channel_->done.load(std::memory_order_acquire) || !channel_->outcome) return std::nullopt;
    auto outcome = std::move(channel_->outcome);
    // A moved-from optional still counts as holding a value, so without the reset a second poll
    // would return an emptied result.
    channel_->outcome.reset();
    return outcome;
}

}  // namespace tovek::net
