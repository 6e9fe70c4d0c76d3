#pragma once
// The checks a coordinator endpoint list must pass before the settings use
// or save it are the coordinator client's own: an address that parses, then
// a valid Ed25519 public key per entry, no address twice, and a serialised
// list of at most 16 KiB.

#include <string>
#include <string_view>

#include "coordinator/endpoints.hpp"

namespace tovek::ui {

using coordinator::check_coordinator_key;
using coordinator::validate_coordinator_endpoints;

// The text without Unicode white space at either end.
std::string trim_white_space(std::string_view text);

}  // namespace tovek::ui
