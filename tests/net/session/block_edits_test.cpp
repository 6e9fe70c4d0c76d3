// Block edits and placement plans: the reach of the view ray, the place
// edit held back under the player's own feet, line lengths, and plans that
// end on release or on a refused edit.

#include <gtest/gtest.h>

#include "net/placement_lines.hpp"
#include "net/session/match_fixture.hpp"
#include "net/session/match_rules.hpp"

using namespace tovek;
using namespace tovek::net;
using tovek::test::Match;

namespace {

constexpr std::uint64_t kSolid = 0x03'80'80'80u;

// Feet at (32, 1, 32) on a floor at y = 0.
void stand_on_floor(Match& t) {
    ASSERT_TRUE(t.r.world->set_materials({world::Material{"stone"}}));
    for (std::int64_t x = 28; x < 37; ++x) {
        for (std::int64_t z = 28; z < 37; ++z) ASSERT_TRUE(t.r.world->set_voxel({x, 0, z}, kSolid));
    }
    t.r.body.position = world::Position{{32, 1, 32}, {0.5f, 0.0f, 0.5f}};
    t.r.body.grounded = true;
}

}  // namespace

TEST(BlockEdits, ReachIsCappedAtSixCells) {
    // The rifle's range is 10; a wall 6.5 cells from the eye is out of reach,
    // one at 5.5 is in it.
    for (const auto& [distance, sent] : {std::pair{7, false}, std::pair{6, true}}) {
        Match t;
        stand_on_floor(t);
        for (std::int64_t y = 0; y < 6; ++y) ASSERT_TRUE(t.r.world->set_voxel({32, y, 32 + distance}, kSolid));
        auto edit = t.s.request_block_edit(false, 0.0f, 0.0f);
        ASSERT_TRUE(edit.ok());
        EXPECT_EQ(*edit, sent) << distance;
        const auto edits = t.sent<protocol::EditRequest>();
        ASSERT_EQ(edits.size(), sent ? 1u : 0u);
        if (sent) {
            EXPECT_FALSE(edits[0].place);
            EXPECT_EQ(edits[0].cell, (protocol::CellTriple{32, 3, 32 + distance}));
        }
    }
}

TEST(BlockEdits, PlacingIntoTheOwnCellArmsTheDeferredPlacement) {
    Match t;
    stand_on_floor(t);
    // Straight down onto the floor: the cell in front of its top face is
    // the body's own.
    ASSERT_FALSE(*t.s.request_block_edit(true, 0.0f, -1.54f));
    ASSERT_TRUE(t.r.deferred_placement.has_value());
    EXPECT_EQ(t.r.deferred_placement->cell, (world::Cell3{32, 1, 32}));
    EXPECT_EQ(t.r.deferred_placement->deadline, t.r.tick + 45);
    EXPECT_FALSE(t.r.deferred_placement->off_ground);
    t.r.tick += 5;
    ASSERT_FALSE(*t.s.request_block_edit(true, 0.0f, -1.54f));
    EXPECT_EQ(t.r.deferred_placement->deadline, t.r.tick - 5 + 45);  // not re-armed
    EXPECT_TRUE(t.sent<protocol::EditRequest>().empty());
    // Walking into the next cell cancels it.
    t.r.body.position.cell[0] = 33;
    sim::TickInput in;
    ASSERT_TRUE(t.s.poll_session(in).ok());
    EXPECT_FALSE(t.r.deferred_placement.has_value());
}

TEST(BlockEdits, LineLengthLimitAtReachSix) {
    const std::uint64_t limit = line_cell_limit(6.0f);
    EXPECT_EQ(limit, 43u);
    EXPECT_EQ(line_cell_limit(5.5f), 43u);
    const world::Cell3 anchor{0, 0, 0};
    const auto at_42 = line_cells(anchor, {20, 12, 10}, limit);
    ASSERT_TRUE(at_42.has_value());
    EXPECT_EQ(at_42->size(), 43u);
    EXPECT_FALSE(line_cells(anchor, {20, 12, 11}, limit).has_value());
}

TEST(BlockEdits, PlanEndsOnReleaseWhenInvalidAndOnARefusedEdit) {
    Match t;
    t.rifle().primary = defs::WeaponAction::PlaceLine;
    sim::TickInput released;

    PlacementPlan plan;
    plan.action = defs::WeaponAction::PlaceLine;
    plan.reference = t.r.action_reference;
    plan.transfer = t.r.transfer;
    plan.spawn_counter = t.r.combat.life;
    t.r.placement_preview = plan;  // dragging, no cells
    ASSERT_TRUE(t.s.poll_session(released).ok());
    EXPECT_FALSE(t.r.placement_preview.has_value());

    plan.dragging = false;
    plan.valid = true;
    plan.cells = {{32, 1, 33}, {32, 1, 34}};
    plan.awaited_edit = 5;
    t.r.placement_preview = plan;
    t.r.world_revision = 10;
    t.r.last_edit_result = EditResultRecord{5, protocol::EditOutcome::Applied, 11};
    ASSERT_TRUE(t.s.poll_session(released).ok());
    ASSERT_TRUE(t.r.placement_preview.has_value());  // waits for revision 11
    EXPECT_EQ(t.r.placement_preview->next_index, 0u);

    t.r.last_edit_result = EditResultRecord{5, protocol::EditOutcome::Occupied, 0};
    ASSERT_TRUE(t.s.poll_session(released).ok());
    EXPECT_FALSE(t.r.placement_preview.has_value());
    EXPECT_TRUE(t.sent<protocol::EditRequest>().empty());
}

// The answer to an edit frees its slot and moves the id on. A place edit
// the server found blocked shortens the build wait to six ticks; the
// deferred placement under the player survives only Occupied and
// RateLimited. A result for another id changes nothing.
TEST(BlockEdits, EditResultsCloseTheEditAndPaceTheNextPlacement) {
    using protocol::EditOutcome;
    struct Row {
        EditOutcome outcome;
        bool place;
        std::uint32_t id;
        std::uint64_t build_ready_offset;  // after the result, from the tick
        bool deferred_kept;
    };
    const Row rows[] = {
        {EditOutcome::Obstructed, true, 1, 6, false},  {EditOutcome::Occupied, true, 1, 6, true},
        {EditOutcome::RateLimited, true, 1, 40, true}, {EditOutcome::Applied, true, 1, 40, false},
        {EditOutcome::Obstructed, false, 1, 40, false}, {EditOutcome::Invalid, true, 1, 40, false},
        {EditOutcome::Obstructed, true, 2, 40, true},
    };
    for (const auto& row : rows) {
        Match t;
        protocol::EditRequest sent;
        sent.request = 1;
        sent.place = row.place;
        t.r.pending_edit = sent;
        t.r.build_ready_tick = t.r.tick + 40;
        t.r.deferred_placement = DeferredPlacement{{1, 2, 3}, t.r.tick + 45, 3, 0, false};
        t.w.lines.lines.clear();
        ASSERT_TRUE(t.s.handle_server_message(protocol::EditResult{*t.r.session, t.r.transfer, row.id, row.outcome, 9})
                        .ok());
        const auto name = std::string(protocol::edit_outcome_name(row.outcome)) + (row.place ? " place" : " remove") +
                          " id " + std::to_string(row.id);
        EXPECT_EQ(t.r.build_ready_tick, t.r.tick + row.build_ready_offset) << name;
        EXPECT_EQ(t.r.deferred_placement.has_value(), row.deferred_kept) << name;
        if (row.id != 1) {
            EXPECT_TRUE(t.r.pending_edit.has_value()) << name;
            EXPECT_EQ(t.r.next_edit_id, 1u) << name;
            EXPECT_TRUE(t.w.lines.lines.empty()) << name;
            continue;
        }
        EXPECT_FALSE(t.r.pending_edit.has_value()) << name;
        EXPECT_EQ(t.r.next_edit_id, 2u) << name;
        ASSERT_TRUE(t.r.last_edit_result.has_value()) << name;
        EXPECT_EQ(t.r.last_edit_result->code, row.outcome) << name;
        EXPECT_EQ(t.r.last_edit_result->revision, 9u) << name;
        ASSERT_EQ(t.w.lines.lines.size(), 1u) << name;
        EXPECT_EQ(t.w.lines.lines[0], "edit result id=1: " + std::string(protocol::edit_outcome_name(row.outcome)) +
                                          ", revision=9")
            << name;
    }
}

// Standing above the world's top and looking down at its highest layer, the
// cell in front of the face lies outside the world: nothing is sent.
TEST(BlockEdits, PlacingAgainstTheWorldsEdgeSendsNothing) {
    Match t;
    ASSERT_TRUE(t.r.world->set_materials({world::Material{"stone"}}));
    ASSERT_TRUE(t.r.world->set_voxel({32, 63, 32}, kSolid));
    t.r.body.position = world::Position{{32, 64, 32}, {0.5f, 0.0f, 0.5f}};
    t.r.body.grounded = true;
    // The same aim removes the block it hits: the ray does reach it.
    auto removed = t.s.request_block_edit(false, 0.0f, -1.54f);
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(*removed);
    t.r.pending_edit.reset();
    t.sink.sent.clear();
    auto placed = t.s.request_block_edit(true, 0.0f, -1.54f);
    ASSERT_TRUE(placed.ok());
    EXPECT_FALSE(*placed);
    EXPECT_TRUE(t.sent<protocol::EditRequest>().empty());
    EXPECT_FALSE(t.r.deferred_placement.has_value());
}

// A stencil plan as the HUD shows it: its cells, and whether the player
// carries enough blocks for them; a stencil beyond 255 cells has none.
TEST(BlockEdits, StencilPlanShowsItsCellsAndNeedsABlockForEach) {
    struct Row {
        std::size_t cells;
        std::uint8_t blocks;
        std::size_t shown;
        bool valid;
    };
    const Row rows[] = {
        {4, 4, 4, true},
        {4, 3, 4, false},
        {255, 255, 255, false},  // far cells are out of reach, but all are shown
        {256, 255, 0, false},
    };
    for (const Row& row : rows) {
        Match t;
        stand_on_floor(t);
        // A wall three cells ahead; the stencil's origin is the cell in
        // front of the face the aim hits.
        for (std::int64_t y = 0; y < 8; ++y) {
            for (std::int64_t x = 28; x < 37; ++x) ASSERT_TRUE(t.r.world->set_voxel({x, y, 35}, kSolid));
        }
        defs::BuildStencilDef stencil;
        stencil.rotation = defs::StencilRotation::Fixed;
        for (std::size_t i = 0; i < row.cells; ++i) {
            stencil.cells.push_back({static_cast<std::int32_t>(i % 2), static_cast<std::int32_t>(i / 2 % 2),
                                     -static_cast<std::int32_t>(i / 4)});
        }
        t.rifle().secondary = defs::WeaponAction::PlaceStencil;
        t.rifle().stencil = stencil;
        t.r.combat.blocks = row.blocks;
        t.s.request_place_stencil(0.0f, 0.0f);
        const auto preview = t.s.placement_preview();
        const std::string name = std::to_string(row.cells) + " cells, " + std::to_string(row.blocks) + " blocks";
        ASSERT_TRUE(preview.has_value()) << name;
        EXPECT_EQ(preview->cells.size(), row.shown) << name;
        EXPECT_EQ(preview->valid, row.valid) << name;
        EXPECT_TRUE(preview->dragging) << name;
        if (row.shown > 0) {
            const world::Cell3 origin = preview->cells[0];
            EXPECT_EQ(origin[2], 34) << name;
        }
        EXPECT_TRUE(t.sent<protocol::EditRequest>().empty()) << name;
    }
}
