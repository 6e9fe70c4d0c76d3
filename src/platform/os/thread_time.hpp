#pragma once
// CPU time consumed by a thread (user plus system), for charging work to the
// thread that did it.

#include <pthread.h>

#include <chrono>

#include "core/result.hpp"

namespace tovek::os {

core::Result<std::chrono::nanoseconds> thread_cpu_time(pthread_t thread);
core::Result<std::chrono::nanoseconds> current_thread_cpu_time();

}  // namespace tovek::os
