#pragma once
// How a water surface corner moves between heights: a smoothstep from the
// height on screen to the new one over a short time, shared by every corner
// that one world change moved (the motion memo), and the attribute record
// the water vertex shader reads. Also the rules for which changed cells
// reach a chunk's local water and how shelter values are smoothed.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "render/vertex_layouts.hpp"
#include "world/position.hpp"

namespace tovek::render {

// The animation of one corner; heights are offsets from reference_y.
struct WaterMotion {
    std::int64_t reference_y = 0;
    double start = 0.0;  // seconds on the renderer's clock
    float previous_height = 0.0f;
    std::array<float, 2> previous_current{};
    float target_height = 0.0f;
    std::array<float, 2> target_current{};
    float duration = 0.0f;  // seconds
    friend bool operator==(const WaterMotion&, const WaterMotion&) = default;
};

struct WaterMotionKey {
    world::Position position;
    std::array<float, 2> current{};
    bool has_source = false;
    friend bool operator==(const WaterMotionKey&, const WaterMotionKey&) = default;
};
struct WaterMotionKeyHash {
    std::size_t operator()(const WaterMotionKey& k) const noexcept;
};

// Motions started by the latest world change, so that every corner it moved
// starts together and corners shared by two chunks agree.
struct WaterMotionMemo {
    double change_time = 0.0;
    bool enabled = false;
    std::unordered_map<WaterMotionKey, WaterMotion, WaterMotionKeyHash> motions;

    void note_change(double now) {
        change_time = now;
        enabled = true;
        motions.clear();
    }
    void switch_off() {
        enabled = false;
        motions.clear();
    }
};

// The motion of a corner at `position` with its water current: at once
// without a recent change; else from the height shown at the change time
// to the new one over clamp(time since the previous start, 1/60, 0.12) s.
WaterMotion interpolate_water_height(WaterMotionMemo& memo, const world::Position& position,
                                     const std::array<float, 2>& current, const std::optional<WaterMotion>& previous,
                                     bool has_source);

// The two parts of a start time: a multiple of 1024 s and the rest, so the
// shader subtracts large clocks part by part without losing precision.
std::array<float, 2> split_water_time(double seconds) noexcept;

// The vertex attributes: shelter (wind exposure, sky openness), the target
// current, the previous height and current with the duration, the start
// time in two parts and the target height; heights relative to origin_y.
WaterSurfaceAttributes water_surface_attributes(const WaterMotion& motion, float wind_exposure, float sky_openness,
                                                std::int64_t origin_y) noexcept;

// The box of a chunk's local water corners relative to its origin.
struct WaterBox {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

// Whether a change at the cell (dx, dy, dz from the chunk origin) can alter
// local water inside the box: within 8 cells across and 3.6 above its top,
// or further along an axis it is aligned with, inside the 0.65 slope of the
// tilted sky rays.
bool local_water_affected_by_cell(const std::optional<WaterBox>& box, float dx, float dy, float dz) noexcept;

// The share of the remaining difference a shelter value closes after
// `ticks` 1/60 s ticks (time constant 0.75 s).
float shelter_smoothing(std::uint32_t ticks) noexcept;

}  // namespace tovek::render
