/*
 * Decides whether a replicated state or set of tornadoes fits a given weather, answering false at
 * the first rule that fails. The Weather members work out the fog limit or wind envelope and the
 * profile look-up, then call the free functions that hold the rules, so a caller with those values
 * cached gets the same answer. Tornadoes pass check_tornado_track one by one before their peak
 * winds are added up over time. Several steps rely on earlier ones having refused bad indices or
 * ticks, so their order matters.
 */
#include "defs/weather_consistency.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "defs/bounds_rules.hpp"
#include "defs/weather_validation.hpp"

namespace tovek::defs {

using namespace bounds;

namespace {

constexpr float kStateTwoPi = 6.2831854820251465f;
// Two components of 64 have length 90.5097; the extra 0.001 leaves room for rounding.
constexpr float kWindLength = 90.51066589355469f;  // 64 * sqrt(2) + 0.001
constexpr std::int64_t kLongTicks = 1073741822;
constexpr std::int64_t kLateTicks = 120;  // how long a tornado may outlive its expiry

bool wind_ok(const Pair& w) noexcept {
    return finite(w[0]) && finite(w[1]) && std::hypot(w[0], w[1]) <= kWindLength;
}

bool unit(float v) noexcept { return in(v, 0, 1); }

template <std::size_t N>
bool units(const std::array<float, N>& v) noexcept {
    return std::all_of(v.begin(), v.end(), unit);
}

bool front_ok(const FrontValues& f) noexcept { return unit(f.clouds) && units(f.tint) && unit(f.rain) && unit(f.storm); }

bool drift_ok(core::i128 v) noexcept { return v <= kCloudDriftLimit && v >= -kCloudDriftLimit; }

// The day length in ticks, 0 when the weather keeps no clock.
std::uint32_t day_ticks(const Weather& w) noexcept {
    if (!w.daylight) return 0;
    return core::saturating_cast<std::uint32_t>(std::round(static_cast<double>(w.daylight->cycle_seconds) * 60.0));
}

// Ordering of 32-bit floats as their sign-magnitude bits give it: -NaN,
// -inf, ..., -0, +0, ..., +inf, +NaN.
std::int32_t total_order_key(float v) noexcept {
    const auto bits = std::bit_cast<std::int32_t>(v);
    // Flipping the lower 31 bits of a negative reverses its order: -0.0 gets the key -1, just
    // under the 0 of +0.0, and -2.0 lands below -1.0.
    return bits < 0 ? (bits ^ 0x7FFFFFFF) : bits;
}

}  // namespace

bool is_valid_weather_state_values(const WeatherTransition& t, float fog_limit) noexcept {
    const LinearValues& v = t.values;
    if (!finite_nonnegative(v.fog_start)) return false;
    if (!(v.fog_end > v.fog_start && v.fog_end >= 16 && v.fog_end <= fog_limit)) return false;
    if (v.ground_fog) {
        const GroundFog& g = *v.ground_fog;
        if (!below_two_64(g.height, 0) || !below_two_64(g.falloff, 0.001f) || !in(g.density, 0, 16)) return false;
    }
    return wind_ok(v.wind) && wind_ok(v.cloud_wind) && in(v.light, 0.25f, 1) && units(v.sky) && units(v.horizon) &&
           unit(v.gust) && unit(v.clouds) && units(v.cloud_tint) && unit(v.rain) && unit(v.storm) &&
           front_ok(t.front.from) && front_ok(t.front.to) && unit(t.front.progress) && unit(t.front.rising);
}

bool is_valid_weather_state(const WeatherState& s) noexcept {
    if (s.duration > 2147483646u) return false;
    // No weather is at hand here, so fog is held only to the largest finite float;
    // weather_accepts_state repeats the test with the real limit.
    if (s.transition && (s.duration == 0 || !is_valid_weather_state_values(*s.transition, kLargestFiniteFloat))) {
        return false;
    }
    for (float phase : s.fog_phases) {
        if (!(phase >= 0 && phase < kStateTwoPi)) return false;
    }
    return drift_ok(s.cloud_offset[0]) && drift_ok(s.cloud_offset[1]);
}

float state_fog_limit(const Weather& weather) noexcept {
    // The floor matches the least fog_end a snapshot may have; profiles ending at 300 and 800 give
    // 800, which also bounds a blend between them.
    float limit = 16;
    for (const auto& [name, p] : weather.profiles) limit = std::max(limit, p.values.fog_end);
    return limit;
}

// profile_at must hold a callable: an empty std::function throws when called, and inside noexcept
// that ends the program.
bool weather_accepts_state(const Weather& weather, const WeatherState& s, float fog_limit,
                           const std::function<const WeatherProfile&(std::size_t)>& profile_at) noexcept {
    if (!is_valid_weather_state(s)) return false;
    const std::uint32_t day = day_ticks(weather);
    // Without a clock the only valid daylight_ticks is 0; with one, the day is half-open, so its
    // own length is already too large.
    if (day != 0 ? s.daylight_ticks >= day : s.daylight_ticks != 0) return false;
    if (s.transition && !is_valid_weather_state_values(*s.transition, fog_limit)) return false;
    if (s.from >= weather.profiles.size() || s.to >= weather.profiles.size()) return false;
    // Zero length means no blend is running, so the state must rest on one profile.
    if (s.duration == 0) return s.from == s.to;
    const WeatherProfile& next = profile_at(s.to);
    return s.duration >= next.blend_seconds.min && s.duration <= next.blend_seconds.max;
}

bool Weather::accepts_state(const WeatherState& s) const noexcept {
    return weather_accepts_state(*this, s, state_fog_limit(*this),
                                 [&](std::size_t i) -> const WeatherProfile& { return std::next(profiles.begin(), i)->second; });
}

bool check_tornado_track(const TornadoRecord& r, const TornadoProfile& profile, const world::WorldBounds& bounds,
                         std::int32_t current_tick) noexcept {
    if (r.travel_ticks < 1 || r.travel_ticks > kLongTicks) return false;
    if (r.start.cell[1] != r.target.cell[1] || r.start.offset[1] != 0.0f || r.target.offset[1] != 0.0f) return false;
    if (r.start == r.target) return false;
    // Ticks are serial numbers: what counts is how far the current tick and
    // the end lie from the birth, so a match past 2^31 ticks, or one whose
    // 32-bit tick wraps, judges its tornadoes as any other.
    const auto now = static_cast<std::uint32_t>(current_tick);
    // Wrapping subtraction read as signed: born at 4294967290 with now 4 gives 10 and passes, born
    // at 5 gives -1 and is refused.
    if (static_cast<std::int32_t>(now - r.birth_tick) < 0) return false;
    // An end before the birth wraps to a huge number, 4294967295 for one tick, and so is refused
    // by the same test.
    if (r.end_tick && std::uint32_t{*r.end_tick - r.birth_tick} > kLongTicks) return false;
    const world::Vec3d d = r.target.difference(r.start);
    const double distance = std::hypot(d[0], d[2]);
    // 100 units at speed 8 take 12.5 seconds, so travel_ticks must be exactly 750. Whoever makes
    // the record has to round up in the same way. Zero speed gives infinity, which the cap turns
    // into a count that cannot match.
    const double ticks = std::min(std::ceil(distance / static_cast<double>(profile.speed) * 60.0), 4294967295.0);
    if (!(ticks == static_cast<double>(r.travel_ticks))) return false;
    if (std::int64_t{r.travel_ticks} + profile.grow_seconds + profile.decay_seconds > kLongTicks) return false;
    for (const world::Position* p : {&r.start, &r.target}) {
        for (int axis : {0, 2}) {
            if (p->cell[axis] < bounds.min[axis] || p->cell[axis] >= bounds.max[axis]) return false;
        }
        // A track lies on the lowest layer of the bounds; the second half matters only when the
        // bounds have no height at all.
        if (p->cell[1] != bounds.min[1] || p->cell[1] >= bounds.max[1]) return false;
    }
    return true;
}

bool Weather::accepts_tornadoes(std::span<const TornadoRecord> records, const world::WorldBounds& bounds,
                                std::int32_t current_tick) const {
    std::vector<const TornadoProfile*> by_index;
    by_index.reserve(tornadoes.size());
    for (const auto& [name, p] : tornadoes) by_index.push_back(&p);
    return weather_accepts_tornadoes(records, bounds, current_tick, weather_wind_envelope(*this), by_index);
}

bool weather_accepts_tornadoes(std::span<const TornadoRecord> records, const world::WorldBounds& bounds,
                               std::int32_t current_tick, float wind_envelope,
                               std::span<const TornadoProfile* const> by_index) {
    struct Event {
        std::int64_t tick;
        float value;
    };
    std::vector<Event> events;
    events.reserve(2 * records.size());
    // Repeated ids are found by sorting, not hashing: the ids come from the
    // server, and ids that are multiples of a hash set's bucket count share
    // one bucket and make the check quadratic. Any failure answers false,
    // so finding a repeat after the walk gives the same answer.
    std::vector<std::uint32_t> ids;
    ids.reserve(records.size());
    // Every tick below is counted from the current one; the track check has
    // placed each birth at most 2^31 - 1 ticks back.
    const auto now = static_cast<std::uint32_t>(current_tick);
    for (const TornadoRecord& r : records) {
        if (r.profile >= by_index.size()) return false;
        const TornadoProfile& profile = *by_index[r.profile];
        ids.push_back(r.id);
        if (!check_tornado_track(r, profile, bounds, current_tick)) return false;
        const std::int64_t start = -std::int64_t{std::uint32_t{now - r.birth_tick}};
        const std::int64_t grown = std::int64_t{r.travel_ticks} + profile.grow_seconds;
        std::optional<std::int64_t> ended;
        if (r.end_tick) ended = start + std::int64_t{std::uint32_t{*r.end_tick - r.birth_tick}};
        std::int64_t expiry = start + grown;
        // An early end starts the decay at once. Born 300 ticks ago with travel 750, grow 120 and
        // decay 180, a tornado expires at 750; ended 100 ticks after birth it expires at -200 +
        // 180 = -20, which the 120 late ticks still admit.
        if (ended && *ended - start < grown) expiry = *ended;
        expiry += profile.decay_seconds;
        if (0 > expiry + kLateTicks) return false;
        if (ended && *ended > 0) return false;
        const std::int64_t window_start = std::max(start, -kLateTicks);
        const std::int64_t window_end = expiry;
        if (window_start < window_end) {
            const float peak = tornado_peak_wind(profile);
            events.push_back({window_start, peak});
            events.push_back({window_end, -peak});
        }
    }
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        // At an equal tick the negative values go first, so a tornado ending as another begins is
        // taken off before the other is added: two of 40 reach 40, not 80.
        return total_order_key(a.value) < total_order_key(b.value);
    });
    double sum = wind_envelope;
    for (const Event& e : events) {
        sum += e.value;
        if (sum > kWindCap) return false;
    }
    return true;
}

}  // namespace tovek::defs
