/*
 * Tests two kinds of question about a session: whether the selected providers cover what the
 * weather needs, and whether a list of public modules holds a wanted one. The provider tests go
 * through roles_outcome, which wraps a provider map in an otherwise default manifest and returns
 * the error text, or "" on success. The module tests build their lists with module() and show that
 * the two searches differ: one demands an enabled module that matches in every part, the other
 * looks at the id alone.
 */
#include "defs/session_manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovek::defs {
namespace {

// The outcome of the role check: "" or the message.
std::string roles_outcome(const Weather& weather, const std::map<std::string, std::vector<std::uint64_t>>& providers) {
    // Everything but the capabilities stays at its default, so differences between cases come from
    // the weather and the provider map.
    SessionManifest m;
    m.composition.capabilities = providers;
    auto r = validate_environment_roles(weather, m);
    return r.ok() ? std::string() : r.error().message();
}

TEST(EnvironmentRoles, ExactlyOneProviderPerNeededCapability) {
    const std::string environment(kDynamicWeatherNeedsProvider);
    const std::string storm(kStormWeatherNeedsProvider);
    // The wording is spelled out once here; the table then compares against the constants, so a
    // changed message fails in this one place.
    EXPECT_EQ(environment, "dynamic weather requires exactly one selected world.environment provider");
    EXPECT_EQ(storm, "storm weather requires exactly one selected world.lightning provider");

    Weather calm;
    Weather dynamic;
    dynamic.dynamic = true;
    Weather tornado;
    // A default profile is enough. Having a tornado entry creates the need for a provider, even
    // though dynamic was not set.
    tornado.tornadoes["t"] = TornadoProfile{};
    Weather coastal;
    coastal.coastal["c"] = CoastalProfile{};
    Weather stormy;
    stormy.storm = Storm{};
    Weather both = dynamic;
    both.storm = Storm{};

    const std::map<std::string, std::vector<std::uint64_t>> none;
    const std::map<std::string, std::vector<std::uint64_t>> one_environment{{"world.environment", {0}}};
    // The key is present but its list is empty. This must count as no provider, so looking for the
    // key alone would not do.
    const std::map<std::string, std::vector<std::uint64_t>> empty_environment{{"world.environment", {}}};
    // Two providers are refused just as none are: the length of the list has to be exactly one.
    const std::map<std::string, std::vector<std::uint64_t>> two_environment{{"world.environment", {0, 1}}};
    const std::map<std::string, std::vector<std::uint64_t>> capitalised{{"World.environment", {0}}};
    const std::map<std::string, std::vector<std::uint64_t>> lightning_only{{"world.lightning", {1}}};
    const std::map<std::string, std::vector<std::uint64_t>> both_providers{{"world.environment", {0}},
                                                                            {"world.lightning", {1}}};
    const struct {
        const char* what;
        const Weather& weather;
        const std::map<std::string, std::vector<std::uint64_t>>& providers;
        std::string result;
    } cases[] = {
        {"nothing needed, nothing selected", calm, none, ""},
        {"tornadoes alone need the environment", tornado, none, environment},
        {"coastal waves alone need the environment", coastal, one_environment, ""},
        {"an empty provider list", dynamic, empty_environment, environment},
        {"two providers", dynamic, two_environment, environment},
        {"names compare exactly", dynamic, capitalised, environment},
        {"a storm without lightning", stormy, one_environment, storm},
        {"both unmet: the environment only", both, lightning_only, environment},
        {"both met", both, both_providers, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(roles_outcome(c.weather, c.providers), c.result) << c.what;
}

// Sets the four parts that the searches are tried against and leaves the rest of the module at its
// defaults.
PublicMod module(std::string hash, std::string id, std::optional<std::string> contract, bool enabled) {
    PublicMod m;
    m.hash = std::move(hash);
    m.metadata.id = std::move(id);
    m.metadata.client_contract = std::move(contract);
    m.enabled = enabled;
    return m;
}

TEST(ManifestSearch, MatchingDeclarationNeedsEveryPart) {
    // The component wanted by the cases below. Its hash, "h", is passed separately, and each
    // single-module case that fails departs from the full match in one part.
    Component client;
    client.metadata.id = "mod.a";
    client.metadata.contract = "hud/1";
    const struct {
        const char* what;
        std::vector<PublicMod> mods;
        bool found;
    } cases[] = {
        {"all parts match", {module("h", "mod.a", "hud/1", true)}, true},
        {"disabled", {module("h", "mod.a", "hud/1", false)}, false},
        {"no client contract", {module("h", "mod.a", std::nullopt, true)}, false},
        {"other hash", {module("g", "mod.a", "hud/1", true)}, false},
        {"other id", {module("h", "mod.b", "hud/1", true)}, false},
        {"other contract", {module("h", "mod.a", "hud/2", true)}, false},
        // Skipped modules do not hide a later match.
        {"a match after skipped ones",
         {module("h", "mod.a", "hud/1", false), module("h", "mod.a", std::nullopt, true),
          module("h", "mod.a", "hud/1", true)},
         true},
    };
    // The disabled and contract-less modules in the last case must be passed over, not end the
    // search, or the match behind them would be missed.
    for (const auto& c : cases) EXPECT_EQ(find_matching_declaration(c.mods, "h", client), c.found) << c.what;
}

TEST(ManifestSearch, NamedEntrySearchesTheWholeList) {
    // The first module is disabled and has no client contract, which would rule it out in the
    // search above but does not here.
    const std::vector<PublicMod> mods{module("h", "mod.a", std::nullopt, false), module("g", "mod.b", "c", true)};
    EXPECT_TRUE(find_named_entry(mods, "mod.a"));  // enabled or not
    EXPECT_TRUE(find_named_entry(mods, "mod.b"));
    // Each call starts again from the first module.
    EXPECT_TRUE(find_named_entry(mods, "mod.a"));
    // Ids compare by exact case.
    EXPECT_FALSE(find_named_entry(mods, "mod.A"));
    EXPECT_FALSE(find_named_entry({}, "mod.a"));
}

}  // namespace
}  // namespace tovek::defs
