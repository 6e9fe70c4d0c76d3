#pragma once
// What a session takes from its surroundings: the clock, the memory query,
// the random source and the line sink. The application passes the real
// ones; tests pass a manual clock, a scripted memory query and a capturing
// sink. Every referent must outlive the sessions that use it.

#include <functional>

#include "assets/cache_worker.hpp"
#include "core/result.hpp"
#include "net/content/content_services.hpp"
#include "net/session/log_line.hpp"
#include "net/session/manifest_content_load.hpp"
#include "net/session/session_seams.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/memory.hpp"

namespace tovek::net {

using MemoryQuery = std::function<core::Result<os::MemoryStatus>()>;

struct SessionEnvironment {
    const os::Clock* clock = &os::system_clock();
    MemoryQuery memory = [] { return os::memory_status(); };
    crypto::RandomSource* random = &crypto::system_random();
    LineSink* lines = &standard_error_sink();
    // Starts a content resolution; without one a session that must install
    // content cannot be admitted.
    ContentResolver resolver = start_manifest_content;
    // The cache worker that serves cache reads and writes; the process's one
    // when null.
    assets::CacheWorkerSlot* cache_worker = nullptr;
};

// What the session's content transfers use of its surroundings.
inline ContentServices content_services(const SessionEnvironment& env) {
    ContentServices s;
    s.clock = env.clock;
    s.cache_worker = env.cache_worker;
    s.log = env.lines;
    return s;
}

}  // namespace tovek::net
