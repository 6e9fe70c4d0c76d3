#pragma once
// A lock-free channel of capacity one between exactly one sender and one
// receiver. The message is copied into the slot whole; neither end ever
// waits. Sending tells a full channel from a vanished receiver, receiving an
// empty channel from a vanished sender.

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovek::audio {

enum class SendResult { Sent, Full, Gone };

template <class T>
class SlotChannel {
    static_assert(std::is_trivially_copyable_v<T>);

    struct Shared {
        std::atomic<bool> full{false};
        std::atomic<bool> sender_alive{true};
        std::atomic<bool> receiver_alive{true};
        T slot{};
    };

public:
    class Sender {
    public:
        Sender() = default;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        Sender(Sender&& other) noexcept = default;
        Sender& operator=(Sender&& other) noexcept {
            if (this != &other) {
                close();
                shared_ = std::move(other.shared_);
            }
            return *this;
        }
        ~Sender() { close(); }

        SendResult try_send(const T& value) noexcept {
            if (!shared_ || !shared_->receiver_alive.load(std::memory_order_acquire)) return SendResult::Gone;
            if (shared_->full.load(std::memory_order_acquire)) return SendResult::Full;
            shared_->slot = value;
            shared_->full.store(true, std::memory_order_release);
            return SendResult::Sent;
        }

    private:
        void close() noexcept {
            if (shared_) shared_->sender_alive.store(false, std::memory_order_release);
            shared_.reset();
        }
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
    public:
        Receiver() = default;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        Receiver(Receiver&& other) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            if (this != &other) {
                close();
                shared_ = std::move(other.shared_);
            }
            return *this;
        }
        ~Receiver() { close(); }

        // Copies the waiting message into out; false when there is none.
        bool try_recv(T& out) noexcept {
            if (!shared_ || !shared_->full.load(std::memory_order_acquire)) return false;
            out = shared_->slot;
            shared_->full.store(false, std::memory_order_release);
            return true;
        }
        // The sender is gone and nothing waits in the slot.
        bool disconnected() const noexcept {
            return !shared_ || (!shared_->sender_alive.load(std::memory_order_acquire) &&
                                !shared_->full.load(std::memory_order_acquire));
        }

    private:
        void close() noexcept {
            if (shared_) shared_->receiver_alive.store(false, std::memory_order_release);
            shared_.reset();
        }
        std::shared_ptr<Shared> shared_;
    };

    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace tovek::audio
