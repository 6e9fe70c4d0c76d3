#pragma once
// The message of the checks that guard states the world's own code never
// builds.

namespace tovek::world {

inline constexpr const char* kUnreachable = "internal error: entered unreachable code";

}  // namespace tovek::world
