/*
 * Checks two pieces of the JSON layer on their own: the tables of names for enum values, and the
 * reader for a position made of integer cells and fractional offsets. Tables are compared entry by
 * entry, so order counts as much as spelling. Positions go through json::read_document, and a
 * refusal must match in wording and column.
 */
#include "defs/json/value_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "defs/content_roles.hpp"
#include "defs/weapon.hpp"

namespace tovek::defs {
namespace {

// Every name list read by a NamedEnum form is exactly the writer's names:
// distinct, none empty, and one more value would be unnamed or repeated.
template <class E, std::size_t K>
void expect_names(std::initializer_list<std::string_view> expected) {
    // A size mismatch returns from this helper at once, so the indexing in the loop cannot run
    // past the table.
    const auto& names = jsonform::enum_names<E, K>();
    ASSERT_EQ(names.size(), expected.size());
    std::size_t i = 0;
    for (std::string_view n : expected) EXPECT_EQ(names[i++], n);
}

TEST(ValueForms, EnumNamesFollowTheWriters) {
    expect_names<WeaponMechanism, 6>({"hitscan", "ballistic", "melee", "build", "projectile", "utility"});
    expect_names<LoadoutSlot, 4>({"shared", "primary", "sidearm", "throwable"});
    expect_names<WeaponAction, 11>({"none", "fire", "prime", "remove", "place", "place_line", "use_ally", "use_self",
                                    "place_stencil", "detonate", "repair"});
    expect_names<ReticleShape, 3>({"cross", "ring", "dot"});
    expect_names<StencilRotation, 2>({"cardinal", "fixed"});
    expect_names<LauncherTrigger, 2>({"fuse", "contact_or_fuse"});
    expect_names<MineTrigger, 2>({"enemies", "any"});
    expect_names<EnemyVisibility, 3>({"never", "spotted", "always"});
    expect_names<AssetKind, 2>({"model", "audio"});
}

TEST(ValueForms, ValidPosition) {
    struct Case {
        std::string text;
        std::string result;
    };
    const std::string refused =
        "position offsets must be finite and between zero inclusive and one exclusive at line 1 column ";
    // An empty result means the text is accepted. 0.99999994 is the largest float below one,
    // -1e-45 is still a nonzero negative float, and 1e39 does not fit a float at all. Range
    // refusals point at the object's closing brace, the overflow at the number's last digit.
    const Case cases[] = {
        {R"({"cell":[-9223372036854775808,0,9223372036854775807],"offset":[-0.0,0.5,0.99999994]})", ""},
        {R"({"cell":[0,0,0],"offset":[0.5,1.0,0.0]})", refused + "39"},
        {R"({"cell":[0,0,0],"offset":[-1e-45,0,0]})", refused + "38"},
        {R"({"cell":[0,0,0],"offset":[1e39,0,0]})", "number out of range at line 1 column 30"},
        {R"({"cell":[0,0],"offset":[0,0,0]})", "invalid length 2, expected an array of length 3 at line 1 column 13"},
    };
    for (const auto& c : cases) {
        auto r = json::read_document<jsonform::ValidPosition>(c.text);
        if (c.result.empty()) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().to_string();
            // Negative zero compares equal to zero and is accepted, but its sign must be dropped
            // on reading.
            EXPECT_FALSE(std::signbit(r->offset[0]));
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error().to_string(), c.result) << c.text;
        }
    }
}

}  // namespace
}  // namespace tovek::defs
