// The world upkeep a frame offers the session: retired worlds first, then
// what is left of the time to the installed world's material accounting.

#include <gtest/gtest.h>

#include "net/session/play_fixture.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;

TEST(WorldUpkeep, TimeLeftByTheDisposalAccountsTheWorldsMaterials) {
    tovek::test::SessionWorld w;
    auto s = w.offline();
    tovek::test::stage_playable(s);
    auto& r = s.record();
    r.loading_allowance = {1ull << 30, 1ull << 30};
    // An edit leaves its page's materials to be accounted.
    ASSERT_TRUE(r.world->set_voxel({3, 3, 3}, 0x01336699u | (std::uint64_t{0} << 32)));

    // No time: nothing accounted.
    s.run_world_disposal(0ns);
    EXPECT_FALSE(r.material_accounting.has_estimate);
    // Time left over (the manual clock does not move): the pass runs and
    // learns what a page costs.
    s.run_world_disposal(10ms);
    EXPECT_TRUE(r.material_accounting.has_estimate);
    EXPECT_TRUE(r.material_accounting.cursor.has_value());

    // Without a world there is nothing to account.
    tovek::test::SessionWorld w2;
    auto idle = w2.offline();
    idle.run_world_disposal(10ms);
    EXPECT_FALSE(idle.record().material_accounting.has_estimate);
}
