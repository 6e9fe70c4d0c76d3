#pragma once
// The distant cloud deck: one voxel-model cloud per jittered site of the
// simulation's cloud grid where the local cover shows one, tinted by the
// local weather, thinned by regional waves, darkened near storm cells, and
// written as 96-byte instance rows over several frames. Also the lightning
// glow inside the clouds and the cell windows the deck and its shadow share.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/vertex_layouts.hpp"
#include "render/weather/weather_visuals.hpp"
#include "sim/cloud_grid.hpp"

namespace tovek::render {

// A rectangle of whole cells; both corners carry the reference cell's y.
struct SkyWindow {
    world::Position min;
    world::Position max;
    friend bool operator==(const SkyWindow&, const SkyWindow&) = default;
};

// The cells from origin + low to origin + high, widened outwards to whole
// multiples of the cell size; every sum saturates to the cell range.
SkyWindow sky_window_span(const world::Cell3& origin, const std::array<double, 2>& low,
                          const std::array<double, 2>& high, double cell_size) noexcept;

struct CloudPlacement {
    world::Position position;
    Basis basis{};  // images of the model's x, y and z axes, scale included
    Vec3f tint{};   // sRGB-encoded multipliers
    float opacity = 0.0f;
};

struct CloudGlow {
    world::Position anchor;
    Vec3f inverse_radii{};  // horizontal, vertical, horizontal
    float amount = 0.0f;
};

// One incremental build of the deck's rows.
struct CloudInstanceBuild {
    std::optional<sim::CloudGridWalk> cursor;  // none: inactive
    sim::WeatherSample sample;
    // None marks a copy that failed for lack of memory.
    std::optional<std::vector<sim::TornadoSample>> tornadoes;
    std::optional<std::uint64_t> model;
    world::Cell3 frame_cell{};

    std::uint64_t sites_left() const noexcept { return cursor ? cursor->total - cursor->next : 0; }
};

struct CloudWrite {
    bool failed = false;
    std::uint64_t sites = 0;
};

// The number of quarter turns a hash gives: 0 to 3.
std::uint32_t quarter_turns(std::uint32_t x) noexcept;

// The square of cells around the eye inside which deck clouds can be seen.
std::optional<SkyWindow> cloud_deck_placement(const WeatherVisuals& v, const world::Position& eye,
                                              float view_distance, float fov_degrees, std::uint32_t viewport_height);
// Whether a site shows a cloud, and how.
std::optional<CloudPlacement> place_cloud(const WeatherVisuals& v, const sim::WeatherSample& sample,
                                          const world::Position& site, std::uint32_t site_hash, float fade,
                                          std::span<const sim::TornadoSample> tornadoes);
CloudInstanceBuild cloud_snapshot(const WeatherVisuals& v, const sim::WeatherSample& sample, const SkyWindow& window,
                                  const world::Cell3& frame_cell, std::uint32_t site_limit);
// Advances a build by at most `budget` sites, appending their rows.
CloudWrite write_cloud_instances(CloudInstanceBuild& build, const WeatherVisuals& v, std::vector<CloudInstance>& rows,
                                 std::uint64_t budget);

std::optional<world::Position> column_point_at_height(const world::Position& p, std::int64_t base_y,
                                                      float height) noexcept;
std::optional<CloudGlow> lightning_glow(const WeatherVisuals& v, float frame_fraction);
// The camera's cloud_glow_origin and cloud_glow_radius; zero without a glow.
std::array<std::array<float, 4>, 2> cloud_glow(const WeatherVisuals& v, float frame_fraction,
                                               const world::Cell3& reference);

// A placement as a row relative to a reference cell, its opacity held to a
// whole 1/255 step, with the glow (or zeros).
CloudInstance cloud_row(const CloudPlacement& placement, const world::Cell3& reference,
                        const std::optional<CloudGlow>& glow);

// The smoothstep of x clamped to [0, 1].
float smooth_unit(float x) noexcept;

}  // namespace tovek::render
