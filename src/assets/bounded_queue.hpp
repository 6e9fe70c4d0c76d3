#pragma once
// A bounded queue between threads with a closed state both ends see: the
// queue is closed for receiving once every sender is gone and it is empty,
// and for sending once the receiver is gone. Sending never waits; the
// receiver may wait (the worker) or only look (the main thread).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tovek::assets {

enum class SendResult { Sent, Full, Closed };
enum class ReceiveState { Value, Empty, Closed };

template <class T>
class QueueSender;
template <class T>
class QueueReceiver;

namespace detail {
template <class T>
struct QueueState {
    explicit QueueState(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::condition_variable readable;
    std::deque<T> items;          // guarded by mutex
    std::size_t capacity;
    std::size_t senders = 1;      // guarded by mutex
    bool receiver_alive = true;   // guarded by mutex
};
}  // namespace detail

template <class T>
class QueueSender {
public:
    QueueSender(const QueueSender& other) : state_(other.state_) { add(); }
    QueueSender& operator=(const QueueSender& other) {
        if (this != &other) {
            drop();
            state_ = other.state_;
            add();
        }
        return *this;
    }
    QueueSender(QueueSender&& other) noexcept = default;
    QueueSender& operator=(QueueSender&& other) noexcept {
        if (this != &other) {
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~QueueSender() { drop(); }

    // Moves the value in only when it was sent; otherwise it stays with the
    // caller.
    SendResult try_send(T& value) {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return SendResult::Closed;
        if (state_->items.size() >= state_->capacity) return SendResult::Full;
        state_->items.push_back(std::move(value));
        state_->readable.notify_one();
        return SendResult::Sent;
    }

private:
    template <class U>
    friend std::pair<QueueSender<U>, QueueReceiver<U>> make_bounded_queue(std::size_t);
    explicit QueueSender(std::shared_ptr<detail::QueueState<T>> s) : state_(std::move(s)) {}
    void add() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void drop() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            --state_->senders;
        }
        state_->readable.notify_all();
        state_.reset();
    }
    std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
class QueueReceiver {
public:
    QueueReceiver(QueueReceiver&&) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~QueueReceiver() { close(); }

    // Waits for the next value; none once the queue is closed and empty.
    std::optional<T> receive() {
        std::unique_lock lock(state_->mutex);
        state_->readable.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
        if (state_->items.empty()) return std::nullopt;
        T value = std::move(state_->items.front());
        state_->items.pop_front();
        return value;
    }

    // Takes a value without waiting.
    ReceiveState try_receive(std::optional<T>& out) {
        std::lock_guard lock(state_->mutex);
        if (!state_->items.empty()) {
            out.emplace(std::move(state_->items.front()));
            state_->items.pop_front();
            return ReceiveState::Value;
        }
        return state_->senders == 0 ? ReceiveState::Closed : ReceiveState::Empty;
    }

private:
    template <class U>
    friend std::pair<QueueSender<U>, QueueReceiver<U>> make_bounded_queue(std::size_t);
    explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> s) : state_(std::move(s)) {}
    // Values still queued are dropped with the receiver (outside the lock,
    // as dropping one may drop a sender of another queue).
    void close() {
        if (!state_) return;
        std::deque<T> left;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            left.swap(state_->items);
        }
        state_.reset();
    }
    std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_bounded_queue(std::size_t capacity) {
    auto state = std::make_shared<detail::QueueState<T>>(capacity);
    return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace tovek::assets
