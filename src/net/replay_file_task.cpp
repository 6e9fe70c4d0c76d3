#include "net/replay_file_task.hpp"

#include <pthread.h>

#include "net/replay_file.hpp"

namespace tovek::net {

namespace {
void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }
}  // namespace

ReplayFileTask ReplayFileTask::save(std::filesystem::path path, std::vector<std::uint8_t> bytes) {
    ReplayFileTask task;
    task.thread_ = std::thread([channel = task.channel_, path = std::move(path), bytes = std::move(bytes)] {
        name_thread("replay-save");
        auto status = save_replay_file(path, bytes);
        if (status.ok()) {
            channel->outcome.emplace(std::vector<std::uint8_t>{});
        } else {
            channel->outcome.emplace(core::fail(std::move(status).error()));
        }
        channel->done.store(true, std::memory_order_release);
    });
    return task;
}

ReplayFileTask ReplayFileTask::load(std::filesystem::path path, std::uint64_t cap) {
    ReplayFileTask task;
    task.thread_ = std::thread([channel = task.channel_, path = std::move(path), cap] {
        name_thread("replay-read");
        channel->outcome.emplace(load_replay_file(path, cap));
        channel->done.store(true, std::memory_order_release);
    });
    return task;
}

ReplayFileTask& ReplayFileTask::operator=(ReplayFileTask&& other) noexcept {
    if (this != &other) {
        if (thread_.joinable()) thread_.join();
        channel_ = std::move(other.channel_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

ReplayFileTask::~ReplayFileTask() {
    if (thread_.joinable()) thread_.join();
}

std::optional<ReplayFileTask::Outcome> ReplayFileTask::poll() {
    if (!channel_ || !channel_->done.load(std::memory_order_acquire) || !channel_->outcome) return std::nullopt;
    if (thread_.joinable()) thread_.join();  // already finished: returns at once
    auto outcome = std::move(channel_->outcome);
    channel_->outcome.reset();
    return outcome;
}

}  // namespace tovek::net
