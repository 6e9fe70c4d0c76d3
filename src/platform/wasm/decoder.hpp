#pragma once
// Decodes the binary form of a module (version 1) into a Module. Only the
// binary format is checked here; validate_module checks the rest.

#include <cstdint>
#include <span>

#include "core/result.hpp"
#include "platform/wasm/module.hpp"

namespace tovek::wasm {

core::Result<Module> decode_module(std::span<const std::uint8_t> bytes);

}  // namespace tovek::wasm
