#include "present/manifest_content.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "defs/definition.hpp"
#include "support/counting_allocator.hpp"

namespace tovek::present {
namespace {

// The weapons of a manifest are the largest records it holds (a boxed
// weapon is well over a kilobyte): the content preparation reads must take
// them where the admitted manifest keeps them, charged, and never copy them.
TEST(ManifestContent, ReadsTheManifestsWeaponsWithoutCopyingThem) {
    assets::SessionContent content;
    auto& definitions = content.manifest.composition.definitions;
    for (int i = 0; i < 1000; ++i) {
        defs::WeaponDef w;
        w.id = "weapon_with_a_long_identifier_" + std::to_string(i);
        definitions.emplace_back(std::in_place_type<defs::Box<defs::WeaponDef>>, std::move(w));
    }
    const defs::Definition* held = definitions.data();

    const std::uint64_t before = test::heap_allocations.load();
    const ManifestContent prepared(std::move(content));
    EXPECT_EQ(test::heap_allocations.load() - before, 0u);

    const PreparationContent& seen = prepared;
    ASSERT_EQ(seen.definitions().size(), 1000u);
    EXPECT_EQ(seen.definitions().data(), held);
    EXPECT_EQ(defs::payload_if<defs::WeaponDef>(seen.definitions()[999])->id, "weapon_with_a_long_identifier_999");
}

}  // namespace
}  // namespace tovek::present
