#pragma once
// The cache worker: every file operation of the object cache runs on one
// thread, "tovek-cache-io", so the main thread never waits for the disk. The
// main thread hands it requests through a queue with room for one and polls
// each read's own one-value reply queue once per tick; nothing on the main
// thread ever blocks. A write is fire-and-forget: a busy worker refuses it
// (WouldBlock) and the object simply stays uncached.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "assets/bounded_queue.hpp"
#include "assets/object_cache.hpp"
#include "assets/shared_bytes.hpp"
#include "core/result.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::assets {

inline constexpr std::string_view kCacheWorkerThreadName = "tovek-cache-io";
inline constexpr std::string_view kCacheWorkerUnavailable = "cache worker unavailable";
inline constexpr std::chrono::seconds kCacheReadTimeout{1};

// A read's answer: the object with the reservation that covers it, or a miss.
using CacheReply = std::optional<CachedObject>;

struct CacheReadRequest {
    QueueSender<CacheReply> reply;
    std::filesystem::path root;
    std::shared_ptr<std::atomic<bool>> cancelled;
    ContentHash hash{};
    std::uint64_t length = 0;
    world::LoadingLedger* ledger = nullptr;
};

struct CacheWriteRequest {
    ObjectCache cache;  // shares the caller's accounting
    SharedBytes data;
    ContentHash hash{};
};

using CacheRequest = std::variant<CacheReadRequest, CacheWriteRequest>;

// Where the worker's failure lines go ("cache write skipped: ...").
using CacheLog = std::function<void(std::string_view line)>;
void log_to_standard_error(std::string_view line);

// Serves requests one at a time in arrival order; returns when every sending
// end of the queue is gone.
void run_cache_worker(QueueReceiver<CacheRequest> requests, const CacheLog& log);
void handle_cache_read(CacheReadRequest request);
void handle_cache_write(CacheWriteRequest request, const CacheLog& log);

// The worker slot: filled on first use with the sending end of a started
// worker's queue, or with the text of the failure to start one.
class CacheWorkerSlot {
public:
    enum class Lifetime {
        Detached,  // the process's worker: lives until the process ends
        Joined,    // closed and waited for when the slot is destroyed
    };
    explicit CacheWorkerSlot(Lifetime lifetime = Lifetime::Joined, CacheLog log = log_to_standard_error);
    // A slot whose worker could not be started.
    static std::unique_ptr<CacheWorkerSlot> failed(std::string text);
    CacheWorkerSlot(const CacheWorkerSlot&) = delete;
    CacheWorkerSlot& operator=(const CacheWorkerSlot&) = delete;
    ~CacheWorkerSlot();

    using Entry = std::variant<QueueSender<CacheRequest>, std::string>;
    // Starts the worker on the first call (from any thread, once).
    Entry& get();

private:
    void start_cache_worker();

    Lifetime lifetime_;
    CacheLog log_;
    std::once_flag once_;
    std::optional<Entry> entry_;
    std::thread thread_;  // Joined lifetime only
};

// The one worker of the process.
CacheWorkerSlot& process_cache_worker();

enum class CachePollState { Pending, Miss, Ready };
struct CachePoll {
    CachePollState state = CachePollState::Pending;
    SharedBytes bytes;  // when ready
    // The ledger's charge for the bytes, handed over with them: a caller that
    // keeps the bytes keeps this as long, so up to 192 MiB of content is never
    // held outside the loading budget. Dropping it ends the charge.
    std::optional<world::LoadingReservation> reservation;
};

// One cache lookup, polled once per tick until it is ready.
class CacheRead {
public:
    static CacheRead create(std::filesystem::path root, const ContentHash& hash, std::uint64_t length,
                            const os::Clock& clock = os::system_clock(),
                            world::LoadingLedger& ledger = world::loading_ledger());
    CacheRead(CacheRead&&) noexcept = default;
    CacheRead& operator=(CacheRead&&) = delete;
    // Gives up: the worker skips or abandons the read.
    ~CacheRead();

    // Never waits. Pending until the reply, a miss, or one second after the
    // request was queued (or created, while the queue stays full); pending
    // again once concluded.
    CachePoll poll(CacheWorkerSlot& slot = process_cache_worker());

private:
    CacheRead() = default;
    CachePoll take_reply();
    CachePoll conclude(CachePoll result);

    std::optional<CacheRequest> request_;
    std::optional<QueueReceiver<CacheReply>> reply_;
    os::MonotonicTime started_{};
    std::shared_ptr<std::atomic<bool>> cancelled_;
    const os::Clock* clock_ = nullptr;
};

// Queues bytes already verified against `hash` for writing. Fails with
// WouldBlock (no message) when the worker is busy, with "cache worker
// unavailable" when its queue is closed, with the start failure's text when
// it never started (both Other).
core::Status<> submit_cache_write(const ObjectCache& cache, const ContentHash& hash, SharedBytes data,
                                  CacheWorkerSlot& slot = process_cache_worker());

}  // namespace tovek::assets
