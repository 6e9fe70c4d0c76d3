#pragma once
// A small weather world (floor, roof, overhang, pool) and weather set-ups
// for the weather visuals tests; a clock that stands still or steps.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/os/clock.hpp"
#include "render/weather/weather_visuals.hpp"
#include "world/world.hpp"

namespace tovek::render::weather_test {

inline constexpr std::uint32_t kStone = 0x01336699u;  // solid, colour 0x99 0x66 0x33

inline world::Position at(const world::Cell3& cell, const world::Offset3& offset = {0.5f, 0.5f, 0.5f}) {
    auto p = world::Position::create(cell, offset);
    EXPECT_TRUE(p.has_value());
    return p.value_or(world::Position{});
}

inline void fill(world::World& w, const world::Cell3& lo, const world::Cell3& hi, std::uint16_t material = 1) {
    for (std::int64_t y = lo[1]; y < hi[1]; ++y)
        for (std::int64_t z = lo[2]; z < hi[2]; ++z)
            for (std::int64_t x = lo[0]; x < hi[0]; ++x)
                ASSERT_TRUE(w.set_voxel({x, y, z}, kStone | (std::uint64_t{material} << 32)));
}

// Water over columns [x0, x1) × [z0, z1) from `bottom` up to `top` (1/256 cell).
inline void put_pool(world::World& w, std::int64_t x0, std::int64_t x1, std::int64_t z0, std::int64_t z1,
                     std::uint64_t bottom, core::u128 top) {
    for (std::int64_t z = z0; z < z1; ++z)
        for (std::int64_t x = x0; x < x1; ++x) {
            world::WaterRegion r;
            r.x0 = static_cast<std::uint64_t>(x - w.bounds.min[0]);
            r.z0 = static_cast<std::uint64_t>(z - w.bounds.min[2]);
            r.x1 = r.x0 + 1;
            r.z1 = r.z0 + 1;
            r.bottom = bottom;
            r.top = top;
            ASSERT_TRUE(w.replace_water_column(r.x0, r.z0, std::span(&r, 1)));
        }
}

// Cells x, z in [-16, 16), y in [0, 32): a floor below y = 4 (material 1);
// a roof at y = 10 over x in [-12, 6), z in [-12, 0); an overhang at y = 7
// over x in [8, 12), z in [8, 12); a pool at x, z in [-4, 0) × [4, 8) with
// water from the floor up to y = 6.5.
inline world::World small_world() {
    auto made = world::World::create({{-16, 0, -16}, {16, 32, 16}});
    EXPECT_TRUE(made.has_value());
    world::World w = std::move(*made);
    world::Material stone;
    stone.id = "stone";
    EXPECT_TRUE(w.set_materials({stone}));
    fill(w, {-16, 0, -16}, {16, 4, 16});
    fill(w, {-12, 10, -12}, {6, 11, 0});
    fill(w, {8, 7, 8}, {12, 8, 12});
    put_pool(w, -4, 0, 4, 8, 4, 6 * 256 + 128);
    return w;
}

inline defs::WeatherRain rain_settings() {
    defs::WeatherRain r;
    r.radius = 8.0f;
    r.height = 12.0f;
    r.speed = 12.0f;
    r.drops_per_second = 600.0f;
    r.max_particles = 4000;
    r.size = {0.02f, 0.5f, 0.02f};
    r.splash_size = 0.2f;
    r.splash_seconds = 0.25f;
    return r;
}

inline WeatherPresentation rainy_presentation() {
    defs::Weather w;
    w.seed = 99;
    w.rain = rain_settings();
    WeatherPresentation p = WeatherPresentation::of(w);
    p.drop = WeatherModel{1, {0.0f, 0.0f, 0.0f}, 1.0f};
    p.splash = WeatherModel{2, {0.0f, 0.0f, 0.0f}, 1.0f};
    return p;
}

inline sim::WeatherSample rain_sample(float rain) {
    sim::WeatherSample s;
    s.rain = rain;
    s.fog_end = 200.0f;
    s.cloud_tint = {1.0f, 1.0f, 1.0f};
    return s;
}

// A clock that moves only when told.
inline os::ManualClock standing_clock() { return os::ManualClock(os::MonotonicTime{std::chrono::seconds(10)}); }

// A clock that moves on by a fixed step at every reading, and further when
// told: timed work takes a known time that grows with what it does, so
// learned costs are nonzero and the same on every machine.
class SteppingClock final : public os::Clock {
public:
    explicit SteppingClock(std::chrono::nanoseconds step) : step_(step.count()) {}
    os::MonotonicTime now_monotonic() const override {
        return os::MonotonicTime{std::chrono::seconds(10)} + std::chrono::nanoseconds(offset_ += step_);
    }
    os::WallTime now_wall() const override { return os::WallTime{} + std::chrono::nanoseconds(offset_.load()); }
    void advance(std::chrono::nanoseconds by) { offset_ += by.count(); }

private:
    std::int64_t step_;
    mutable std::atomic<std::int64_t> offset_{0};
};

}  // namespace tovek::render::weather_test
