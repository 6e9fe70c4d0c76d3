#pragma once
// Start-up's look for the Direct3D 12 shader compiler library beside the
// executable. It matters only when Direct3D 12 is among the backends and the
// GPU layer's own override of that compiler is not set; this client's
// backends are OpenGL and the fake one, so it answers "not needed" here.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace tovek::render {

inline constexpr const char* kShaderCompilerFile = "dxcompiler.dll";
inline constexpr const char* kInvalidCompilerPathText = "invalid DXC path";
inline constexpr const char* kMissingCompilerText =
    "Windows D3D12 requires dxcompiler.dll beside tovek.exe; stage the renderer runtime as documented in WINDOWS.md";

// The compiler's full path, none when it is not needed, or the start-up
// failure text. `exe_path` is the executable's own path or the error of
// finding it.
core::Result<std::optional<std::filesystem::path>> locate_shader_compiler(
    bool d3d12_among_backends, bool compiler_override_set, const core::Result<std::filesystem::path>& exe_path,
    const std::function<bool(const std::filesystem::path&)>& exists);

// The line start-up writes once the compiler is found.
std::string shader_compiler_line(const std::filesystem::path& path);

}  // namespace tovek::render
