#pragma once
// Admission of the session manifest a game server names: bounded before it
// is read (192 MiB, 48 open brackets), read, checked for coherence, and
// taken only when it is exactly the canonical text of what was read. The
// parsed form is charged to the loading ledger as it is built.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "defs/session_manifest.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::assets {

inline constexpr std::uint64_t kManifestByteBudget = 201'326'592;
inline constexpr std::string_view kNoncanonicalManifest = "noncanonical session manifest";

// An admitted manifest with the ledger charge of its parsed form.
struct AdmittedManifest {
    defs::SessionManifest manifest;
    world::LoadingReservation charge;
};

// The bounded read: budgets, then the reader; its text carries " at line
// {} column {}" when the reader knows the position.
core::Result<AdmittedManifest, std::string> admit_json_document(std::span<const std::uint8_t> document,
                                                                std::uint64_t byte_budget,
                                                                world::LoadingLedger& ledger = world::loading_ledger());

// The bounded read, the composition check and the canonical comparison;
// failures are InvalidData errors with the message of the step that failed.
core::Result<AdmittedManifest> parse_session_manifest(std::span<const std::uint8_t> document,
                                                      world::LoadingLedger& ledger = world::loading_ledger());

}  // namespace tovek::assets
