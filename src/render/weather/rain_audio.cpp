/*
 * Binds rain sounds to surface indices, then measures how loudly rain lands on each of those
 * surfaces near the listener. The binding comes first, since its indices decide which slot of
 * `levels` a hit feeds. Each update clears the levels, follows a three by three grid of rays down
 * the rain, takes the nearer of the solid and water hits, and adds the local rain there, faded by
 * distance.
 */
#include "render/weather/rain_audio.hpp"

#include <algorithm>
#include <cmath>

#include "sim/wave_regional.hpp"
#include "sim/weather_sample.hpp"
#include "world/world.hpp"
#include "world/world_ray_query.hpp"
#include "world/world_water_query.hpp"

namespace tovek::render {

namespace {

// The material entries of a binding: each material with the surface index
// its sound name received.
std::map<std::string, std::uint64_t> rain_surface_audio_entries(
    const std::map<std::string, std::string>& materials, const std::map<std::string, std::uint64_t>& by_name) {
    std::map<std::string, std::uint64_t> out;
    // `at` relies on every material's sound having been bound before this call; a name absent from
    // `by_name` would throw.
    for (const auto& [material, sound] : materials) out.emplace(material, by_name.at(sound));
    return out;
}

}  // namespace

core::Result<RainSurfaceBinding> bind_rain_surface_audio(const std::optional<defs::RainAudio>& rain_audio,
                                                         const std::map<std::string, std::uint64_t>& prepared) {
    RainSurfaceBinding out;
    if (!rain_audio) return out;
    std::map<std::string, std::uint64_t> by_name;
    // Returns the index a name already holds, or appends its prepared sound and hands out the next
    // one. Grass and leaves sharing one sound and stone with another get 0, 0 and 1, so the first
    // two add to the same level.
    auto bind = [&](const std::string& name) -> core::Result<std::uint64_t> {
        if (auto seen = by_name.find(name); seen != by_name.end()) return seen->second;
        const auto found = prepared.find(name);
        if (found == prepared.end()) return core::fail(core::other_error("missing rain surface audio " + name));
        const std::uint64_t index = out.sounds.size();
        out.sounds.push_back(found->second);
        by_name.emplace(name, index);
        return index;
    };
    for (const auto& [material, sound] : rain_audio->materials) {
        (void)material;
        TOVEK_TRY(const std::uint64_t index, bind(sound));
        (void)index;
    }
    if (rain_audio->water) {
        TOVEK_TRY(const std::uint64_t index, bind(*rain_audio->water));
        out.water = index;
    }
    out.materials = rain_surface_audio_entries(rain_audio->materials, by_name);
    return out;
}

std::uint32_t update_rain_audio(const RainSurfaceBinding& binding, const world::World& world, const world::Position& listener,
                                const std::array<float, 3>& direction, float radius, const RainAudioWeather& weather,
                                std::span<float> levels) {
    std::fill(levels.begin(), levels.end(), 0.0f);
    // The climb to the sky divides by the downward part of the direction, so level, rising or
    // near-level rain stops here. The negated test also catches NaN. The levels are already zero
    // by then, so an early return means silence.
    if (binding.sounds.empty() || !(direction[1] < -0.001f) || weather.sample == nullptr) return 0;
    const sim::WeatherSample& sample = *weather.sample;
    const world::WorldBounds& bounds = world.bounds;
    const double dir_x = direction[0], dir_y = direction[1], dir_z = direction[2];
    for (int k = -1; k <= 1; ++k) {
        for (int i = -1; i <= 1; ++i) {
            // With radius 10 the rays aim at points -4.5, 0 and 4.5 cells to the side, all 10
            // cells below the listener.
            const double dx = 0.45 * double(radius) * i;
            const double dz = 0.45 * double(radius) * k;
            const auto end = listener.translate({dx, -double(radius), dz});
            if (!end) continue;
            // Back along the rain to the top of the world.
            const double height = end->relative_to({end->cell[0], bounds.max[1], end->cell[2]})[1];
            // An end point 20 cells under the top with a downward part of 0.5 needs t = 40. One at
            // or above the top gets t = 0, so start and end coincide and the length check below
            // drops the ray.
            const double t = std::max(-height, 0.0) / -dir_y;
            const auto start = end->translate({-dir_x * t, -dir_y * t, -dir_z * t});
            if (!start) continue;
            const world::Vec3d span = end->difference(*start);
            const double length = std::sqrt(span[0] * span[0] + span[1] * span[1] + span[2] * span[2]);
            if (!(length >= 0.001)) continue;

            std::optional<double> solid_fraction;
            std::optional<std::uint64_t> solid_surface;
            world::RayQueryContext context(world);
            const std::array<float, 3> unit{float(span[0] / length), float(span[1] / length), float(span[2] / length)};
            if (auto hit = world.query_clipped_region(*start, unit, float(length), bounds, context);
                hit && context.known) {
                // The fraction is kept even when the material has no bound sound, so such a solid
                // still hides water behind it and the ray adds nothing.
                solid_fraction = double(hit->distance) / length;
                const auto voxel = world.voxel_at(hit->cell);
                if (voxel && voxel->material >= 1 && world.materials &&
                    std::size_t(voxel->material) <= world.materials->size()) {
                    const auto bound = binding.materials.find((*world.materials)[voxel->material - 1].id);
                    if (bound != binding.materials.end()) solid_surface = bound->second;
                }
            }
            const auto water = world::canonical_water_surface(world, *start, *end);

            std::optional<std::uint64_t> surface;
            double fraction = 0.0;
            // Both fractions run along the same start-to-end span, so the smaller is what the rain
            // meets first. At equal fractions the solid wins.
            if (water && (!solid_fraction || water->fraction < *solid_fraction)) {
                surface = binding.water;
                fraction = water->fraction;
            } else if (solid_fraction) {
                surface = solid_surface;
                fraction = *solid_fraction;
            }
            if (!surface || *surface >= levels.size()) continue;
            const auto point = world::Position::lerp(*start, *end, std::clamp(fraction, 0.0, 1.0));
            if (!point) continue;

            float l = sim::local_conditions_at(sample, *point, bounds, weather.fronts, weather.front_span).rain;
            if (sample.regional_present) {
                const auto w = sim::regional_wave({sample.regional, sample.seed, sample.cloud_span}, *point, bounds,
                                                  sample.cloud_offset);
                // A wave of 1 leaves the rain as it is and a wave of 0 takes off the full
                // contrast; wave 0.5 with contrast 0.4 scales it by 0.8.
                if (w) l *= 1.0f - (1.0f - *w) * sample.regional.contrast;
            }
            const world::Vec3d d = point->difference(listener);
            const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // Fades with the squared distance: a hit at half the radius counts 0.75, one at the
            // radius or beyond counts 0.
            const double share = std::clamp(1.0 - d2 / (double(radius) * radius), 0.0, 1.0);
            // Each ray carries a ninth, so nine full-share hits on one surface under rain of 1 add
            // up to 1.
            levels[*surface] += float(double(l) * share / 9.0);
        }
    }
    return 9;
}

}  // namespace tovek::render
