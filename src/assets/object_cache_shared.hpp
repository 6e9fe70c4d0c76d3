#pragma once
// What copies of one ObjectCache share: the system services, the running
// total and the lock that guards it and serialises writes.

#include <optional>

#include "assets/object_cache.hpp"
#include "world/poisonable_mutex.hpp"

namespace tovek::assets {

struct ObjectCache::Shared {
    explicit Shared(CacheServices s) : services(std::move(s)) {}
    CacheServices services;
    // Serialises writes that share this accounting.
    world::PoisonableMutex mutex;
    std::optional<CacheAccounting> accounting;  // guarded by mutex
};

}  // namespace tovek::assets
