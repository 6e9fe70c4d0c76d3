#pragma once
// Particles for changed blocks: every terrain change the session applied
// while playing waits in its change history until a tick takes it. A change
// shows as a break (the block went: removed or collapsed, as the server
// said), as damage (its damage grew) or as a placement (a block appeared),
// in the block's colour. Damage and placement show on the face the viewer
// sees, so their burst starts 0.65 cells from the centre towards the eye.
// The ticks hand out the changes by a learned cost per change, so a burst
// of edits is spread over several ticks instead of stalling one.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/events.hpp"
#include "platform/os/clock.hpp"
#include "sim/clock.hpp"
#include "world/position.hpp"

namespace tovek::net {
struct ChangeRecord;
}  // namespace tovek::net

namespace tovek::client {

enum class VoxelEffectKind : std::uint8_t { Remove, Collapse, Damage, Place };
// "remove", "collapse", "damage", "place".
std::string_view voxel_effect_kind_name(VoxelEffectKind kind) noexcept;

struct VoxelEffect {
    VoxelEffectKind kind = VoxelEffectKind::Remove;
    std::array<float, 3> colour{};  // red, green, blue in [0, 1]
    world::Position point{};        // where the bursts start, before their own offsets
    friend bool operator==(const VoxelEffect&, const VoxelEffect&) = default;
};

// What one applied change shows to a viewer at `eye`; none when it neither
// took a block away, nor damaged one further, nor put one down.
std::optional<VoxelEffect> voxel_effect_of(const net::ChangeRecord& change, const world::Position& eye);

// The bursts of one kind with the model each was prepared with (the two
// lists are index-aligned; a burst without a model is skipped).
struct VoxelEffectTemplate {
    const std::vector<defs::Burst>* bursts = nullptr;
    const std::vector<std::uint64_t>* models = nullptr;
};

// "voxel_effect kind=… cell=[x, y, z] color=[r, g, b] emitted=… dropped=…"
std::string voxel_effect_line(VoxelEffectKind kind, const world::Cell3& cell, const std::array<float, 3>& colour,
                              std::uint64_t emitted, std::uint64_t dropped);

// The pacing kept across ticks: offered time too short for one change, and
// the learned cost of handling one.
struct VoxelEffectRation {
    sim::BudgetCarry carry;
    sim::CostEstimate cost;
};

// Handles one change taken off the queue; `spent` is the time the tick's
// changes took so far, so the handler can stop emitting once the budget
// is used up.
class VoxelEffectHandler {
public:
    virtual ~VoxelEffectHandler() = default;
    virtual void handle(const net::ChangeRecord& change, sim::Duration spent) = 0;
};

// One tick's share of the queue within `budget`: as many changes as the
// learned cost allows (one while nothing is learned; a budget too short for
// one is saved up across ticks), taken from the front; from the second on,
// the tick stops when the time spent plus one more change would pass the
// budget. Each change's handling time teaches the cost. Returns how many
// changes were taken.
std::uint64_t run_voxel_effects(std::deque<net::ChangeRecord>& queue, VoxelEffectRation& ration,
                                sim::Duration budget, const os::Clock& clock, VoxelEffectHandler& handler);

}  // namespace tovek::client
