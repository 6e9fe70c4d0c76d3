#include "map/loading_allowance.hpp"

#include <algorithm>

#include "core/numeric.hpp"
#include "map/map_error.hpp"

namespace tovek::map {

std::uint64_t map_loading_budget(const os::MemoryStatus& s) noexcept {
    return os::available_memory(s) / 2;
}

MapError map_loading_error_message(const core::Error& e) noexcept {
    switch (e.kind()) {
        case core::ErrorKind::OutOfMemory: return {"not enough memory for map loading"};
        case core::ErrorKind::WouldBlock: return {"map loading memory is busy"};
        default: return {"cannot determine map loading allowance"};
    }
}

MapResult<MapLoadingAllowance> admit_map_loading(world::LoadingLedger& ledger, std::uint64_t budget) {
    auto refreshed = ledger.refresh();
    if (!refreshed) return core::fail(map_loading_error_message(refreshed.error()));
    return MapLoadingAllowance(ledger, budget);
}

MapStatus MapLoadingAllowance::raise_reservation() {
    const auto total = core::checked_add(used_, scratch_);
    if (!total || *total > limit_) return map_fail(kMapNotEnoughMemory);
    auto grown = reservation_.grow_to(*total);
    if (!grown) return core::fail(map_loading_error_message(grown.error()));
    return core::ok_unit;
}

MapStatus MapLoadingAllowance::grow(std::uint64_t n) {
    const auto used = core::checked_add(used_, n);
    if (!used) return map_fail(kMapNotEnoughMemory);
    used_ = *used;
    return raise_reservation();
}

MapStatus MapLoadingAllowance::reserve_scratch(std::uint64_t n) {
    scratch_ = std::max(scratch_, n);
    return raise_reservation();
}

bool MapLoadingAllowance::give_back(std::uint64_t n) noexcept {
    if (n > used_) return false;
    used_ -= n;
    return true;
}

std::uint64_t MapLoadingAllowance::free_bytes() const noexcept {
    return core::saturating_sub(core::saturating_sub(limit_, used_), scratch_);
}

}  // namespace tovek::map
