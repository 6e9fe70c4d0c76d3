#pragma once
// Where the cloud shadow mask lies and how it is filled: a window of cells
// around the eye wide enough for the slanted lookups of every lit point,
// then, over several frames under a work and a time budget, the mask is
// cleared and one disc stamped per deck cloud and per storm cell.

#include <cstdint>
#include <optional>
#include <vector>

#include "render/weather/cloud_deck.hpp"
#include "render/weather/cloud_shadows.hpp"

namespace tovek::render {

struct CloudShadowWindow {
    world::Cell3 min{};  // y: the world's minimum
    world::Cell3 max{};  // y: the world's maximum
    std::uint64_t texel_budget = 0;
    float texel_size = 0.0f;  // cells per texel before the fit
    float darkening = 0.0f;
    float plane_height = 0.0f;  // above the world's minimum cell

    double extent_x() const noexcept;
    double extent_z() const noexcept;
};

struct CloudShadowBuild {
    std::optional<sim::CloudGridWalk> cursor;  // none: inactive or used up
    sim::WeatherSample sample;
    std::optional<ShadowDisc> disc;
    std::vector<sim::TornadoSample> tornadoes;
    std::size_t next_tornado = 0;
    CloudShadowWindow window;
    std::uint64_t cleared = 0;
    bool done = false;
};

std::optional<CloudShadowWindow> cloud_shadow_window(const WeatherVisuals& v, const world::Position& eye,
                                                     const Vec3f& light, float view_distance);
// The mask sizing inputs of a window.
ShadowFit shadow_fit(const CloudShadowWindow& window, std::uint32_t max_dimension, float scale) noexcept;
std::optional<CloudShadowBuild> cloud_shadow_snapshot(const WeatherVisuals& v, const sim::WeatherSample& sample,
                                                      const CloudShadowWindow& window);
// Work units: a byte cleared, a site or tornado visited, a texel stamped.
std::uint64_t build_cloud_shadow(CloudShadowBuild& build, const WeatherVisuals& v, CloudShadows& mask,
                                 std::uint64_t work_budget, sim::Duration time_budget, const os::Clock& clock);

}  // namespace tovek::render
