#pragma once
// A join's attempt to reach a game server is the coordinator client's race
// of direct, punched and relayed paths; the browser uses it by these names.

#include "coordinator/game_path.hpp"
#include "coordinator/wire.hpp"

namespace tovek::frontend {

using InstanceKey = coordinator::InstanceKey;
using AssistanceListing = coordinator::AssistanceListing;
using GamePath = coordinator::GamePath;
using GameServerConnect = coordinator::GameServerConnect;
using coordinator::connect_game_server;
using coordinator::is_usable_endpoint_address;
using coordinator::probe_server_status;

}  // namespace tovek::frontend
