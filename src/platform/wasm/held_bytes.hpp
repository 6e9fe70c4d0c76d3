#pragma once
// The heap memory a compiled module holds, so that its owner can charge it
// to a memory budget: every vector by its capacity and every string beyond
// its inline buffer, at any depth. Allocator overhead is not counted.

#include <cstdint>

namespace tovek::wasm {

struct CompiledModule;

std::uint64_t held_bytes(const CompiledModule& compiled) noexcept;

}  // namespace tovek::wasm
