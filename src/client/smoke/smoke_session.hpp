#pragma once
// The smoke test's view of a real client session, and the environment the
// program runs the scenarios in: the system clock, real sleeps, sessions
// joined over the network and standard output.

#include "client/shell/output.hpp"
#include "client/smoke/smoke.hpp"

namespace tovek::client {

SmokeEnvironment session_smoke_environment(LineOutput& out);

// The join line's counts: terrain pages (0 for an empty or uniformly solid
// root, 1 for a single page, else the root interior's page count) and the
// world's water entries.
std::pair<std::uint64_t, std::uint64_t> smoke_world_counts(const world::World& world);

}  // namespace tovek::client
