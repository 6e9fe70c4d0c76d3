#pragma once
// Worlds and abandoned map decoders are released a step at a time, on later
// frames, under a per-frame budget: a world that leaves the session becomes
// a job of this queue, which the next session inherits. Hand-offs never
// allocate: room is admitted before a map load starts, and each installed
// world brings its own retirement workspace (the scratch).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"
#include "world/world.hpp"
#include "world/world_retirement.hpp"

namespace tovek::net {

// A boxed release state (an abandoned map decoder or region loader).
class ReleaseJob {
public:
    virtual ~ReleaseJob() = default;
    // One unit of release; true once everything is released.
    virtual bool step() = 0;
};

using DisposalJob = std::variant<world::WorldRetirement, std::unique_ptr<ReleaseJob>>;

// Smoothed cost of one step: rises with weight 1/2, falls with weight 1/8,
// and carries a smoothed absolute deviation (weight 1/4) as a margin.
struct StepCostEstimate {
    bool present = false;
    double last = 0.0;       // seconds
    double deviation = 0.0;  // seconds

    void update(double cost) noexcept;
    // cost + deviation as a duration of at least 1 ns; 0 without an estimate.
    std::chrono::nanoseconds margin() const noexcept;
};

class DisposalQueue {
public:
    // Room for two more jobs than the ring holds, proven against the loading
    // ledger with the owner's allowance. OutOfMemory "world disposal
    // workspace unavailable", or the ledger's own error.
    core::Status<> admit_workspace(std::uint64_t owner_allowance, world::LoadingLedger& ledger = world::loading_ledger());

    // Starts retiring the world in the scratch and appends the job.
    void retire_world(world::World world, world::WorldRetirement scratch);
    // Installs a new world's scratch; a previous world goes to the ring with
    // the old scratch.
    void replace_scratch(std::optional<world::World> previous, world::WorldRetirement scratch);
    void append(std::unique_ptr<ReleaseJob> job);

    // Spends about `budget` on the jobs, one step at a time, measured with
    // the clock; leftovers below one step's estimate are banked.
    void run_for(std::chrono::nanoseconds budget, const os::Clock& clock);

    bool has_scratch() const noexcept { return scratch_.has_value(); }
    std::optional<world::WorldRetirement> take_scratch() noexcept;
    std::size_t job_count() const noexcept { return count_; }
    std::size_t capacity() const noexcept { return ring_.size(); }
    std::chrono::nanoseconds credit() const noexcept { return credit_; }
    const StepCostEstimate& estimate() const noexcept { return estimate_; }
    // Nothing queued and no scratch: what a new session's queue is.
    bool untouched() const noexcept { return count_ == 0 && !scratch_; }

    // Moves jobs, ring, estimate and credit out, leaving an empty queue that
    // keeps the other's empty storage.
    void take_over(DisposalQueue& previous) noexcept;

private:
    void push(DisposalJob job);

    StepCostEstimate estimate_;
    std::optional<world::WorldRetirement> scratch_;
    std::vector<std::optional<DisposalJob>> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::chrono::nanoseconds credit_{0};
};

}  // namespace tovek::net
