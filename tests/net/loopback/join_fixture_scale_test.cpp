// The join fixture's scaled content as a hostile server serves it: targets
// each with a model of their own that the client's checks admit, and a role
// pattern whose refusal the fixture keeps instead of stopping.

#include <gtest/gtest.h>

#include "defs/map_objects.hpp"
#include "net/loopback/server/join_fixtures.hpp"

namespace tovek::test {
namespace {

TEST(JoinFixtureScale, TargetsEachHaveTheirOwnModelAndStandInTheObjective) {
    FixtureVariant variant;
    variant.scaled.target_models = 5;
    const JoinFixture f = join_fixture(variant);
    ASSERT_FALSE(f.refusal);
    ASSERT_EQ(f.content.count<defs::DamageableTargetDef>(), 5u);
    // Five artifacts more than the content without targets: a model each.
    EXPECT_EQ(f.required.size(), join_fixture(FixtureVariant{}).required.size() + 5);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto* target = f.content.nth<defs::DamageableTargetDef>(i);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->model, target->id + ".model");
    }
    EXPECT_EQ(f.served.objective.record.targets.size(), 5u);
}

// A refused variant keeps the check's message; one that passes keeps none.
TEST(JoinFixtureScale, ARefusedVariantKeepsTheChecksMessage) {
    struct Case {
        std::size_t definitions;
        std::optional<std::string> refusal;
    };
    for (const Case& c : {Case{0, std::nullopt}, Case{50, "public role set differs from declarations"}}) {
        FixtureVariant variant;
        variant.scaled.pattern_definitions = c.definitions;
        variant.refused = true;
        EXPECT_EQ(join_fixture(variant).refusal, c.refusal) << c.definitions;
    }
}

}  // namespace
}  // namespace tovek::test
