/*
 * Resolves the compiler library to a path next to the executable, asking the caller's `exists`
 * whether it is there, and formats the line that reports it.
 */
#include "render/shader_compiler.hpp"

#include <cstdint>
#include <span>

#include "platform/wasm/reader.hpp"

namespace tovek::render {

core::Result<std::optional<std::filesystem::path>> locate_shader_compiler(
    bool d3d12_among_backends, bool compiler_override_set, const core::Result<std::filesystem::path>& exe_path,
    const std::function<bool(const std::filesystem::path&)>& exists) {
    // Tested before exe_path, so a failure to find the executable matters only when the library is
    // needed.
    if (!d3d12_among_backends || compiler_override_set) return std::optional<std::filesystem::path>{};
    if (!exe_path) return core::fail(exe_path.error());
    const std::filesystem::path candidate = exe_path->parent_path() / kShaderCompilerFile;
    if (!exists(candidate)) return core::fail(core::Error(core::ErrorKind::NotFound, kMissingCompilerText));
    const std::string& native = candidate.native();
    // A file that exists can still have a path that is not UTF-8; such a path is refused.
    if (!wasm::is_valid_utf8({reinterpret_cast<const std::uint8_t*>(native.data()), native.size()})) {
        return core::fail(core::invalid_data(kInvalidCompilerPathText));
    }
    return std::optional<std::filesystem::path>{candidate};
}

std::string shader_compiler_line(const std::filesystem::path& path) {
    return "D3D12 shader compiler: DXC (" + path.native() + ")";
}

}  // namespace tovek::render
