#pragma once
// The checks of a client mod's declaration and of its settings: one value
// against its schema, a schema's own bounds and default, the resolution of
// a whole configuration (every declared setting given or defaulted, nothing
// undeclared), and the declaration's identity, permissions, slots,
// dependencies and entries. Every failure is a text for the caller.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "defs/client_metadata.hpp"

namespace tovek::defs {

// The presentation contract every client mod is written against.
inline constexpr std::string_view kClientPresentationContract = "tovek.game.presentation/73";

// Dictionaries, loadout lists and policies are refused past this length of
// canonical text.
inline constexpr std::uint64_t kClientTextByteBudget = 201'326'592;
inline constexpr std::size_t kMaxLoadoutsPerSetting = 65'535;

using ResolvedConfig = std::map<std::string, ConfigValue>;

// The schema's default as a value.
ConfigValue client_schema_default(const ClientConfigSchema& schema);

// The value normalised (an integer given to a float setting becomes a
// float; a loadouts setting takes an empty list or a JSON array of
// loadouts) and checked: "configuration type or range mismatch", or
// "invalid loadout configuration" for JSON that is not a loadout list.
core::Result<ConfigValue> check_client_config_value(const ClientConfigSchema& schema, const ConfigValue& value);

// The bounds of the schema ("invalid configuration schema bounds"), then its
// default against itself.
core::Status<> check_client_schema(const ClientConfigSchema& schema);

// Every given name declared ("unknown mod configuration key"), then each
// declaration in order given or defaulted and checked ("{name}: {text}").
core::Result<ResolvedConfig> validate_client_config(std::span<const Config> declarations,
                                                    const std::map<std::string, ConfigValue>& given);

// The same check, for a configuration that should be its own resolution,
// without building the resolution: the failure and its text are those of
// validate_client_config; otherwise true when every declared name is given
// and each given value is already in its checked form, so the resolution
// would equal `given`. The declarations' names are distinct (as
// validate_client_metadata requires).
core::Result<bool> client_config_is_resolved(std::span<const Config> declarations,
                                             const std::map<std::string, ConfigValue>& given);

// The declaration's rules in order; the first failure is the text.
core::Status<> validate_client_metadata(const ClientMetadata& metadata);
// The most validate_client_metadata holds while it runs: its sets of the
// permissions, slots, dependencies and setting names, as long as the
// declaration's lists (an outside document's), so a caller checking outside
// metadata reserves this from the loading ledger first.
std::uint64_t client_metadata_check_bytes(const ClientMetadata& metadata);

}  // namespace tovek::defs
