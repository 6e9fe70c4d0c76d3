#pragma once
// The pieces of a frame's world preparation that decide rather than draw:
// which subject the camera is prepared for and when that changes, the
// render scale, the camera's near plane and probe radius for the window's
// shape, the reach the camera must keep clear, and the rotating work slots
// that share out the offered work time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "client/presentation/renderer_port.hpp"
#include "client/presentation/view_subject.hpp"
#include "defs/weapon.hpp"
#include "net/session/digest.hpp"
#include "platform/os/clock.hpp"
#include "sim/duration.hpp"

namespace tovek::net {
struct SessionContent;
struct SessionRecord;
}  // namespace tovek::net

namespace tovek::client {

// The scale the scene is drawn at: the controller's quality, clamped to
// [0.5, 1], while it applies, else 1; and the scaled surface size.
float render_scale(float quality, bool quality_applies) noexcept;
SurfaceSize scaled_surface_size(float scale, SurfaceSize window) noexcept;

// The near plane and probe radius of a window's shape (the presentation's
// camera clearance at width / height).
struct CameraParameters {
    float near = 0.05f;
    float probe_radius = 0.053f;
};
CameraParameters camera_parameters(float fov_degrees, std::uint32_t width, std::uint32_t height) noexcept;

// 2.7739863 plus the longest reach of a melee tool or a building tool (the
// latter counted at most 6), 0 without either.
float anchor_reach(std::span<const defs::WeaponDef* const> weapons) noexcept;
// The same over the content's own weapon table (none without content).
float anchor_reach(const net::SessionContent* content) noexcept;

// The anchor reach of the session's weapons for each frame that follows a
// subject: the server chooses how many weapons there are, so the walk is
// made once per installed content (known by its identity), not per frame.
class AnchorReach {
public:
    float of(const net::SessionRecord& r) noexcept;

private:
    std::optional<net::Digest> identity_;
    float reach_ = 0.0f;
};

// The work slots: 11, and a twelfth while a replay-file job exists.
inline constexpr std::uint32_t kWorkSlots = 11;
inline constexpr std::uint32_t kMeshingSlot = 1;
inline constexpr std::uint32_t kStormSlot = 10;

class WorkSlots {
public:
    virtual ~WorkSlots() = default;
    // Runs one slot with its share (the slot checks its own conditions).
    // Answers the storm charge of slot 10 (zero for the others), or the
    // failure text that ends the frame.
    virtual std::optional<std::string> run(std::uint32_t slot, sim::Duration share, sim::Duration& storm_charge) = 0;
};

struct SlotLoop {
    sim::Duration loop_time;     // from the loop's start to its end
    sim::Duration storm_charge;  // what the local storms added
    std::optional<std::string> failure;
};

// One frame's pass over the slots: each gets an equal share of what is left
// of `budget`, the first slot rotates with `frames`, an unprepared view runs
// only the overview and meshing slots, and a zero share leaves only the
// storms and meshing (with nothing) to run.
SlotLoop run_work_slots(const os::Clock& clock, sim::Duration budget, std::uint32_t slot_count, std::uint64_t frames,
                        bool view_prepared, WorkSlots& slots);

}  // namespace tovek::client
