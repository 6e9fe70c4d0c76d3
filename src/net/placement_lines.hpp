#pragma once
// The target cells of the two multi-block build tools: a straight line of
// face-connected cells between two ends, and a stencil turned with the
// player's yaw around an anchor. Both are pure, so the preview and the batch
// that is finally sent always agree on the same cells in the same order.

#include <cstdint>
#include <optional>
#include <vector>

#include "defs/weapon_view.hpp"
#include "world/position.hpp"

namespace tovek::net {

// The cells from start to end inclusive, each sharing a face with the next;
// nothing when the line would hold more than max_count cells. The set of
// cells does not depend on which end is given first.
std::optional<std::vector<world::Cell3>> line_cells(const world::Cell3& start, const world::Cell3& end,
                                                    std::uint64_t max_count);

// One cell per stencil offset, in the stencil's order; nothing for a stencil
// of no or more than 255 cells, a yaw outside [-pi, pi] or not finite, or a
// cell outside the signed 64-bit range.
std::optional<std::vector<world::Cell3>> stencil_cells(const defs::BuildStencilDef& stencil,
                                                       const world::Cell3& anchor, float yaw);

}  // namespace tovek::net
