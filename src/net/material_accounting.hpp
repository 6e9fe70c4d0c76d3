#pragma once
// Accounting the material payload of an installed world's pages a few at a
// time, inside what is left of each frame's world upkeep time. The pass
// learns what one page costs (quick to rise, slow to fall) and starts a page
// only when the rest of the frame's time is expected to cover it; each page's
// memory is reserved on the loading ledger first.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/os/clock.hpp"
#include "sim/clock.hpp"
#include "world/loading_ledger.hpp"
#include "world/world.hpp"

namespace tovek::net {

// Kept for the installed world; reset whenever a world is installed or the
// session disconnects.
struct MaterialAccountingPass {
    std::optional<world::TerrainCell> cursor;  // the last page accounted
    bool has_estimate = false;
    double estimate = 0.0;   // seconds per page
    double deviation = 0.0;  // seconds
    sim::BudgetCarry carry{};
    void reset() noexcept { *this = MaterialAccountingPass{}; }
};

// The pages accounted in this call. `allowance` bounds the one page's
// reservation on the ledger, released when the call returns; a ledger that
// cannot be measured or has no room ends the pass until the next frame.
std::uint64_t account_world_materials(MaterialAccountingPass& pass, world::World& world,
                                      std::chrono::nanoseconds offered, os::MonotonicTime start,
                                      const os::Clock& clock, world::LoadingLedger& ledger, std::uint64_t allowance);

}  // namespace tovek::net
