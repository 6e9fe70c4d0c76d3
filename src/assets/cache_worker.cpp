/*
 * Disk reads and writes are taken off a queue and served on a thread of their own, while callers
 * keep only non-blocking ends. The slot starts that thread on first use and holds either the
 * sending end or a failure text, so callers look at which of the two it is before sending. A read
 * travels out with the sending end of its private reply queue and a shared cancel flag, and the
 * answer comes back through polling. Writes report nothing back beyond a log line.
 */
#include "assets/cache_worker.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>

namespace tovek::assets {

void log_to_standard_error(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The flag is looked at again after the read, since the reader may have given up meanwhile.
void handle_cache_read(CacheReadRequest request) {
    CacheReply result = read_cached_object(request.root, request.hash, request.length, *request.cancelled,
                                           request.ledger ? *request.ledger : world::loading_ledger());
    // A reader that gave up drops the result here, its reservation with it.
    if (request.cancelled->load(std::memory_order_acquire)) return;
    (void)request.reply.try_send(result);
}

// The submitter was told of success when the request was queued, so a later failure can only be
// logged.
void handle_cache_write(CacheWriteRequest request, const CacheLog& log) {
    auto written = write_verified_object(request.cache, request.hash, *request.data);
    if (!written.ok()) log("cache write skipped: " + written.error().text() + "\n");
}

void run_cache_worker(QueueReceiver<CacheRequest> requests, const CacheLog& log) {
    while (auto request = requests.receive()) {
        if (auto* read = std::get_if<CacheReadRequest>(&*request)) {
            handle_cache_read(std::move(*read));
        } else {
            handle_cache_write(std::move(std::get<CacheWriteRequest>(*request)), log);
        }
    }
}

CacheWorkerSlot::CacheWorkerSlot(Lifetime lifetime, CacheLog log) : lifetime_(lifetime), log_(std::move(log)) {}

std::unique_ptr<CacheWorkerSlot> CacheWorkerSlot::failed(std::string text) {
    auto slot = std::make_unique<CacheWorkerSlot>();
    // Using up the once flag here keeps `get` from starting a worker over this text.
    std::call_once(slot->once_, [&] { slot->entry_.emplace(std::move(text)); });
    return slot;
}

CacheWorkerSlot::~CacheWorkerSlot() {
    // Dropping the last sending end closes the queue; the worker finishes
    // what it holds and ends.
    entry_.reset();
    // Not joinable when the worker was never started, failed to start or was detached.
    if (thread_.joinable()) thread_.join();
}

CacheWorkerSlot::Entry& CacheWorkerSlot::get() {
    std::call_once(once_, [this] { start_cache_worker(); });
    // Filled on both paths of the start: the sending end, or the exception's text.
    return *entry_;
}

void CacheWorkerSlot::start_cache_worker() {
    auto [sender, receiver] = make_bounded_queue<CacheRequest>(1);
    try {
        // The log is copied into the thread, which therefore holds nothing of the slot and may
        // outlive it when detached.
        std::thread worker([requests = std::move(receiver), log = log_]() mutable {
            ::pthread_setname_np(::pthread_self(), std::string(kCacheWorkerThreadName).c_str());
            run_cache_worker(std::move(requests), log);
        });
        if (lifetime_ == Lifetime::Detached) {
            worker.detach();
        } else {
            thread_ = std::move(worker);
        }
        entry_.emplace(std::move(sender));
    } catch (const std::exception& e) {
        // The receiving end went with the failed start; every later read
        // misses and every write fails with this text.
        entry_.emplace(std::string(e.what()));
    }
}

CacheWorkerSlot& process_cache_worker() {
    // Never deleted, so no destructor closes the queue during process exit.
    static CacheWorkerSlot* const slot = new CacheWorkerSlot(CacheWorkerSlot::Lifetime::Detached);
    return *slot;
}

// --- reads ---------------------------------------------------------------------

CacheRead CacheRead::create(std::filesystem::path root, const ContentHash& hash, std::uint64_t length,
                            const os::Clock& clock, world::LoadingLedger& ledger) {
    auto [sender, receiver] = make_bounded_queue<CacheReply>(1);
    CacheRead read;
    read.cancelled_ = std::make_shared<std::atomic<bool>>(false);
    // The ledger and the clock are kept by address and must outlive the read.
    read.request_.emplace(CacheReadRequest{std::move(sender), std::move(root), read.cancelled_, hash, length, &ledger});
    read.reply_.emplace(std::move(receiver));
    read.clock_ = &clock;
    read.started_ = clock.now_monotonic();
    return read;
}

CacheRead::~CacheRead() {
    // The flag is null in a moved-from read, which must not cancel the read that took over.
    if (cancelled_) cancelled_->store(true, std::memory_order_release);
}

// Raising the flag also stops a worker still busy after a timeout. The empty `reply_` marks the
// read as concluded for later polls.
CachePoll CacheRead::conclude(CachePoll result) {
    cancelled_->store(true, std::memory_order_release);
    request_.reset();
    reply_.reset();
    return result;
}

CachePoll CacheRead::take_reply() {
    std::optional<CacheReply> reply;
    switch (reply_->try_receive(reply)) {
        case ReceiveState::Value:
            if (*reply) {
                return conclude(
                    {CachePollState::Ready, std::move((*reply)->bytes), std::move((*reply)->reservation)});
            }
            return conclude({CachePollState::Miss, nullptr, std::nullopt});
        case ReceiveState::Closed: return conclude({CachePollState::Miss, nullptr, std::nullopt});
        case ReceiveState::Empty: break;
    }
    return {};
}

CachePoll CacheRead::poll(CacheWorkerSlot& slot) {
    if (!reply_) return {};
    const os::MonotonicTime now = clock_->now_monotonic();
    CacheWorkerSlot::Entry& worker = slot.get();

    // Looked at before the timeout: after a 1.5 s pause between polls, a waiting reply still
    // counts.
    if (CachePoll got = take_reply(); got.state != CachePollState::Pending) return got;

    if (request_) {
        auto* sender = std::get_if<QueueSender<CacheRequest>>(&worker);
        if (sender == nullptr) return conclude({CachePollState::Miss, nullptr, std::nullopt});
        switch (sender->try_send(*request_)) {
            case SendResult::Sent:
                request_.reset();
                // The second starts anew once queued: sent 0.9 s after creation, the read has
                // until 1.9 s.
                started_ = now;
                break;
            case SendResult::Full: break;  // tried again at the next poll
            case SendResult::Closed: return conclude({CachePollState::Miss, nullptr, std::nullopt});
        }
    }

    // The first comparison keeps a clock reading earlier than the start from counting as elapsed
    // time.
    if (started_ <= now && now - started_ >= kCacheReadTimeout) return conclude({CachePollState::Miss, nullptr, std::nullopt});
    return take_reply();
}

// --- writes --------------------------------------------------------------------

core::Status<> submit_cache_write(const ObjectCache& cache, const ContentHash& hash, SharedBytes data,
                                  CacheWorkerSlot& slot) {
    CacheWorkerSlot::Entry& worker = slot.get();
    if (const auto* failure = std::get_if<std::string>(&worker)) return core::fail(core::other_error(*failure));
    // Built before the send and dropped on refusal, together with its share of the bytes.
    CacheRequest request = CacheWriteRequest{cache, std::move(data), hash};
    switch (std::get<QueueSender<CacheRequest>>(worker).try_send(request)) {
        case SendResult::Sent: return core::ok_unit;
        case SendResult::Full: return core::fail(core::Error(core::ErrorKind::WouldBlock, {}));
        case SendResult::Closed: break;
    }
    return core::fail(core::other_error(std::string(kCacheWorkerUnavailable)));
}

}  // namespace tovek::assets
