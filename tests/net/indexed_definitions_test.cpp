// The definitions' tables answer what a walk of the list in manifest order
// answers (the n-th definition of a kind, counting that kind only), after
// every change the list goes through.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/indexed_definitions.hpp"

namespace tovek::net::indexed_definitions_test {
namespace {

using defs::Definition;

// The walk the tables stand in for.
template <class T>
const T* walked(const std::vector<Definition>& list, std::size_t index) {
    // The index counts down on matches only, so other kinds are passed without using it up. An
    // index at or past the number of matches ends the loop and gives null.
    for (const Definition& d : list) {
        if (const T* p = defs::payload_if<T>(d)) {
            if (index == 0) return p;
            --index;
        }
    }
    return nullptr;
}

template <class T>
void expect_kind_as_walked(const IndexedDefinitions& tables, const std::vector<Definition>& list,
                           const std::string& step) {
    std::size_t walked_count = 0;
    for (const Definition& d : list) walked_count += defs::payload_if<T>(d) != nullptr ? 1 : 0;
    EXPECT_EQ(tables.count<T>(), walked_count) << step;
    // The bound is inclusive on purpose: the last round asks one past the end, where both sides
    // must give null. A kind absent from the list is still asked for index 0.
    for (std::size_t i = 0; i <= walked_count; ++i) {
        const T* found = tables.nth<T>(i);
        const T* expected = walked<T>(list, i);
        // Comparing nullness with an ASSERT makes the dereference of found below sound whenever
        // expected is set.
        ASSERT_EQ(found == nullptr, expected == nullptr) << step << ", index " << i;
        if (expected != nullptr) {
            // Ids are distinct within each kind in the lists used here, so an answer off by one
            // place shows up as a different id.
            EXPECT_EQ(found->id, expected->id) << step << ", index " << i;
        }
    }
}

void expect_as_walked(const IndexedDefinitions& tables, const std::vector<Definition>& list, const std::string& step) {
    // Sizes must agree before the loop indexes both sides. A failed ASSERT leaves only this
    // function, so the calling test still goes on to its next step.
    ASSERT_EQ(tables.size(), list.size()) << step;
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(tables[i], list[i]) << step << ", at " << i;
    expect_kind_as_walked<defs::WeaponDef>(tables, list, step);
    expect_kind_as_walked<defs::TeamDef>(tables, list, step);
    expect_kind_as_walked<defs::MovementDef>(tables, list, step);
    expect_kind_as_walked<defs::NamedDef>(tables, list, step);
    // No list here holds this kind, which covers a count of zero and a null first entry.
    expect_kind_as_walked<defs::HumanoidDef>(tables, list, step);
}

Definition weapon(const std::string& id) {
    defs::WeaponDef w;
    w.id = id;
    // A weapon is stored inside a Box, unlike the other kinds, yet it is looked up as a plain
    // WeaponDef.
    return defs::Box<defs::WeaponDef>(std::move(w));
}
Definition team(const std::string& id) { return defs::TeamDef{id, id, {}}; }
Definition named(const std::string& id) { return defs::NamedDef{"system", id, ""}; }
Definition movement(const std::string& id) { return defs::MovementDef{id, "", {}}; }

TEST(IndexedDefinitions, EachKindIsNumberedAsAWalkInManifestOrderNumbersIt) {
    // Kinds interleaved, so each index must skip the other kinds.
    std::vector<Definition> list{named("n0"), weapon("w0"), team("t0"), named("n1"), weapon("w1"),
                                 movement("m0"), weapon("w2"), team("t1"), named("n2")};
    IndexedDefinitions tables(list);
    expect_as_walked(tables, list, "as placed");
    EXPECT_EQ(tables.nth<defs::WeaponDef>(2)->id, "w2");
    EXPECT_EQ(tables.nth<defs::TeamDef>(1)->id, "t1");
    EXPECT_EQ(tables.nth<defs::WeaponDef>(3), nullptr);
    EXPECT_EQ(tables.nth<defs::HumanoidDef>(0), nullptr);

    struct Change {
        const char* what;
        std::size_t at;  // replaced position; past the end appends, SIZE_MAX drops the last
        Definition with;
    };
    // The changes build on each other, so each position refers to the list the earlier rows left.
    // Replacing position 5 removes the only movement until m-last is appended. The final row turns
    // w-first into a team: w0 moves from weapon index 1 to 0, and t0 from team index 0 to 1.
    const Change changes[] = {
        {"a weapon in place of the first named", 0, weapon("w-first")},
        {"a named in place of a weapon", 4, named("n-mid")},
        {"a team in place of the movement", 5, team("t-mid")},
        {"a weapon of the same kind", 6, weapon("w-same")},
        {"a movement appended", 99, movement("m-last")},
        {"a weapon appended", 99, weapon("w-last")},
        {"the last dropped", SIZE_MAX, named("unused")},
        {"a team in place of the first", 0, team("t-first")},
    };
    for (const Change& c : changes) {
        // This must come before the size comparison, which SIZE_MAX would also satisfy, turning
        // the drop into an append.
        if (c.at == SIZE_MAX) {
            tables.pop_back();
            list.pop_back();
        } else if (c.at >= list.size()) {
            tables.push_back(c.with);
            list.push_back(c.with);
        } else {
            tables.replace(c.at, c.with);
            list[c.at] = c.with;
        }
        expect_as_walked(tables, list, c.what);
    }

    // Built one by one, the tables are those of the whole list.
    IndexedDefinitions appended;
    // The list is now the changed one, ten entries long, so this compares against the end state
    // and not the initial placement.
    for (const Definition& d : list) appended.emplace_back(d);
    expect_as_walked(appended, list, "appended one by one");
}

}  // namespace
}  // namespace tovek::net::indexed_definitions_test
