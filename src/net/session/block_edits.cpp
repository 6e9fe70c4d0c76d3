// Block edits: single remove and place edits along the view ray, the
// place edit held back while the target is the player's own cell, and the
// line and stencil plans that a held build input draws and then places one
// edit at a time, each after the previous one's result has been applied.

#include <cmath>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "net/block_placement.hpp"
#include "net/placement_lines.hpp"
#include "net/session/client_session.hpp"
#include "net/session/match_rules.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"
#include "sim/edit_reach.hpp"

namespace tovek::net {

namespace {

// A placement deferred at tick 100 is dropped once the tick reaches 145.
inline constexpr std::uint64_t deferred_placement_ticks = 45;

// A unit vector with y up: yaw 0 and pitch 0 look along +z, a yaw of a quarter turn along +x.
std::array<float, 3> view_direction(float yaw, float pitch) noexcept {
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

// The pitch limit lies just short of straight up or down (about 1.571), so the view direction
// keeps a horizontal part. NaN and infinity are refused.
bool aim_valid(float yaw, float pitch) noexcept {
    return std::isfinite(yaw) && std::isfinite(pitch) && std::fabs(yaw) <= 3.1415927f && std::fabs(pitch) <= 1.54f;
}

// The empty cell in front of the face a known hit entered through.
std::optional<world::Cell3> cell_before_face(const world::RayCast& cast) noexcept {
    if (cast.state != world::RayCast::kKnown) return std::nullopt;
    const auto& face = cast.hit.face;
    if (face[0] == 0 && face[1] == 0 && face[2] == 0) return std::nullopt;
    // A hit on cell (5, 2, 7) with face (0, 1, 0) gives (5, 3, 7).
    world::Cell3 out = cast.hit.cell;
    for (int i = 0; i < 3; ++i) {
        if (__builtin_add_overflow(out[i], static_cast<std::int64_t>(face[i]), &out[i])) return std::nullopt;
    }
    return out;
}

world::RayCast view_ray(const SessionRecord& r, float yaw, float pitch, float reach) {
    return r.world->cast_ray_hit(sim::player_eye(r.body), view_direction(yaw, pitch), reach);
}

// Subtracting as unsigned gives the exact distance even across the whole signed range, and the sum
// saturates instead of wrapping. Cells (1, 2, 3) and (4, 2, 1) are 3 + 0 + 2 = 5 apart.
std::uint64_t manhattan(const world::Cell3& a, const world::Cell3& b) noexcept {
    std::uint64_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        const auto hi = std::max(a[i], b[i]);
        const auto lo = std::min(a[i], b[i]);
        sum = core::saturating_add(sum, static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo));
    }
    return sum;
}

// Where a ray that hits nothing crosses the plane of the anchor's face.
std::optional<world::Cell3> line_end_on_anchor_plane(const SessionRecord& r, const PlacementPlan& plan,
                                                     const std::array<float, 3>& direction, float reach) {
    const auto& n = plan.anchor_normal;
    const double d = double{direction[0]} * n[0] + double{direction[1]} * n[1] + double{direction[2]} * n[2];
    // A ray almost parallel to the plane has no useful crossing, and dividing by so small a d
    // would blow up t.
    if (std::fabs(d) < 0.0001) return std::nullopt;
    const auto eye = sim::player_eye(r.body);
    // The plane runs through the middle of the anchor cell, so the end found lies in the anchor's
    // own layer.
    const auto centre = world::Position::create(plan.anchor, {0.5f, 0.5f, 0.5f});
    if (!centre) return std::nullopt;
    const auto to_centre = centre->difference(eye);
    // The direction has length one, so t is a distance comparable with reach. With the centre 3
    // below the eye, an upward normal and d at -0.6, t is -3 / -0.6 = 5.
    const double t = (to_centre[0] * n[0] + to_centre[1] * n[1] + to_centre[2] * n[2]) / d;
    // The negated test refuses a NaN t along with a plane behind the eye.
    if (!(t >= 0.0) || t > reach) return std::nullopt;
    const auto end = eye.translate({direction[0] * t, direction[1] * t, direction[2] * t});
    if (!end) return std::nullopt;
    return end->cell;
}

// Recomputes the plan's cells and validity for an aim.
void update_placement_cells(const SessionRecord& r, PlacementPlan& plan, float yaw, float pitch, float reach) {
    // Reset first, so that the early returns below leave the plan invalid.
    plan.valid = false;
    plan.cells.clear();
    if (!r.world || !aim_valid(yaw, pitch)) return;
    const world::World& world = *r.world;
    const auto direction = view_direction(yaw, pitch);
    const auto cast = view_ray(r, yaw, pitch, reach);
    const auto target = cell_before_face(cast);
    if (plan.action == defs::WeaponAction::PlaceStencil) {
        if (!target || !world.contains(*target)) return;
        const defs::WeaponDef* w = r.content ? r.content->weapon(plan.tool) : nullptr;
        if (w == nullptr || !w->stencil) return;
        auto cells = stencil_cells(*w->stencil, *target, yaw);
        if (!cells) return;
        plan.cells = std::move(*cells);
    } else {
        const auto end = target ? target : line_end_on_anchor_plane(r, plan, direction, reach);
        if (!end || !world.contains(*end)) return;
        const std::uint64_t limit = line_cell_limit(reach);
        if (manhattan(plan.anchor, *end) >= limit) return;
        auto cells = line_cells(plan.anchor, *end, limit);
        if (!cells) return;
        plan.cells = std::move(*cells);
    }
    // Refusals from here on leave the cells in the plan and just keep it invalid. The blocks in
    // hand must cover the whole plan, not merely its first cell.
    if (r.combat.blocks < plan.cells.size()) return;
    for (std::size_t i = 0; i < plan.cells.size(); ++i) {
        // Cell i is checked together with the cells planned ahead of it, in the order they will be
        // placed.
        const std::span<const world::Cell3> before(plan.cells.data(), i);
        if (!check_block_placement(world, r.body, plan.cells[i], before, reach)) return;
    }
    plan.valid = true;
}

}  // namespace

void ClientSession::clear_placement_preview() {
    RecordedOperation op(*r_, replay_op::ClearPlacementPreview{});
    r_->placement_preview.reset();
}

// Returns false when the edit is refused here and an error when sending fails. It drops the
// placement plan, so a caller that wants to keep one must hold it aside and put it back
// afterwards.
core::Result<bool> ClientSession::send_edit(bool place, const world::Cell3& cell, float yaw, float pitch) {
    auto& r = *r_;
    RecordedOperation op(r, replay_op::EditRequest{static_cast<std::uint8_t>(place ? 1 : 0), cell, yaw, pitch});
    clear_placement_preview();
    if (r.state != SessionPhase::Playing || link_stalled() || r.pending_edit || held_weapon(r) == nullptr ||
        !loadout_allows(r, r.combat.weapon)) {
        return false;
    }
    TOVEK_ASSERT(r.session.has_value(), "playing session");
    const auto reference = action_reference();
    protocol::EditRequest m;
    m.session = *r.session;
    m.epoch = r.transfer;
    m.request = r.next_edit_id;
    m.place = place;
    m.life = r.combat.life;
    m.cell = protocol::CellTriple{cell[0], cell[1], cell[2]};
    m.yaw = yaw;
    m.pitch = pitch;
    m.ack_a = reference[0];
    m.ack_b = reference[1];
    TOVEK_TRY_STATUS(send_gated(std::move(m), r.pending_edit));
    return true;
}

core::Result<bool> ClientSession::send_place_edit(const world::Cell3& cell, float yaw, float pitch) {
    auto& r = *r_;
    const defs::WeaponDef* w = held_weapon(r);
    if (w == nullptr || !own_alive(r) || (r.body.sprinting && w->sprint_blocks_use) || r.tick < r.build_ready_tick ||
        ticks_since_record(r) < r.combat.place_cooldown) {
        return false;
    }
    TOVEK_TRY(const bool sent, send_edit(true, cell, yaw, pitch));
    // Set after a real send, so a refused try costs no waiting. With interval 10, a send at tick
    // 200 allows the next at 210.
    if (sent) r.build_ready_tick = r.tick + w->interval;
    return sent;
}

core::Result<bool> ClientSession::request_block_edit(bool place, float yaw, float pitch) {
    auto& r = *r_;
    RecordedOperation op(r, replay_op::BlockEdit{static_cast<std::uint8_t>(place ? 1 : 0), yaw, pitch});
    clear_placement_preview();
    if (!r.world || !aim_valid(yaw, pitch)) return false;
    const auto cast = view_ray(r, yaw, pitch, reach_of(r));
    if (cast.state != world::RayCast::kKnown) return false;
    const std::optional<world::Cell3> target = place ? cell_before_face(cast) : cast.hit.cell;
    if (!target || !r.world->contains(*target)) return false;
    if (!place) return send_edit(false, *target, yaw, pitch);
    if (r.world->water_blocks_cell(*target)) return false;
    if (!sim::cell_overlaps_body(r.body, *target)) return send_place_edit(*target, yaw, pitch);
    // The player stands in the target: place it once they have jumped out.
    if (*target == r.body.position.cell && !r.deferred_placement && own_alive(r)) {
        // Reached just for the cell that holds the body's position; a placement overlapping the
        // body elsewhere is dropped. A waiting deferral is not replaced, and off_ground starts
        // true for a player already in the air.
        r.deferred_placement = DeferredPlacement{*target, r.tick + deferred_placement_ticks, r.combat.life,
                                                 r.combat.weapon, !r.body.grounded};
    }
    // Also false when the placement was deferred, since nothing has been sent yet.
    return false;
}

bool ClientSession::begin_placement_plan(float yaw, float pitch, defs::WeaponAction action) {
    auto& r = *r_;
    clear_placement_preview();
    const defs::WeaponDef* w = held_weapon(r);
    if (w == nullptr || r.state != SessionPhase::Playing || r.view != view_own || !own_alive(r) || r.pending_edit ||
        r.pending_action || r.expected_action || last_team_request(r.social) || r.body.sprinting ||
        r.combat.blocks == 0 || (w->primary != action && w->secondary != action) ||
        (action == defs::WeaponAction::PlaceStencil && !w->stencil) || !aim_valid(yaw, pitch) || !r.world) {
        return false;
    }
    const float reach = reach_of(r);
    const auto cast = view_ray(r, yaw, pitch, reach);
    const auto anchor = cell_before_face(cast);
    if (!anchor || !r.world->contains(*anchor)) return false;
    PlacementPlan plan;
    plan.action = action;
    plan.tool = r.combat.weapon;
    plan.anchor = *anchor;
    plan.anchor_normal = cast.hit.face;
    plan.reference = r.action_reference;
    plan.transfer = r.transfer;
    plan.spawn_counter = r.combat.life;
    plan.revision = r.world_revision;
    // A plan begins even if its cells are not valid yet, since dragging recomputes them for the
    // new aim.
    update_placement_cells(r, plan, yaw, pitch, reach);
    r.deferred_placement.reset();
    r.placement_preview = std::move(plan);
    return true;
}

void ClientSession::request_place_line(float yaw, float pitch) {
    RecordedOperation op(*r_, replay_op::PlaceLine{yaw, pitch});
    (void)begin_placement_plan(yaw, pitch, defs::WeaponAction::PlaceLine);
}

void ClientSession::request_place_stencil(float yaw, float pitch) {
    RecordedOperation op(*r_, replay_op::PlaceStencil{yaw, pitch});
    (void)begin_placement_plan(yaw, pitch, defs::WeaponAction::PlaceStencil);
}

// While a plan is dragged, its cells follow the aim; on release they are fixed and go out one at a
// time. With three cells, the second waits until the first is applied and shows in the world.
// Returning without keep() ends the plan, so passing obstacles call it and lasting ones do not.
core::Status<> ClientSession::advance_placement_plan(const sim::TickInput& input) {
    auto& r = *r_;
    if (!r.placement_preview) return core::ok_unit;
    PlacementPlan plan = std::move(*r.placement_preview);
    r.placement_preview.reset();
    // The plan goes back only on the paths that keep it.
    const auto keep = [&] { r.placement_preview = std::move(plan); };

    const defs::WeaponDef* w = held_weapon(r);
    if (w == nullptr || r.state != SessionPhase::Playing || r.view != view_own || !own_alive(r)) return core::ok_unit;
    const bool held = (input.primary && w->primary == plan.action) || (input.secondary && w->secondary == plan.action);
    // A press mapped to a different action cancels the plan; a button without an action does not.
    const auto other = [&](bool pressed, defs::WeaponAction mapped) {
        return pressed && mapped != defs::WeaponAction::None && mapped != plan.action;
    };
    if (action_reference() != plan.reference || plan.tool != r.combat.weapon || plan.transfer != r.transfer ||
        plan.spawn_counter != r.combat.life || r.pending_action || r.expected_action || last_team_request(r.social) ||
        r.body.sprinting || other(input.primary, w->primary) || other(input.secondary, w->secondary) ||
        (plan.colour && input.reserved != *plan.colour)) {
        return core::ok_unit;
    }
    const float reach = reach_of(r);
    if (plan.dragging) {
        update_placement_cells(r, plan, input.yaw, input.pitch, reach);
        if (held) {
            keep();
            return core::ok_unit;
        }
        if (!plan.valid || plan.cells.empty()) return core::ok_unit;
        plan.dragging = false;
        // The colour chosen at release holds for the whole plan. The code then goes on to the
        // first cell in the same call.
        if (w->colorize) plan.colour = input.reserved;
    }
    if (plan.awaited_edit && r.last_edit_result && r.last_edit_result->id == *plan.awaited_edit) {
        if (r.last_edit_result->code != protocol::EditOutcome::Applied) return core::ok_unit;
        // The result can arrive ahead of the change it reports: with a result at revision 12 and
        // the world at 11 the plan waits, and at 12 it moves on to the next cell.
        if (r.last_edit_result->revision > r.world_revision) {
            keep();
            return core::ok_unit;
        }
        plan.awaited_edit.reset();
        plan.revision = r.last_edit_result->revision;
        ++plan.next_index;
    }
    if (plan.next_index >= plan.cells.size()) return core::ok_unit;  // complete
    // These conditions can pass with time, so the plan waits. The state, like the world, has to
    // reach the revision of the last edit first.
    if (plan.awaited_edit || r.pending_edit || r.state_revision < plan.revision || r.combat.place_cooldown != 0 ||
        (plan.colour && r.combat.block_color != *plan.colour) || r.tick < r.build_ready_tick) {
        keep();
        return core::ok_unit;
    }
    if (!r.world || r.combat.blocks == 0) return core::ok_unit;
    const world::Cell3 cell = plan.cells[plan.next_index];
    // The aim is worked out anew from where the body is now and sent in place of the player's
    // view. No planned cells are passed, since the earlier ones are in the world by this point.
    const auto aim = check_block_placement(*r.world, r.body, cell, {}, reach);
    if (!aim) return core::ok_unit;
    // Read ahead of the send, because send_edit puts this id into the request and the result is
    // matched against it.
    const std::uint32_t id = r.next_edit_id;
    TOVEK_TRY(const bool sent, send_place_edit(cell, aim->yaw, aim->pitch));
    // A refused send leaves no awaited edit, so the same cell is tried again in a later call.
    if (sent) plan.awaited_edit = id;
    // Has to follow the send, because send_edit clears placement_preview.
    keep();
    return core::ok_unit;
}

core::Status<> ClientSession::process_deferred_placement(float yaw, float pitch) {
    auto& r = *r_;
    if (!r.deferred_placement) return core::ok_unit;
    DeferredPlacement& d = *r.deferred_placement;
    const auto& at = r.body.position.cell;
    // Leaving the cell's column sideways, landing again after the jump, or a new life or tool
    // drops the deferral; a change of height alone does not.
    if (r.state != SessionPhase::Playing || !own_alive(r) || r.combat.life != d.spawn_counter ||
        r.combat.weapon != d.tool || r.tick >= d.deadline || r.body.sprinting || (d.off_ground && r.body.grounded) ||
        at[0] != d.cell[0] || at[2] != d.cell[2]) {
        r.deferred_placement.reset();
        return core::ok_unit;
    }
    if (!r.body.grounded) d.off_ground = true;
    TOVEK_ASSERT(r.world.has_value(), "playing world");
    const auto refusal = sim::edit_reach_check(*r.world, r.body, true, d.cell, yaw, pitch, reach_of(r));
    // Occupied keeps the deferral waiting while the body rises; other refusals drop it.
    if (refusal == sim::EditRefusal::Occupied) return core::ok_unit;
    if (refusal) {
        r.deferred_placement.reset();
        return core::ok_unit;
    }
    // Even without a refusal the edit waits until the player has been seen off the ground.
    if (!d.off_ground) return core::ok_unit;
    const world::Cell3 cell = d.cell;
    TOVEK_TRY_STATUS(send_place_edit(cell, yaw, pitch));
    return core::ok_unit;
}

}  // namespace tovek::net
