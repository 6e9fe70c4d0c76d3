#pragma once
// The checks that tie the map-placed definitions to the rest of a
// definition list: owning teams, the one resource bank, supplies that need
// loadouts, and control-point links resolved to table indices.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "defs/definition.hpp"

namespace tovek::defs {

core::Status<> check_target_teams(std::span<const Definition> definitions);
core::Status<> check_resource_banks(std::span<const Definition> definitions);
core::Status<> check_supply_loadouts(std::span<const Definition> definitions, std::size_t resolved_loadouts);

// Control-point ids to their position among the control points.
using ControlPointIndex = std::unordered_map<std::string_view, std::uint16_t>;

core::Result<std::uint16_t> resolve_control_point_link(const ControlPointDef& point, std::string_view link,
                                                       const ControlPointIndex& index);

// The control points in list order, each with its links as table indices.
struct ControlPointEntry {
    const ControlPointDef* point = nullptr;
    std::vector<std::uint16_t> links;
};
core::Result<std::vector<ControlPointEntry>> build_control_point_table(std::span<const Definition> definitions);

}  // namespace tovek::defs
