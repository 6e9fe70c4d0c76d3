/*
 * Builds the proposed export path for a map and decides, from state the caller has gathered,
 * whether a typed path may go ahead.
 */
#include "frontend/screens/map_export_screen.hpp"

#include "frontend/file_names.hpp"

namespace tovek::frontend {

std::string proposed_map_export_path(std::string_view map_name, std::uint64_t revision,
                                     const std::optional<std::filesystem::path>& profile) {
    const std::string file = "tovek-" + map_file_name_part(map_name) + "-r" + std::to_string(revision) + ".tmap";
    if (!profile) return file;
    return (*profile / "maps" / file).string();
}

std::optional<core::Result<std::string>> check_map_export_submit(const MapExportSubmit& submit) {
    if (submit.export_running) return std::nullopt;
    if (!submit.playing) return core::Result<std::string>(core::fail(core::other_error(std::string(kJoinBeforeSaving))));
    auto path = map_file_name(submit.typed);
    // The name's own error is returned before readiness is looked at, so a bad name is reported
    // even while the map is not ready.
    if (!path) return path;
    if (!submit.world_ready || !submit.description_ready) {
        return core::Result<std::string>(core::fail(core::other_error(std::string(kMapNotReady))));
    }
    return path;
}

}  // namespace tovek::frontend
