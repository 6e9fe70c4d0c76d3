#pragma once
// The two clocks a callback is charged by: the calling thread's CPU time and
// the wall clock, behind one interface so that budgets can be tested
// exactly.

#include <cstdint>

#include "core/result.hpp"

namespace tovek::modhost {

class CallClocks {
public:
    virtual ~CallClocks() = default;
    // CPU time of the calling thread (kernel plus user), in nanoseconds.
    virtual core::Result<std::uint64_t> thread_cpu_ns() = 0;
    // A monotonic wall clock, in nanoseconds.
    virtual std::uint64_t wall_ns() = 0;
};

// The thread's CPU clock and the steady clock.
CallClocks& system_call_clocks() noexcept;

}  // namespace tovek::modhost
