#pragma once
// What content transfers ask of the process: the clock that times their
// slices and stalls, the loading ledger that charges their bytes, the cache
// worker that reads and writes the object cache, and where their lines go.
// Tests replace each.

#include "assets/cache_worker.hpp"
#include "net/session/log_line.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

struct ContentServices {
    const os::Clock* clock = &os::system_clock();
    world::LoadingLedger* ledger = &world::loading_ledger();
    assets::CacheWorkerSlot* cache_worker = nullptr;  // none: the process's worker
    LineSink* log = nullptr;                          // none: standard error

    assets::CacheWorkerSlot& worker() const {
        return cache_worker != nullptr ? *cache_worker : assets::process_cache_worker();
    }
    LineSink& lines() const { return log != nullptr ? *log : standard_error_sink(); }
};

}  // namespace tovek::net
