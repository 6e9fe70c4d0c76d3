/*
 * Turns changed blocks into short visual effects and works through a queue of such changes within
 * a time budget. `voxel_effect_of` compares a block's old and new value to choose the kind, colour
 * and starting point, and `voxel_effect_line` writes an effect as one line of text.
 * `run_voxel_effects` passes queued changes to a handler and feeds each measured time back into
 * the cost estimate that limits the next one.
 */
#include "client/presentation/voxel_effect_emission.hpp"

#include <cmath>

#include "client/instant.hpp"
#include "core/printed_form.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

namespace {

// Value 0 is air; every block carries the solid bit.
bool block_present(std::uint32_t value) noexcept { return value != 0; }

// Bits 26 to 31: how far a block is worn down.
std::uint32_t damage_of(std::uint32_t value) noexcept { return (value >> 26) & 0x3Fu; }

// Reads one byte per channel from the lowest up: 0x0080FF gives 1.0, about 0.502 and 0.0.
std::array<float, 3> colour_of(std::uint32_t value) noexcept {
    return {static_cast<float>(value & 0xFFu) / 255.0f, static_cast<float>((value >> 8) & 0xFFu) / 255.0f,
            static_cast<float>((value >> 16) & 0xFFu) / 255.0f};
}

}  // namespace

std::string_view voxel_effect_kind_name(VoxelEffectKind kind) noexcept {
    switch (kind) {
        case VoxelEffectKind::Remove: return "remove";
        case VoxelEffectKind::Collapse: return "collapse";
        case VoxelEffectKind::Damage: return "damage";
        case VoxelEffectKind::Place: return "place";
    }
    // Reached only by a value outside the enumerators, which is then named like a removal.
    return "remove";
}

// Answers nothing for changes without an effect: air that stays air, and a block that stays
// without its damage rising, such as one that only changes colour.
std::optional<VoxelEffect> voxel_effect_of(const net::ChangeRecord& change, const world::Position& eye) {
    const bool was = block_present(change.previous_value);
    const bool is = block_present(change.value);
    VoxelEffect effect;
    bool towards_eye = false;
    if (was && !is) {
        effect.kind = change.collapsed ? VoxelEffectKind::Collapse : VoxelEffectKind::Remove;
        // The new value is air and has no colour of its own, so the vanished block's is used.
        effect.colour = colour_of(change.previous_value);
    } else if (was && is && damage_of(change.value) > damage_of(change.previous_value)) {
        effect.kind = VoxelEffectKind::Damage;
        effect.colour = colour_of(change.previous_value);
        towards_eye = true;
    } else if (!was && is) {
        effect.kind = VoxelEffectKind::Place;
        effect.colour = colour_of(change.value);
        towards_eye = true;
    } else {
        return std::nullopt;
    }
    // The middle of the cell; removals and collapses start from here.
    effect.point = world::Position{change.cell, {0.5f, 0.5f, 0.5f}};
    if (towards_eye) {
        // Along the one axis on which the eye lies farthest from the centre
        // (the first of equals), so the burst starts on the face in view.
        const world::Vec3d to_eye = eye.difference(effect.point);
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (std::fabs(to_eye[a]) > std::fabs(to_eye[axis])) axis = a;
        }
        world::Vec3d step{};
        // The face lies 0.5 from the centre, so 0.65 puts the burst 0.15 outside the block. An eye
        // exactly at the centre gives no direction and no shift.
        step[axis] = to_eye[axis] > 0.0 ? 0.65 : (to_eye[axis] < 0.0 ? -0.65 : 0.0);
        // When the shifted point cannot be represented, the effect stays at the centre instead of
        // being lost.
        if (const auto moved = effect.point.translate(step)) effect.point = *moved;
    }
    return effect;
}

std::string voxel_effect_line(VoxelEffectKind kind, const world::Cell3& cell, const std::array<float, 3>& colour,
                              std::uint64_t emitted, std::uint64_t dropped) {
    std::string out = "voxel_effect kind=";
    out += voxel_effect_kind_name(kind);
    out += " cell=";
    core::append_printed_list(out, cell, [](std::string& o, std::int64_t v) { o += std::to_string(v); });
    out += " color=";
    core::append_printed_list(out, colour, [](std::string& o, float v) { core::append_printed(o, v); });
    out += " emitted=" + std::to_string(emitted) + " dropped=" + std::to_string(dropped);
    return out;
}

// Takes changes from the front of the queue and returns how many it took. `n` is settled before
// the loop from the carry, the estimated cost, the budget and the queue's length; the clock can
// then end the run earlier, leaving the rest queued.
std::uint64_t run_voxel_effects(std::deque<net::ChangeRecord>& queue, VoxelEffectRation& ration,
                                sim::Duration budget, const os::Clock& clock, VoxelEffectHandler& handler) {
    const sim::Duration unit = sim::seconds_to_duration_min1(ration.cost);
    const std::uint64_t n = sim::units_within_budget(ration.carry, unit, budget, queue.size());
    const Instant start = clock.now_monotonic();
    std::uint64_t taken = 0;
    while (taken < n && !queue.empty()) {
        const sim::Duration spent = span_between(start, clock.now_monotonic());
        // Stops when the next change is expected to overrun: with a budget of 2 ms, 1.5 ms spent
        // and an estimate of 0.6 ms, it stays queued. The first change skips this test, so one
        // whose estimate exceeds the whole budget cannot block the queue here. The estimate is
        // read again each time because it moves with every change handled.
        if (taken > 0 && sim::saturating_add(spent, sim::seconds_to_duration_min1(ration.cost)) > budget) break;
        // Copied, because the pop destroys the queue's own element before the handler runs.
        const net::ChangeRecord change = queue.front();
        queue.pop_front();
        ++taken;
        const Instant t0 = clock.now_monotonic();
        handler.handle(change, spent);
        // Times the handler alone, without the queue work around it.
        ration.cost.observe(span_between(t0, clock.now_monotonic()).as_seconds());
    }
    return taken;
}

}  // namespace tovek::client
