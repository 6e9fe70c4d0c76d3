#pragma once
// The check of a map document's contract data and requirement names: their
// names, their shape and their size. Whether the data fits each contract's
// schema is decided elsewhere.

#include <map>
#include <span>
#include <string>

#include "core/result.hpp"
#include "platform/json/value.hpp"

namespace tovek::defs {

inline constexpr std::size_t kMapContractByteBudget = 201326592;

using MapContractData = std::map<std::string, json::JsonValue>;

core::Status<> validate_map_contracts(const MapContractData& contracts, std::span<const std::string> requirements);

}  // namespace tovek::defs
