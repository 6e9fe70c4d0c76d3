#pragma once
// Whether a read session manifest is coherent: what its composition, weather
// and ambience require is exactly what its entries hold, what it publishes
// matches its modules and client mods, one hash always names one size and
// kind, and the manifest with every distinct artifact fits 192 MiB. The
// first failure's message is given (InvalidData); nothing is changed.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "defs/session_manifest.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::assets {

inline constexpr std::uint64_t kSessionContentBudget = 201'326'592;

// The largest accepted byte length of an artifact of this kind.
std::uint64_t artifact_size_limit(defs::ArtifactKind kind) noexcept;

core::Status<> validate_composition(const defs::SessionManifest& manifest);
// The most the check holds beside the manifest while it runs: the clients'
// ordering and metadata tables, the public composition's table of
// definitions, its index of the modules, its table of required keys and its
// table of sizes by hash, each as long as a list of the manifest. A manifest is outside data,
// so each caller reserves this from the loading ledger before the check.
std::uint64_t composition_check_bytes(const defs::SessionManifest& manifest);
// The check with those tables reserved from `ledger` while it runs, and the
// public composition's role table charged to it as it grows past them: a
// refused reservation refuses the manifest with the ledger's own message.
// The room is measured before, and again after the release (a released
// reservation keeps its room taken until the ledger's next measurement).
core::Status<> validate_composition(const defs::SessionManifest& manifest, world::LoadingLedger& ledger,
                                    std::optional<std::uint64_t> canonical_length = std::nullopt);
// The same check for a caller that has already written the manifest's
// canonical text and knows its length.
core::Status<> validate_composition(const defs::SessionManifest& manifest, std::uint64_t canonical_length);

}  // namespace tovek::assets
