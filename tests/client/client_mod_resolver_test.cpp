// The player's policy answering the content resolution's client-mod
// questions.

#include <gtest/gtest.h>

#include "client/parts/client_mod_resolver.hpp"

namespace tovek::client {
namespace {

// The id, hash and contract set here are what the grant below copies; the id also appears in the
// refusal text and the plan's roots.
defs::Component required_mod() {
    defs::Component c;
    c.hash = "sha256:" + std::string(64, 'a');
    c.required = true;
    c.metadata.info.name = "hud";
    c.metadata.info.title = "Hud";
    c.metadata.abi = 1;
    c.metadata.id = "example.hud/1";
    c.metadata.label = "Hud";
    c.metadata.contract = "example.arena/1";
    c.metadata.presentation = "tovek.game.presentation/73";
    c.metadata.memory_pages = 1;
    return c;
}

TEST(PolicyClientMods, ARequiredModNeedsItsGrantAndThenRuns) {
    const defs::Component hud = required_mod();
    PolicyClientMods none(settings::Policy{});
    // Without grants, loading local mods still succeeds with an empty result; the refusal comes
    // only when panels are assigned.
    auto local = none.load_local_client_mods({hud});
    ASSERT_TRUE(local.ok());
    EXPECT_TRUE(local->components.empty() && local->objects.empty());
    auto refused = none.assign_client_panels({hud}, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "client mod example.hud/1 (" + hud.hash + ") needs an independent code grant");

    settings::Policy granted;
    // The grant repeats the component's own id, hash and contract.
    granted.grants.push_back({hud.metadata.id, hud.hash, hud.metadata.contract, {}, std::nullopt, {}});
    auto plan = PolicyClientMods(granted).assign_client_panels({hud}, {});
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    ASSERT_EQ(plan->components.size(), 1u);
    // Roots hold the metadata id, not the short name "hud".
    EXPECT_EQ(plan->roots, (std::set<std::string>{"example.hud/1"}));
}

}  // namespace
}  // namespace tovek::client
