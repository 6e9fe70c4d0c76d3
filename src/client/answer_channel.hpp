#pragma once
// A channel for the one answer of a background worker: the worker sends at
// most once; the main thread looks without ever waiting and can tell "not
// yet" from "the worker ended without answering".

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tovek::client {

template <class T>
class AnswerChannel {
    struct Shared {
        std::mutex mutex;
        std::optional<T> value;
        bool sender_gone = false;
        bool receiver_gone = false;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&&) = delete;
        ~Sender() {
            if (!s_) return;
            std::lock_guard lock(s_->mutex);
            s_->sender_gone = true;
        }
        // False when the receiver is gone (the answer is dropped).
        bool send(T value) {
            std::lock_guard lock(s_->mutex);
            if (s_->receiver_gone || s_->value) return false;
            s_->value = std::move(value);
            return true;
        }

    private:
        std::shared_ptr<Shared> s_;
    };

    enum class State { Empty, Ready, Closed };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            release();
            s_ = std::move(other.s_);
            return *this;
        }
        ~Receiver() { release(); }
        // Ready takes the answer out; Closed: the worker ended without one.
        State try_receive(std::optional<T>& out) {
            std::lock_guard lock(s_->mutex);
            if (s_->value) {
                out = std::move(s_->value);
                s_->value.reset();
                return State::Ready;
            }
            return s_->sender_gone ? State::Closed : State::Empty;
        }

    private:
        void release() {
            if (!s_) return;
            std::lock_guard lock(s_->mutex);
            s_->receiver_gone = true;
        }
        std::shared_ptr<Shared> s_;
    };

    static std::pair<Sender, Receiver> make() {
        auto s = std::make_shared<Shared>();
        return {Sender(s), Receiver(s)};
    }
};

}  // namespace tovek::client
