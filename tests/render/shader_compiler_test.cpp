/*
 * Checks the lookup of the DXC library beside the executable, with lambdas standing in for the
 * file-existence test so that no real file is needed.
 */
#include "render/shader_compiler.hpp"

#include <gtest/gtest.h>

namespace tovek::render {
namespace {

namespace fs = std::filesystem;

TEST(ShaderCompiler, NeededOnlyForDirect3D12WithoutTheOverride) {
    const core::Result<fs::path> exe = fs::path("/opt/tovek/tovek.exe");
    const auto present = [](const fs::path&) { return true; };
    const auto absent = [](const fs::path&) { return false; };

    // Without Direct3D 12, or with the layer's own compiler override, the
    // file is never looked for.
    for (const auto& [d3d12, overridden] : {std::pair{false, false}, std::pair{true, true}, std::pair{false, true}}) {
        // The `absent` probe makes a needed lookup fail, as below, so success with an empty
        // optional shows these cases skip it.
        auto r = locate_shader_compiler(d3d12, overridden, exe, absent);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->has_value());
    }

    auto found = locate_shader_compiler(true, false, exe, present);
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->has_value());
    // The first dereference opens the result, the second the optional; the library's name replaces
    // `tovek.exe` in the same directory.
    EXPECT_EQ(**found, fs::path("/opt/tovek/dxcompiler.dll"));
    EXPECT_EQ(shader_compiler_line(**found), "D3D12 shader compiler: DXC (/opt/tovek/dxcompiler.dll)");

    auto missing = locate_shader_compiler(true, false, exe, absent);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), kMissingCompilerText);

    // Byte 0xff occurs in no valid UTF-8, and `present` accepts every file, so only the path's
    // text can cause this error.
    auto bad_name = locate_shader_compiler(true, false, fs::path("/opt/t\xff/tovek.exe"), present);
    ASSERT_FALSE(bad_name);
    EXPECT_EQ(bad_name.error().message(), "invalid DXC path");

    const core::Result<fs::path> unknown = core::fail(core::other_error("no executable path"));
    auto no_exe = locate_shader_compiler(true, false, unknown, present);
    ASSERT_FALSE(no_exe);
    // The executable path's own error comes through with its message unchanged.
    EXPECT_EQ(no_exe.error().message(), "no executable path");
}

}  // namespace
}  // namespace tovek::render
