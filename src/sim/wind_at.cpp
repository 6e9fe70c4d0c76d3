#include "sim/wind_at.hpp"

#include "sim/wave_regional.hpp"
#include "sim/weather_sample.hpp"

namespace tovek::sim {

std::array<float, 3> regional_wind_at(const WeatherSample& sample, const world::Position& position,
                                      const world::WorldBounds& bounds) noexcept {
    if (!sample.regional_present) return sample.wind;
    const auto r = regional_wave({sample.regional, sample.seed, sample.cloud_span}, position, bounds, sample.cloud_offset);
    // A wave that cannot be placed takes only its own term away: the
    // weather's wind still blows, unweakened.
    if (!r) return sample.wind;
    const float factor = 1.0f - (1.0f - *r) * sample.regional.wind_contrast;
    return {sample.wind[0] * factor, sample.wind[1] * factor, sample.wind[2] * factor};
}

namespace {

void add_tornado(std::array<float, 3>& w, const TornadoSample& t, const world::Position& position) noexcept {
    const auto v = tornado_influence(t, position);
    w[0] += v[0];
    w[1] += v[1];
    w[2] += v[2];
}

}  // namespace

std::array<float, 3> wind_at(const defs::IndexedWeather* weather, const std::optional<WeatherState>& state,
                             std::span<const TornadoRecord> tornadoes, const world::World& world, std::uint32_t tick,
                             const world::Position& position) noexcept {
    if (weather == nullptr) return {};
    std::array<float, 3> w{};
    if (state) {
        if (const auto sample = sample_weather_state(*weather, *state, tick, 0.0f, world.bounds))
            w = regional_wind_at(*sample, position, world.bounds);
    }
    for (const TornadoRecord& record : tornadoes) {
        const auto t = sample_tornado_by_profile(*weather, world, tick, 0.0f, record);
        if (t) add_tornado(w, *t, position);
    }
    return w;
}

TickWind tick_wind(const defs::IndexedWeather* weather, const std::optional<WeatherState>& state,
                   std::span<const TornadoRecord> tornadoes, const world::World& world, std::uint32_t tick) {
    TickWind out;
    out.bounds = world.bounds;
    if (weather == nullptr) return out;
    out.configured = true;
    if (state) out.weather = sample_weather_state(*weather, *state, tick, 0.0f, world.bounds);
    for (const TornadoRecord& record : tornadoes)
        if (auto t = sample_tornado_by_profile(*weather, world, tick, 0.0f, record)) out.tornadoes.push_back(*t);
    return out;
}

std::array<float, 3> wind_at(const TickWind& wind, const world::Position& position) noexcept {
    if (!wind.configured) return {};
    std::array<float, 3> w{};
    if (wind.weather) w = regional_wind_at(*wind.weather, position, wind.bounds);
    for (const TornadoSample& t : wind.tornadoes) add_tornado(w, t, position);
    return w;
}

std::array<float, 3> TickWinds::at(std::uint32_t tick, const world::Position& position) {
    for (const auto& [held_tick, wind] : held_)
        if (held_tick == tick) return wind_at(wind, position);
    TickWind prepared = tick_wind(weather_, state_, tornadoes_, world_, tick);
    std::size_t slot = held_.size();
    if (slot < kHeldTicks) {
        held_.emplace_back(tick, std::move(prepared));
    } else {
        slot = oldest_;
        held_[slot] = {tick, std::move(prepared)};
        oldest_ = (oldest_ + 1) % kHeldTicks;
    }
    return wind_at(held_[slot].second, position);
}

}  // namespace tovek::sim
