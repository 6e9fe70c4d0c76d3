/*
 * Checks that the scene module's text begins with the whole prelude and that the prelude itself
 * carries no version line.
 */
#include "render/shader_sources.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tovek::render {
namespace {

TEST(ShaderSources, TheSceneModuleOpensWithThePreludeVerbatim) {
    const std::string_view prelude = kPreludeSource;
    const std::string_view module = kSceneModuleSource;
    // An empty prelude would make the prefix comparison below pass for any module.
    ASSERT_GT(prelude.size(), 0u);
    EXPECT_EQ(module.substr(0, prelude.size()), prelude);
    EXPECT_NE(module.find("#ifdef ENTRY_vs_sky"), std::string_view::npos);
    EXPECT_EQ(prelude.find("#version"), std::string_view::npos) << "the version line is added per entry";
}

}  // namespace
}  // namespace tovek::render
