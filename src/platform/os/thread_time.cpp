/*
 * Reads a thread's consumed CPU time by looking up that thread's own clock and then sampling it;
 * the current-thread form passes its own handle through the same path.
 */
#include "platform/os/thread_time.hpp"

#include <time.h>

#include <cerrno>

#include "platform/os/os_error.hpp"

namespace tovek::os {

core::Result<std::chrono::nanoseconds> thread_cpu_time(pthread_t thread) {
    clockid_t clock;
    // pthread_getcpuclockid returns its error rather than setting errno.
    if (const int err = ::pthread_getcpuclockid(thread, &clock); err != 0)
        return core::fail(os_error(err, "cannot find the thread's CPU clock"));
    struct timespec ts;
    // Unlike the lookup above, clock_gettime reports its failure through errno.
    if (::clock_gettime(clock, &ts) != 0) return core::fail(os_error(errno, "cannot read the thread's CPU time"));
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

core::Result<std::chrono::nanoseconds> current_thread_cpu_time() { return thread_cpu_time(::pthread_self()); }

}  // namespace tovek::os
