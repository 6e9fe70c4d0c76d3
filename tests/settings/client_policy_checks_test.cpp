// The player's client-mod consent: the policy's own rules, components,
// grants covering them, and the plan of the mods that will run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/client_policy_checks.hpp"

namespace tovek::settings {
namespace {

// Repeats one character 64 times after the prefix. A lower-case hex digit gives a hash the policy
// accepts, and a different digit per component keeps the hashes distinct.
std::string hash_of(char c) { return "sha256:" + std::string(64, c); }

// Builds a component that passes the checks as it stands, so a test can spoil one field and know
// which rule answers. Dependencies are given as ids, not hashes.
defs::Component component(std::string id, char hash, std::vector<std::string> dependencies = {},
                          std::vector<defs::PanelSlot> slots = {}) {
    defs::Component c;
    c.hash = hash_of(hash);
    c.metadata.info.name = "mod";
    c.metadata.info.title = "Mod";
    c.metadata.abi = 1;
    c.metadata.id = std::move(id);
    c.metadata.label = "Mod";
    c.metadata.contract = "example.arena/1";
    // Matched exactly: the tests below change the 73 to 72 and the component is refused.
    c.metadata.presentation = "tovek.game.presentation/73";
    c.metadata.permissions = {defs::ClientPermission::PublicMatch, defs::ClientPermission::HudPanels};
    c.metadata.slots = std::move(slots);
    c.metadata.dependencies = std::move(dependencies);
    c.metadata.memory_pages = 1;
    return c;
}

// Copies id, hash, contract and permissions, so the grant covers exactly this component. It stays
// valid when a test later changes only dependencies or the required mark, as neither is part of a
// grant.
Grant grant_for(const defs::Component& c) {
    return Grant{c.metadata.id, c.hash, c.metadata.contract, c.metadata.permissions, std::nullopt, {}};
}

// A template because the checks return different result types. Folding success into "(ok)" lets
// one comparison serve both outcomes and shows the error text when a check fails unexpectedly.
template <class R>
std::string text_of(const R& r) {
    return r.ok() ? std::string("(ok)") : r.error().text();
}

TEST(ClientPolicyChecks, PolicyRules) {
    const defs::Component a = component("example.a/1", 'a');
    // Grants come first, then the selection, which names mods by hash. The variants below each
    // start from a copy of this valid policy.
    Policy p{{grant_for(a)}, {a.hash}};
    EXPECT_EQ(text_of(validate_client_policy(p)), "(ok)");
    Policy twice = p;
    twice.grants.push_back(grant_for(a));
    EXPECT_EQ(text_of(validate_client_policy(twice)), "invalid independent client-code grant");
    Policy capitals = p;
    capitals.grants[0].hash = "sha256:" + std::string(64, 'A');
    // The changed grant no longer matches the selected hash, so the selection is emptied to leave
    // the capital letters as the only thing to refuse.
    capitals.selected = {};
    EXPECT_EQ(text_of(validate_client_policy(capitals)), "invalid independent client-code grant");
    // Only the line break inside the local path makes this grant invalid.
    Policy local = p;
    local.grants[0].local = std::string("mods/a\n.wasm");
    EXPECT_EQ(text_of(validate_client_policy(local)), "invalid independent client-code grant");
    Policy stray = p;
    stray.selected.insert(hash_of('b'));
    EXPECT_EQ(text_of(validate_client_policy(stray)), "selected client mod has no independent grant");
}

TEST(ClientPolicyChecks, PlansInDependencyOrderWithGrantsAndExclusivePanels) {
    const defs::Component a = component("example.a/1", 'a', {"example.b/1"}, {defs::PanelSlot::UpperCenter});
    const defs::Component b = component("example.b/1", 'b');
    const defs::Component c = component("example.c/1", 'c');
    // All three mods are granted but only `a` is selected, so `c` shows that a grant alone does
    // not make a mod run.
    Policy p{{grant_for(a), grant_for(b), grant_for(c)}, {a.hash}};
    const auto plan = assign_client_panels({a, b, c}, {}, p);
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    // The selected mod pulls in what it depends on; the unselected stays out.
    ASSERT_EQ(plan->components.size(), 2u);
    // The dependency comes first although `a` stands before it in the list.
    EXPECT_EQ(plan->components[0].metadata.id, "example.b/1");
    EXPECT_EQ(plan->components[1].metadata.id, "example.a/1");
    // Roots hold ids, and only of what was chosen itself; `b`, pulled in by `a`, is not one.
    EXPECT_EQ(plan->roots, (std::set<std::string>{"example.a/1"}));

    // A mod pulled in as a dependency needs its own grant; the one for `a` does not extend to `b`.
    Policy no_b{{grant_for(a), grant_for(c)}, {a.hash}};
    EXPECT_EQ(text_of(assign_client_panels({a, b, c}, {}, no_b)),
              "client mod example.b/1 (" + b.hash + ") needs an independent code grant");

    defs::Component required = c;
    required.required = true;
    required.metadata.dependencies = {"example.b/1"};
    // Nothing is selected, yet `c` is planned because it is required. Being required does not
    // replace consent: without a grant for it the plan fails.
    Policy none{{grant_for(b)}, {}};
    EXPECT_EQ(text_of(assign_client_panels({b, required}, {}, none)),
              "client mod example.c/1 (" + c.hash + ") needs an independent code grant");
    none.grants.push_back(grant_for(required));
    const auto forced = assign_client_panels({b, required}, {}, none);
    ASSERT_TRUE(forced.ok()) << forced.error().text();
    EXPECT_TRUE(forced->components[0].required);  // what a required mod depends on

    // `d` wants the panel that `a` holds and comes through the second list. Both lists share one
    // set of panels, and the earlier holder is named first in the error.
    const defs::Component d = component("example.d/1", 'd', {}, {defs::PanelSlot::UpperCenter});
    Policy both{{grant_for(a), grant_for(b), grant_for(d)}, {a.hash, d.hash}};
    EXPECT_EQ(text_of(assign_client_panels({a, b}, {d}, both)),
              "client panel UpperCenter already belongs to example.a/1; conflicts with example.d/1");

    // `a` needs `b` and `b` now needs `a`. The hashes are unchanged, so the grants in `p` still
    // cover both and the cycle is what gets reported.
    defs::Component cyclic_b = b;
    cyclic_b.metadata.dependencies = {"example.a/1"};
    EXPECT_EQ(text_of(assign_client_panels({a, cyclic_b}, {}, p)), "cyclic client component dependencies");
    // `p` still holds a grant for `b`, but a grant cannot stand in for the component itself.
    EXPECT_EQ(text_of(assign_client_panels({a}, {}, p)), "example.a/1 needs missing client component example.b/1");

    // Components are checked one by one in list order, each before its id
    // is taken: a repeated id ahead of a bad component is what is reported,
    // and a bad local component after the session's is reported too.
    defs::Component stale = component("example.c/1", 'c');
    stale.metadata.presentation = "tovek.game.presentation/72";
    EXPECT_EQ(text_of(assign_client_panels({b, b, stale}, {}, p)), "duplicate client component example.b/1");
    EXPECT_EQ(text_of(assign_client_panels({b}, {stale}, p)), "unsupported client presentation contract");
}

// The smallest ready position goes next: a mod after the one it depends
// on, unrelated ones in list order; a required mark reaches down a chain.
TEST(ClientPolicyChecks, DependencyOrderAndRequiredChains) {
    const defs::Component a = component("example.a/1", 'a', {"example.b/1"});
    const defs::Component b = component("example.b/1", 'b');
    const defs::Component c = component("example.c/1", 'c');
    const defs::Component d = component("example.d/1", 'd');
    const auto order = defs::register_client_components({a, b, c, d});
    ASSERT_TRUE(order.ok()) << order.error().text();
    // The result holds positions in the input. `a` at 0 waits for `b`, so 1 goes first; then 0 is
    // ready and is the smallest, followed by 2 and 3.
    EXPECT_EQ(*order, (std::vector<std::size_t>{1, 0, 2, 3}));

    std::vector<defs::Component> chain{c, component("example.b/1", 'b', {"example.c/1"}),
                                       component("example.a/1", 'a', {"example.b/1"})};
    // Only the last mod is marked. The mark must pass through `b` to reach `c`, two steps away,
    // and is set in the vector itself.
    chain[2].required = true;
    ASSERT_TRUE(defs::propagate_required(chain).ok());
    EXPECT_TRUE(chain[0].required);
    EXPECT_TRUE(chain[1].required);
}

TEST(ClientPolicyChecks, ComponentsAndGrants) {
    defs::Component a = component("example.a/1", 'a');
    a.metadata.config = {{"speed", {defs::ClientConfigSchema::Integer{2, 0, 5}}}};
    // The metadata declares a setting `speed` but the component has no value for it. The schema
    // alone is not enough; a resolved value must be present.
    EXPECT_EQ(text_of(check_component(a)), "incomplete resolved client configuration");
    a.config = {{"speed", defs::ConfigValue{std::int64_t{2}}}};
    EXPECT_EQ(text_of(check_component(a)), "(ok)");
    defs::Component old = a;
    old.metadata.presentation = "tovek.game.presentation/72";
    EXPECT_EQ(text_of(check_component(old)), "unsupported client presentation contract");

    Grant g = grant_for(a);
    // The component asks for two permissions and this grant gives one. Id, hash and contract all
    // match, so partial permission counts as no grant.
    g.permissions = {defs::ClientPermission::PublicMatch};
    const std::vector<Grant> narrow{g};
    EXPECT_EQ(text_of(grant_covers(narrow, a)), "client mod example.a/1 (" + a.hash + ") needs an independent code grant");
    g.permissions.push_back(defs::ClientPermission::HudPanels);
    const std::vector<Grant> wide{g};
    EXPECT_EQ(text_of(grant_covers(wide, a)), "(ok)");
}

}  // namespace
}  // namespace tovek::settings
