#pragma once
// The save-map screen: the path it proposes for the installed map and the
// checks a typed path passes before the map is snapshotted for export.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::frontend {

inline constexpr std::string_view kMapExportNotice = "Players and scores are not saved.";
inline constexpr std::string_view kJoinBeforeSaving = "Join a server before saving its map.";
inline constexpr std::string_view kMapNotReady = "Map is not ready.";

// "tovek-{name}-r{revision}.tmap" in the profile's "maps" folder, or the
// file name alone without a profile folder.
std::string proposed_map_export_path(std::string_view map_name, std::uint64_t revision,
                                     const std::optional<std::filesystem::path>& profile);

struct MapExportSubmit {
    bool export_running = false;
    bool playing = false;
    std::string_view typed;
    bool world_ready = false;
    bool description_ready = false;
};

// Nothing while an export runs (the submit is ignored); else the validated
// path, or the status line's text.
std::optional<core::Result<std::string>> check_map_export_submit(const MapExportSubmit& submit);

}  // namespace tovek::frontend
