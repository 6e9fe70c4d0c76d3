#include "defs/definition_validation.hpp"

#include <gtest/gtest.h>

#include "definition_fixtures.hpp"

namespace tovek::defs {
namespace {

std::string message_of(const core::Status<>& s) { return s.ok() ? std::string() : s.error().message(); }

TEST(DefinitionValidation, EveryFixturePasses) {
    for (const Definition& d : fixtures::composition()) {
        EXPECT_EQ(message_of(validate_definition(d)), "") << kind_name(d);
    }
}

}  // namespace
}  // namespace tovek::defs
