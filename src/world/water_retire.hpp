#pragma once
// Freeing a water tree a node per step. A tree can hold millions of regions;
// freeing it in one call would stall the frame and recurse as deep as the
// tree. The pending list is reserved up front (a tree of L levels never has
// more than 63 L + 1 nodes pending), so a step never allocates. Nodes still
// shared with a snapshot or another tree only lose one reference.

#include <cstdint>
#include <optional>
#include <vector>

#include "world/memory_return.hpp"
#include "world/water_columns.hpp"
#include "world/water_load.hpp"

namespace tovek::world {

class WaterRetirement {
public:
    // Bytes a pending list for trees of `levels` levels takes: 16 per entry.
    static std::uint64_t stack_bytes(std::uint32_t levels) noexcept;
    // An idle retirement with room for `capacity` pending nodes; none when
    // the list cannot be allocated.
    static std::optional<WaterRetirement> with_capacity(std::size_t capacity);

    WaterRetirement(WaterRetirement&&) noexcept = default;
    WaterRetirement& operator=(WaterRetirement&&) noexcept = default;

    // Idle, and the list holds more than 63 entries per level of the tree.
    bool accepts(const WaterColumns& columns) const noexcept;
    // Takes the tree; stops the process unless accepts() holds.
    void start(WaterColumns columns);
    // Frees or releases one node (the last reference to a page whose
    // region list is larger than kMemoryReturnChunk takes a step per chunk
    // of it); false when nothing was pending.
    bool step() noexcept;

    bool idle() const noexcept { return pending_.empty(); }
    std::size_t pending() const noexcept { return pending_.size(); }
    std::size_t capacity() const noexcept { return pending_.capacity(); }

private:
    WaterRetirement() = default;
    std::vector<WaterNode> pending_;
    // Bytes of the region list of the page at the top of `pending_` given
    // back so far; a page with a list larger than a step may give back is
    // freed over several steps.
    std::size_t returned_ = 0;
};

// One unit of disposing of a water load job with the workspace of a world
// retirement: the job is marked not installable; while the world retirement
// has work of its own, `step_world` runs one step of it and returns true;
// then the job's indexes are freed an entry per call, then its input (a
// large one a chunk per call, memory_return.hpp), then
// WaterLoad::retire_step with the world retirement's water retirement.
// `step_world` is any callable returning bool; it does no more than one step.
template <class StepWorld>
WaterLoad::RetireStep water_load_step(WaterLoad& job, WaterRetirement& water, StepWorld&& step_world) {
    job.mark_not_installable();
    if (step_world()) return {false, false};
    return job.dispose_step(water);
}

}  // namespace tovek::world
