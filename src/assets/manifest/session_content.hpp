#pragma once
// An admitted session manifest with the bytes of its artifacts by content
// hash, shared and immutable, so the receipt, the cache writer and the
// recorder hold the same buffers.

#include <map>

#include "assets/object_cache.hpp"
#include "assets/shared_bytes.hpp"
#include "defs/session_manifest.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::assets {

struct SessionContent {
    defs::SessionManifest manifest;
    world::LoadingReservation manifest_charge;  // the parsed manifest's share of the ledger
    std::map<ContentHash, SharedBytes> objects;
};

}  // namespace tovek::assets
