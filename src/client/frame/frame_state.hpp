#pragma once
// What the frame keeps from one redraw to the next: its time model, the
// frame-time controller, the camera's subject and probe, the interface
// geometry it rebuilds every frame, and the job results taken during a
// frame until the frame hands them on.

#include <optional>
#include <string>

#include "client/diagnostics/objective_motion.hpp"
#include "client/frame/frame_time_controller.hpp"
#include "client/frame/world_preparation.hpp"
#include "client/instant.hpp"
#include "client/presentation/view_subject.hpp"
#include "draw2d/interface_geometry.hpp"
#include "present/camera_placement.hpp"
#include "sim/clock.hpp"

namespace tovek::client {

struct FrameState {
    sim::CostEstimate draw_cost;
    double work_budget_smoothed = 0.0;  // seconds
    FrameTimeController controller;
    ViewContext view_context;
    present::CameraProbeCache camera_probe;
    AnchorReach anchor_reach;
    draw2d::InterfaceGeometry interface;
    // The drawn objectives of the last presented frame (with --diagnostics).
    std::optional<ObjectiveSnapshot> objective_snapshot;
};

// The text a finished map export shows: "Map saved." or its failure. The
// frame that shows it decides where (the export screen's status line, else
// the feed), since the player may change screens while the export runs.
std::string map_export_notice(const std::optional<std::string>& failure);

// The amber of system messages in the feed.
inline constexpr draw2d::Rgba kSystemMessageColour{1.0f, 0.74f, 0.24f, 1.0f};

// The instant the renderer must finish by: the earlier of the frame's own
// deadline (start + interval - tick cost, the interval at most a tick) and
// the next tick's.
Instant render_deadline(Instant frame_start, sim::Duration interval, sim::Duration tick_cost, Instant last_idle,
                        sim::Duration lag) noexcept;

// The rounds of leftover work while no session plays: round r runs slot
// (r + frames) mod 4 (0 map export, 1 nothing, 2 content installation, 3
// replay files).
inline constexpr std::uint32_t kLeftoverRounds = 4;
inline std::uint32_t leftover_slot(std::uint32_t round, std::uint64_t frames) noexcept {
    return static_cast<std::uint32_t>((frames % kLeftoverRounds + round) % kLeftoverRounds);
}

}  // namespace tovek::client
