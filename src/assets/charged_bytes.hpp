#pragma once
// Shared bytes that carry their loading-ledger charge: the reservation lives
// inside the shared buffer, so it ends only when the last holder (the object
// map, the cache writer, the replay recorder) lets the bytes go.

#include <cstdint>
#include <vector>

#include "assets/shared_bytes.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::assets {

// Moves the bytes into a shared buffer without copying.
SharedBytes share_charged(std::vector<std::uint8_t> bytes, world::LoadingReservation reservation);
// Ties a reservation to bytes that are already shared.
SharedBytes attach_charge(SharedBytes bytes, world::LoadingReservation reservation);

}  // namespace tovek::assets
