#pragma once
// The smoke test's view of a real client session, and the environment the
// program runs the scenarios in: the system clock, real sleeps, sessions
// joined over the network and standard output.

#include <memory>

#include "client/shell/output.hpp"
#include "client/smoke/smoke.hpp"

namespace tovek::net {
class ClientSession;
}

namespace tovek::client {

SmokeEnvironment session_smoke_environment(LineOutput& out);

// A smoke client over a session; the scenarios drive it as they are
// written: only a session error of a request ends them.
std::unique_ptr<SmokeClient> session_smoke_client(net::ClientSession session);

// The join line's counts: terrain pages (0 for an empty or uniformly solid
// root, 1 for a single page, else the root interior's page count) and the
// world's water entries.
std::pair<std::uint64_t, std::uint64_t> smoke_world_counts(const world::World& world);

}  // namespace tovek::client
