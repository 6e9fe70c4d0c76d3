#pragma once
// Whether a read session manifest is coherent: what its composition, weather
// and ambience require is exactly what its entries hold, what it publishes
// matches its modules and client mods, one hash always names one size and
// kind, and the manifest with every distinct artifact fits 192 MiB. The
// first failure's message is given (InvalidData); nothing is changed.

#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "defs/session_manifest.hpp"

namespace tovek::assets {

inline constexpr std::uint64_t kSessionContentBudget = 201'326'592;

// The largest accepted byte length of an artifact of this kind.
std::uint64_t artifact_size_limit(defs::ArtifactKind kind) noexcept;

core::Status<> validate_composition(const defs::SessionManifest& manifest);
// The same check for a caller that has already written the manifest's
// canonical text and knows its length.
core::Status<> validate_composition(const defs::SessionManifest& manifest, std::uint64_t canonical_length);

}  // namespace tovek::assets
