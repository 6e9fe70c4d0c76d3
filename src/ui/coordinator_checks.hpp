#pragma once
// The checks a coordinator endpoint list must pass before the settings use
// or save it: a valid Ed25519 public key per entry, an address that parses,
// no address twice, and a serialised list of at most 16 KiB.

#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "settings/endpoint.hpp"

namespace tovek::ui {

inline constexpr std::size_t kMaxCoordinatorBytes = 16 * 1024;

core::Status<> check_coordinator_key(const settings::Endpoint& endpoint);
core::Status<> validate_coordinator_endpoints(std::span<const settings::Endpoint> endpoints);

// The text without Unicode white space at either end.
std::string trim_white_space(std::string_view text);

}  // namespace tovek::ui
