/*
 * The returned pointers show a vector but own a holder of vector and reservation, through
 * shared_ptr's aliasing constructor.
 */
#include "assets/charged_bytes.hpp"

#include <memory>
#include <utility>

namespace tovek::assets {
namespace {

struct OwnedCharge {
    std::vector<std::uint8_t> bytes;
    world::LoadingReservation reservation;
};

struct AttachedCharge {
    SharedBytes bytes;
    world::LoadingReservation reservation;
};

}  // namespace

SharedBytes share_charged(std::vector<std::uint8_t> bytes, world::LoadingReservation reservation) {
    auto holder = std::make_shared<const OwnedCharge>(OwnedCharge{std::move(bytes), std::move(reservation)});
    return SharedBytes(holder, &holder->bytes);
}

SharedBytes attach_charge(SharedBytes bytes, world::LoadingReservation reservation) {
    // Null stays null, and the reservation ends with this call.
    if (!bytes) return bytes;
    // Taken before the move empties `bytes`; the holder keeps the vector alive.
    const std::vector<std::uint8_t>* target = bytes.get();
    auto holder = std::make_shared<const AttachedCharge>(AttachedCharge{std::move(bytes), std::move(reservation)});
    return SharedBytes(holder, target);
}

}  // namespace tovek::assets
