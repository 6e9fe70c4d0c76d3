#pragma once
// Which objects the client steps in one tick. A server decides how many
// objects a state lists; stepping each of tens of thousands would take a
// tick far longer than a frame, so past a budget of steps only the objects
// nearest the viewed eye move and the rest stand until the next state.

#include <cstdint>
#include <span>
#include <vector>

#include "world/position.hpp"

namespace tovek::net {

// The steps one tick may take across all collections. The costliest step
// measured, a piece of debris among dozens of tornadoes in reach, takes
// about 16 µs of CPU, so the stepping stays near 17 ms and leaves most of a
// 50 ms tick to the rest of it; a match of hundreds of objects, each owing
// a step or two of catch-up, still steps whole.
inline constexpr std::uint32_t kMostStepsPerTick = 1024;

// An object a tick may step: where it is and the most steps it may take.
struct StepCandidate {
    world::Position position;
    std::uint32_t steps = 1;
};

// Which objects of a collection, in its step order, step this tick.
class StepChoice {
public:
    // Every object steps.
    StepChoice() = default;
    explicit StepChoice(std::span<const std::uint8_t> chosen) noexcept : chosen_(chosen) {}

    bool steps(std::size_t index) const noexcept { return chosen_.empty() || chosen_[index] != 0; }

private:
    std::span<const std::uint8_t> chosen_;
};

// One mark per candidate (listed in step order): empty when all their steps
// fit `budget`; else the nearest to `eye` (ties to the earlier in the list),
// taken in that order while their steps fit, are marked 1.
std::vector<std::uint8_t> choose_stepped(std::span<const StepCandidate> candidates, const world::Position& eye,
                                         std::uint32_t budget = kMostStepsPerTick);

}  // namespace tovek::net
