#include "sim/wind_at.hpp"

#include <algorithm>
#include <cmath>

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

// A funnel's foot keeps the x and z of its track point (it is moved up
// only); one cell more guards the reach against a carry there.
constexpr std::int64_t kTrackToFootCells = 1;

void add_tornado(std::array<float, 3>& w, const TornadoSample& t, const world::Position& position) noexcept {
    const auto v = tornado_influence(t, position);
    w[0] += v[0];
    w[1] += v[1];
    w[2] += v[2];
}

// What a live tornado beyond reach adds: {} leaves every sum as it is but
// a -0, which becomes +0. Adding it once stands for any run of them.
void add_nothing(std::array<float, 3>& w) noexcept {
    w[0] += 0.0f;
    w[1] += 0.0f;
    w[2] += 0.0f;
}

bool holds_negative_zero(const std::array<float, 3>& w) noexcept {
    return std::ranges::any_of(w, [](float c) { return c == 0.0f && std::signbit(c); });
}

std::array<float, 3> tick_wind_at(const TickWind& wind, const world::Position& position,
                                  std::vector<std::uint32_t>& candidates) {
    if (!wind.configured) return {};
    std::array<float, 3> w{};
    if (wind.weather) w = regional_wind_at(*wind.weather, position, wind.bounds);
    // Without a live tornado there is nothing to look up.
    if (wind.tornadoes.empty()) return w;
    if (!reach_applies_at(position)) {
        for (const TornadoSample& t : wind.tornadoes) add_tornado(w, t, position);
        return w;
    }
    wind.reach.within_reach(position, candidates);
    std::size_t next = 0;  // the list position after the last one added
    for (const std::uint32_t i : candidates) {
        // Those between the last one added and this one add {} each.
        if (i != next) add_nothing(w);
        next = std::size_t{i} + 1;
        add_tornado(w, wind.tornadoes[i], position);
    }
    if (next != wind.tornadoes.size()) add_nothing(w);
    return w;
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
    const bool reach_applies = reach_applies_at(position);
    for (const TornadoRecord& record : tornadoes) {
        const defs::TornadoProfile* profile = weather->tornado(record.profile);
        if (profile == nullptr) continue;
        const auto point = tornado_track_point(*profile, record, tick, 0.0f);
        if (!point) continue;
        // The terrain under a funnel is the costly part of its sample. One
        // beyond reach adds {} if it is live and nothing if not, the same
        // unless the sum holds a -0: only then is it sampled to know which.
        if (reach_applies && !holds_negative_zero(w)) {
            const auto reach = tornado_reach_cells(profile->radius, profile->tilt, profile->sway);
            if (reach && beyond_reach(point->position.cell, *reach + kTrackToFootCells, position)) continue;
        }
        if (const auto t = sample_tornado_at(*profile, record, world, *point)) add_tornado(w, *t, position);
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
    out.tornadoes.reserve(tornadoes.size());
    for (const TornadoRecord& record : tornadoes)
        if (auto t = sample_tornado_by_profile(*weather, world, tick, 0.0f, record)) out.tornadoes.push_back(*t);
    out.reach = TornadoReachIndex(out.tornadoes);
    return out;
}

std::array<float, 3> wind_at(const TickWind& wind, const world::Position& position) {
    std::vector<std::uint32_t> candidates;
    return tick_wind_at(wind, position, candidates);
}

std::array<float, 3> TickWinds::at(std::uint32_t tick, const world::Position& position) {
    for (const auto& [held_tick, wind] : held_)
        if (held_tick == tick) return tick_wind_at(wind, position, candidates_);
    TickWind prepared = tick_wind(weather_, state_, tornadoes_, world_, tick);
    std::size_t slot = held_.size();
    if (slot < kHeldTicks) {
        held_.emplace_back(tick, std::move(prepared));
    } else {
        slot = oldest_;
        held_[slot] = {tick, std::move(prepared)};
        oldest_ = (oldest_ + 1) % kHeldTicks;
    }
    return tick_wind_at(held_[slot].second, position, candidates_);
}

}  // namespace tovek::sim
