#pragma once
// The vertical band and frame row that a chunk's next water mesh is built
// against. A chunk keeps its band while the eye stays in the band's inner
// part, and its frame while the eye stays within 32 rows of it, so water is
// re-meshed only when the eye has really moved.

#include <cstdint>
#include <optional>

#include "core/numeric.hpp"
#include "render/chunk_record.hpp"
#include "world/terrain.hpp"

namespace tovek::render {

struct WaterTargetChoice {
    core::i128 lo = 0;  // the rows the eye needs, lo..hi
    core::i128 hi = 0;
    RowRange band;      // lo..hi widened to whole chunk rows plus one, clipped
    std::int64_t frame_row = 0;
};

// For an eye at row `eye_y` and a draw radius (NaN counts as 0).
WaterTargetChoice choose_water_target(const world::WorldBounds& bounds, std::int64_t eye_y, float draw_radius) noexcept;

// Whether the old band still serves rows lo..hi.
bool keep_water_target(const RowRange& old, core::i128 lo, core::i128 hi, const world::WorldBounds& bounds) noexcept;
// Whether the old frame row is still within 32 rows of the eye.
bool keep_water_frame(std::int64_t old, std::int64_t eye_y) noexcept;

}  // namespace tovek::render
