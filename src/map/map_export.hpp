#pragma once
// The entry point of a map export: refuses a world that cannot be encoded,
// checks that the memory the chunk ordering will need is there, and hands
// back an encoder that the caller steps between frames and finishes.

#include <optional>

#include "map/map_document.hpp"
#include "map/native_encoder.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::map {

// Fixed size of the geometry encoder beside its per-chunk lists.
inline constexpr std::uint64_t kGeometryEncoderBytes = 2264;

// Takes the world snapshot and the document; on an error both are dropped
// (the snapshot's shared trees are only released). The document's sections
// are charged to `ledger`, the process ledger when null.
MapResult<NativeMapEncoder> export_native_map(world::World world, std::optional<MapDocument> document,
                                              PayloadKind kind,
                                              const world::LoadingLedger::MemorySource& memory,
                                              world::LoadingLedger* ledger = nullptr);

}  // namespace tovek::map
