#pragma once
// The client's eye-centred weather: rain drops and their splashes, the
// lightning strike being shown, how sheltered the eye is, the ambience gains
// and the tornadoes of the frame. The simulation owns the weather itself;
// this state turns the sampled weather into what the player sees and hears,
// alike on every client from the same seeds. The renderer reads it while it
// prepares a frame (sun, moon, lightning, rain, clouds, storm cells, funnels).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "defs/hazards.hpp"
#include "defs/weather.hpp"
#include "platform/os/clock.hpp"
#include "render/instance_batches.hpp"
#include "render/weather/rain_audio.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_state.hpp"
#include "world/position.hpp"
#include "world/terrain.hpp"

namespace tovek::world {
struct World;
}

namespace tovek::render {

using Vec3f = std::array<float, 3>;

// A prepared weather model: its key in the presentation's model table, the
// centre and radius of its bounding sphere.
struct WeatherModel {
    std::uint64_t id = 0;
    Vec3f centre{};
    float radius = 0.0f;
};

struct ModelBox {
    Vec3f min{};
    Vec3f max{};
};

// The models of one tornado profile, by profile index.
struct TornadoModels {
    std::uint64_t funnel = 0;
    std::uint64_t dust = 0;
    std::uint64_t storm = 0;
};

// The session's weather set-up as content installation prepared it.
struct WeatherPresentation {
    defs::Weather weather;
    // The tornado profiles in key order: a shape's profile index addresses them.
    std::vector<defs::TornadoProfile> profiles;
    std::optional<WeatherModel> drop;
    std::optional<WeatherModel> splash;
    std::optional<WeatherModel> lightning;
    std::optional<std::pair<WeatherModel, WeatherModel>> celestial;  // sun, moon
    // The cloud model: its key when its mesh was prepared, its local box.
    std::optional<std::uint64_t> cloud_model;
    std::optional<ModelBox> cloud_bounds;
    std::vector<TornadoModels> tornado_models;  // by profile index
    RainSurfaceBinding rain_binding;
    std::uint64_t shadow_texel_budget = 0;

    // The set-up of a weather record, its tornado profiles listed in key order.
    static WeatherPresentation of(defs::Weather weather);
    bool fronts() const noexcept { return weather.clouds && weather.clouds->fronts; }
    float front_span() const noexcept { return weather.clouds ? weather.clouds->span : 0.0f; }
};

struct RainDrop {
    world::Position position;
    world::Position previous;
    Vec3f velocity{};
    Vec3f normal{0.0f, 1.0f, 0.0f};
    float age = 0.0f;  // 100 marks a dead drop
    bool landed = false;
};

enum class StrikeKind : std::uint8_t { Ground, Cloud };

struct LightningStrike {
    world::Position position;
    std::uint32_t tick = 0;
    std::uint32_t seed = 0;
    float energy = 0.0f;
    StrikeKind kind = StrikeKind::Ground;
    float age = 0.0f;
};

struct TornadoGroundColour {
    bool found = false;
    Vec3f colour{};
};

inline constexpr float kDeadDropAge = 100.0f;

// The view frustum as six planes over positions relative to the camera's
// cell: a point p is inside every plane when n·p + w >= 0.
struct ViewFrustum {
    std::array<std::array<float, 4>, 6> planes{};

    // Whether a model's bounding sphere, as a box placed by the basis (the
    // images of its axes) and the translation, may be visible.
    bool intersects_box(const WeatherModel& model, const Translation& t, const Basis& basis) const noexcept;
    // Whether an axis-aligned box, by its centre and half extents, may be.
    bool intersects_aabb(const Vec3f& centre, const Vec3f& half) const noexcept;
};

struct RainLimits {
    std::uint64_t drops = 0;  // drops to consider
    std::uint64_t rows = 0;   // the ordinal below which a drop may add a row
};

struct RainRowCount {
    std::uint64_t considered = 0;
    std::uint64_t visible = 0;
    friend bool operator==(const RainRowCount&, const RainRowCount&) = default;
};

class WeatherVisuals {
public:
    std::optional<world::WorldBounds> world_bounds;
    sim::CostEstimate step_cost;
    sim::CostEstimate spawn_cost;
    std::optional<WeatherPresentation> presentation;
    std::vector<RainDrop> drops;  // oldest first
    std::vector<float> rain_audio_targets;
    std::vector<float> rain_audio_gains;
    std::vector<sim::TornadoSample> tornadoes;
    std::vector<TornadoGroundColour> tornado_ground_colours;
    sim::BudgetCarry step_time_carry;
    sim::BudgetCarry spawn_time_carry;
    std::optional<LightningStrike> strike;
    std::uint64_t spawned_ahead = 0;
    std::uint64_t spawned = 0;
    std::uint64_t rejected = 0;
    std::uint64_t landed = 0;
    std::uint64_t probe_work = 0;
    std::array<float, 2> audio_gains{};     // wind, rain
    std::array<float, 2> shelter{};         // wind, rain; 0 open, 1 sheltered
    std::array<float, 2> shelter_target{};  // wind, rain
    std::uint64_t lightning_events = 0;
    float spawn_carry = 0.0f;
    std::uint32_t spawn_counter = 0;
    float rain_shelter = 0.0f;
    float rain_at_eye = 0.0f;
    float rain_reduction = 0.0f;
    bool shelter_ready = false;
    bool reduced_lightning_flashes = false;

    // Clears everything and keeps the new set-up (at each content installation).
    void reset(std::optional<WeatherPresentation> next);
    // What the application does on a step it does not update the weather.
    void idle_without_weather() noexcept;
    // The drops the rain may hold under `rain_reduction`: its particle limit
    // scaled down, rounded toward zero; 0 without rain.
    std::uint64_t drop_capacity() const noexcept;
    // Drops beyond that capacity go at once, the newest first, so a frame
    // that sheds effects sheds the rain already falling too.
    void shed_excess_drops() noexcept;

    // The per-idle-step update: sky at the eye, shelter, ambience gains, the
    // strike's age and the rain, under `budget` measured on `clock`.
    void update(const world::World& world, const world::Position& eye, const Vec3f& forward,
                const sim::WeatherSample& sample, std::uint32_t tick, sim::Duration budget, const os::Clock& clock);

    // The base wind, regionally weakened, plus every tornado's pull.
    Vec3f wind_at(const sim::WeatherSample& sample, const world::Position& position) const noexcept;
    float haze_height() const noexcept;

    // Sun then moon at unit distance, dimmed by the cloud cover between.
    void daylight_instances(const sim::WeatherSample& sample, const world::Position& camera,
                            TintedBatches& batches) const;
    void lightning_instances(float sub_tick, const world::Position& camera, float pixel_scale,
                             TintedBatches& batches) const;
    float lightning_flash(float sub_tick) const noexcept;

    RainRowCount rain_instances(const world::Position& camera, float sub_tick, const ViewFrustum& frustum,
                                sim::Duration budget, const os::Clock& clock, const RainLimits& limits,
                                WeatherBatches& batches) const;

    const defs::TornadoProfile& profile_of(const sim::TornadoSample& shape) const;
};

// One ground colour per tornado: the voxel colour of the surface under its foot.
std::vector<TornadoGroundColour> tornado_ground_colours(const world::World& world,
                                                        std::span<const sim::TornadoSample> tornadoes);

// The funnel top of a tornado, where its storm cell hangs; none when the
// position leaves the world's number range.
std::optional<world::Position> storm_centre(const sim::TornadoSample& shape) noexcept;

// A position relative to a reference cell, rounded to floats.
Vec3f relative_to_cell(const world::Position& p, const world::Cell3& cell) noexcept;

// The sRGB transfer function of a linear value.
float encode_srgb(float linear) noexcept;

}  // namespace tovek::render
