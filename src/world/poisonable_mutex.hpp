#pragma once
// A mutex that remembers when a holder was aborted by an exception while it
// held the lock: the data it guards may then be half-updated, so later users
// can refuse to trust it.

#include <exception>
#include <mutex>

namespace tovek::world {

class PoisonableMutex {
public:
    class Guard {
    public:
        explicit Guard(PoisonableMutex& m) : m_(m), exceptions_(std::uncaught_exceptions()) { m_.mutex_.lock(); }
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_) m_.poisoned_ = true;
            m_.mutex_.unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        bool poisoned() const noexcept { return m_.poisoned_; }

    private:
        PoisonableMutex& m_;
        int exceptions_;
    };

    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
};

}  // namespace tovek::world
