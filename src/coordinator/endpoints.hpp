#pragma once
// The coordinators setting: the checks an endpoint list passes before the
// settings keep it or a connection is built on one of its entries.

#include <cstddef>
#include <span>

#include "coordinator/message.hpp"
#include "core/result.hpp"

namespace tovek::coordinator {

inline constexpr std::size_t kMaxCoordinatorSettingBytes = 16384;

// The address first (the address parser's error), then the key: InvalidData
// "coordinator requires a valid Ed25519 public key".
core::Status<> check_coordinator_key(const Endpoint& endpoint);

// The compact list is at most 16 KiB ("coordinator settings exceed 16 KiB"),
// every entry passes check_coordinator_key, and no two entries normalise to
// one address ("duplicate coordinator address"). An empty list is valid.
core::Status<> validate_coordinator_endpoints(std::span<const Endpoint> endpoints);

// The address with the coordinator default port, in its canonical text.
core::Result<std::string> normalised_coordinator_address(const Endpoint& endpoint);

}  // namespace tovek::coordinator
