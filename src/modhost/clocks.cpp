/*
 * Reads the calling thread's CPU time and the steady clock in nanoseconds, and serves both through
 * one object shared by the whole process.
 */
#include "modhost/clocks.hpp"

#include <chrono>

#include "platform/os/thread_time.hpp"

namespace tovek::modhost {
namespace {

class SystemCallClocks final : public CallClocks {
public:
    core::Result<std::uint64_t> thread_cpu_ns() override {
        auto t = os::current_thread_cpu_time();
        if (!t.ok()) return core::fail(std::move(t).error());
        // The thread's times have a resolution of 100 ns.
        return static_cast<std::uint64_t>(t->count()) / 100 * 100;
    }
    std::uint64_t wall_ns() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

}  // namespace

CallClocks& system_call_clocks() noexcept {
    // Built once, on the first call, even when several threads arrive together; it has no fields,
    // so callers share no changing state.
    static SystemCallClocks clocks;
    return clocks;
}

}  // namespace tovek::modhost
