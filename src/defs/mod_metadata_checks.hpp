#pragma once
// Admission of a server mod's metadata: the "tovek.mod/4" section of its
// package read under the document budgets, checked for coherence, and
// required to be exactly its own canonical text; the ABI the client
// accepts on top.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "defs/mod_metadata.hpp"
#include "platform/json/charge.hpp"

namespace tovek::defs {

inline constexpr std::uint32_t kModMetadataVersion = 4;
inline constexpr std::uint32_t kServerModAbi = 27;

// The coherence rules in their fixed order; the first failure's text.
core::Status<> validate_mod_metadata(const ModMetadata& metadata);

// The section content read within `budget` bytes, validated and compared
// with its canonical text ("noncanonical mod metadata"). The parsed form is
// reserved from `charge` as it is built, when given.
core::Result<ModMetadata> admit_mod_metadata_json(std::span<const std::uint8_t> content, std::uint64_t budget,
                                                  json::BufferCharge* charge = nullptr);

// The section found in the package, then admitted with the package's
// length as the budget.
core::Result<ModMetadata> read_mod_metadata(std::span<const std::uint8_t> package,
                                            json::BufferCharge* charge = nullptr);

// read_mod_metadata, then "unsupported server mod ABI: {id} (ABI {abi})"
// unless the ABI is the one the client accepts.
core::Result<ModMetadata> check_server_mod_abi(std::span<const std::uint8_t> package,
                                               json::BufferCharge* charge = nullptr);

}  // namespace tovek::defs
