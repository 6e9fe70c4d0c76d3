#pragma once
// The seven functions of the import module "tovek_client_v1": public match
// state (teams, phase, tick), the mod's resolved settings and the two HUD
// panels. Each reads the calling mod's record through the instance's host
// data; a failure ends the callback with its text.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "defs/client_metadata.hpp"
#include "modhost/records.hpp"
#include "platform/wasm/instance.hpp"

namespace tovek::modhost {

// The per-mod record the host functions see.
struct ModRecord {
    defs::Component component;
    std::shared_ptr<const PublicSnapshot> snapshot;
    std::vector<PanelLine> pending_lines;
    std::uint64_t pending_bytes = 0;
};

// Whether the import `name` may be linked for a mod with these permissions:
// "forbidden client import {module}.{name}" or "client import permission
// not declared".
core::Status<> check_client_import(std::string_view module, std::string_view name,
                                   const std::vector<defs::ClientPermission>& permissions);

// Defines the seven functions, in the order team_count, team_value,
// team_label, phase, tick, config, panel. The instance's host data must be
// the mod's ModRecord.
void link_client_imports(wasm::Linker& linker);

}  // namespace tovek::modhost
