#pragma once
// Fixed limits of every module the engine accepts and of every call it runs.

#include <cstddef>
#include <cstdint>

namespace tovek::wasm {

inline constexpr std::uint32_t kMaxGlobals = 1'000;
inline constexpr std::uint32_t kMaxFunctions = 10'000;
inline constexpr std::uint32_t kMaxTables = 100;
inline constexpr std::uint32_t kMaxElementSegments = 1'000;
inline constexpr std::uint32_t kMaxMemories = 1;
inline constexpr std::uint32_t kMaxDataSegments = 1'000;
inline constexpr std::uint32_t kMaxParams = 32;
inline constexpr std::uint32_t kMaxResults = 32;
// Once the code entries total this many bytes, their average size must be
// at least kMinAverageBodySize.
inline constexpr std::uint64_t kAverageBodyThreshold = 1'000;
inline constexpr std::uint64_t kMinAverageBodySize = 40;

inline constexpr std::uint32_t kMaxMemoryPages = 65'536;
inline constexpr std::uint64_t kPageSize = 65'536;
// Elements of all tables of one instance together, whether a table declares
// them or grows to them: 8 bytes each, so 80 MB of elements however many
// tables a module has. A table that grows keeps a vector's spare room, at
// most as much again as it holds, so the tables' storage stays within
// 160 MB. Far above any module's need (a function table holds at most
// kMaxFunctions entries), and it holds with no storage limiter too.
inline constexpr std::uint64_t kMaxTableElements = 10'000'000;

inline constexpr std::uint32_t kMaxCallDepth = 64;
inline constexpr std::uint32_t kInitialStackBytes = 1'000;
inline constexpr std::uint32_t kMaxStackBytes = 65'536;
inline constexpr std::size_t kMaxIdleStacks = 2;

}  // namespace tovek::wasm
