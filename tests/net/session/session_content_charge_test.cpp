// The session content built from an admitted manifest keeps copies of its
// definitions and composition: they are an outside document's, so they are
// reserved from the loading ledger for as long as they are kept.

#include <gtest/gtest.h>

#include <string>

#include "assets/manifest/manifest_admission.hpp"
#include "assets/manifest/manifest_text.hpp"
#include "assets/manifest_fixture.hpp"
#include "defs/definition.hpp"
#include "net/session/manifest_content_load.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {
namespace {

constexpr std::size_t kLinks = 100'000;

world::LoadingLedger::MemorySource memory_of(std::uint64_t bytes) {
    return [bytes] { return core::Result<os::MemoryStatus>(os::MemoryStatus{bytes, bytes, bytes}); };
}

// A control point with 100,000 links: the definition copies hold them twice
// (the session's definitions and its composition's), each at least a string.
TEST(SessionContentOfManifest, TheCopiesOfAnOutsideCompositionAreCharged) {
    assets::testing::ManifestFixture f = assets::testing::manifest_fixture();
    defs::ControlPointDef point;
    point.id = "a";
    point.label = "A";
    point.links.assign(kLinks, "b");
    f.manifest.composition.definitions.push_back(point);
    f.bind();
    const auto document = assets::testing::text_bytes(assets::canonical_manifest_bytes(f.manifest));
    world::LoadingLedger roomy(memory_of(1ull << 40));
    // The read alone: links that lead nowhere do not matter to the copies.
    auto admitted = assets::admit_json_document(document, assets::kManifestByteBudget, roomy);
    ASSERT_TRUE(admitted.ok()) << admitted.error();
    const std::uint64_t parsed = admitted->charge.reserved();
    const std::uint64_t links = kLinks * sizeof(std::string);
    {
        auto content = session_content_of(admitted->manifest, parsed, roomy);
        ASSERT_TRUE(content.ok()) << content.error().message();
        ASSERT_NE(content->nth<defs::ControlPointDef>(0), nullptr);
        EXPECT_EQ(content->nth<defs::ControlPointDef>(0)->links.size(), kLinks);
        EXPECT_GE(roomy.state().reserved - parsed, 2 * links);
        // The charge travels with copies of the content and goes with the last.
        const SessionContent kept = *content;
        content = core::fail(core::invalid_data("dropped"));
        EXPECT_GE(roomy.state().reserved - parsed, 2 * links);
    }
    EXPECT_EQ(roomy.state().reserved, parsed);

    // Capacity is half the least memory figure: room for one copy's links.
    world::LoadingLedger tight(memory_of(2 * links));
    auto refused = session_content_of(admitted->manifest, parsed, tight);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "loading memory is busy");
    EXPECT_EQ(tight.state().reserved, 0u);
}

// 200,000 named definitions ahead of the fixture's: the copies are charged
// at twice the parsed form, and the tables that number them by kind take a
// position per definition on top of that.
TEST(SessionContentOfManifest, TheDefinitionTablesAreChargedBesideTheCopies) {
    constexpr std::size_t kNamed = 200'000;
    assets::testing::ManifestFixture f = assets::testing::manifest_fixture();
    auto& definitions = f.manifest.composition.definitions;
    std::vector<defs::Definition> named;
    named.reserve(kNamed);
    for (std::size_t i = 0; i < kNamed; ++i) named.emplace_back(defs::NamedDef{"s", "n" + std::to_string(i), ""});
    definitions.insert(definitions.begin(), named.begin(), named.end());
    const std::size_t total = definitions.size();
    world::LoadingLedger roomy(memory_of(1ull << 40));
    ASSERT_TRUE(roomy.refresh().ok());
    const std::uint64_t parsed = 1'000;
    auto content = session_content_of(f.manifest, parsed, roomy);
    ASSERT_TRUE(content.ok()) << content.error().message();
    EXPECT_EQ(content->count<defs::NamedDef>(), kNamed);
    EXPECT_GE(roomy.state().reserved, 2 * parsed + total * sizeof(std::uint32_t));
    content = core::fail(core::invalid_data("dropped"));
    EXPECT_EQ(roomy.state().reserved, 0u);

    // Room for the copies alone refuses the content.
    world::LoadingLedger tight(memory_of(2 * (2 * parsed + kNamed)));
    ASSERT_TRUE(tight.refresh().ok());
    auto refused = session_content_of(f.manifest, parsed, tight);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "loading memory is busy");
    EXPECT_EQ(tight.state().reserved, 0u);
}

}  // namespace
}  // namespace tovek::net
