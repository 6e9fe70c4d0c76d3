#pragma once
// The one part of a mod package the client reads without running it: the
// custom section that carries the mod's metadata. The walk checks the
// package's size and header, steps over every section by its declared size
// and finds the single custom section of the wanted name.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace tovek::defs {

// A package is one module of at most 1 MiB.
inline constexpr std::size_t kMaxPackageBytes = 1'048'576;

inline constexpr std::string_view kServerModSection = "tovek.mod/4";
inline constexpr std::string_view kClientModSection = "tovek.client/2";

// One unsigned LEB128 of at most 32 bits (five bytes) starting at `cursor`,
// never reading at or past `limit`; the cursor is left after it. Longer
// encodings than needed are accepted. "truncated WASM length" or
// "overflowing WASM length".
core::Result<std::uint32_t> read_wasm_u32(std::span<const std::uint8_t> bytes, std::size_t limit,
                                          std::size_t& cursor);

// The content (after its name) of the one custom section named `name`, a
// view into `package`. The whole package is walked, so a second section of
// that name, or a malformed section after it, still fails: "invalid WASM
// header or artifact size", "truncated WASM length", "overflowing WASM
// length", "truncated WASM section", "truncated WASM custom section",
// "duplicate mod metadata section", "missing {name} metadata custom
// section". Nothing is allocated but an error text.
core::Result<std::span<const std::uint8_t>> find_wasm_custom_section(std::span<const std::uint8_t> package,
                                                                     std::string_view name);

}  // namespace tovek::defs
