#pragma once
// Page revisions come from one process-wide counter that starts at 1 and never
// repeats, so any thread that creates or changes a page gets a distinct,
// increasing number.

#include <cstdint>

namespace tovek::world {

std::uint64_t next_terrain_revision() noexcept;

}  // namespace tovek::world
