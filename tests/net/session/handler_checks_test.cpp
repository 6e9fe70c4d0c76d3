// The checks of replicated records against the installed definitions, met
// in step with the records: each record is judged by its own definition,
// wherever the definitions of other kinds sit between them.

#include <gtest/gtest.h>

#include "net/session/handler_checks.hpp"

using namespace tovek;
using namespace tovek::net;

namespace {

defs::DamageableTargetDef target(std::uint32_t max_health) {
    defs::DamageableTargetDef t;
    t.id = "target" + std::to_string(max_health);
    t.max_health = max_health;
    return t;
}

protocol::TargetState state(std::uint32_t health) {
    protocol::TargetState s;
    s.position = world::Position::create({20, 30, 20}, {0.5f, 0.5f, 0.5f}).value();
    s.health = health;
    return s;
}

TEST(HandlerChecks, EachTargetIsHeldToItsOwnDefinition) {
    SessionContent content;
    content.definitions.emplace_back(defs::TeamDef{});
    content.definitions.emplace_back(target(10));
    content.definitions.emplace_back(defs::NamedDef{});
    content.definitions.emplace_back(defs::NamedDef{});
    content.definitions.emplace_back(target(20));
    content.definitions.emplace_back(defs::TeamDef{});
    struct Row {
        std::vector<std::uint32_t> healths;
        bool invalid;
    };
    const Row rows[] = {
        {{10, 20}, false}, {{0, 0}, false}, {{11, 20}, true}, {{10, 21}, true}, {{20, 10}, true},
        {{10}, true},      {{10, 20, 0}, true},
    };
    for (const Row& row : rows) {
        std::vector<protocol::TargetState> targets;
        for (const std::uint32_t h : row.healths) targets.push_back(state(h));
        EXPECT_EQ(invalid_damageable_targets(targets, content, nullptr), row.invalid)
            << row.healths.size() << " targets, first " << row.healths.front();
    }
}

}  // namespace
