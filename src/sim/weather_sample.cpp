/*
 * Turns a replicated weather state into the weather at one tick and fraction. Profile values are
 * first converted to linear light, then blended from source to target, with cloud and fog drift
 * integrated from the start of the blend. Fog phases must be advanced before the fog sample is
 * built from them, and daylight and regional data are added once the blend has succeeded. A
 * separate step takes the finished sample and works out how far the passing front has come at a
 * given position. Each result is computed afresh from the state, so skipped ticks leave no error
 * behind.
 */
#include "sim/weather_sample.hpp"

#include <algorithm>
#include <cmath>

#include "sim/daylight_cycle.hpp"
#include "sim/weather_hash.hpp"

namespace tovek::sim {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// At f = 1 rounding can miss `to` slightly, so blend_weather takes the target directly once its
// factor reaches 1.
template <class T>
T lerp_f(T from, T to, float f) noexcept {
    return from + f * (to - from);
}

Rgb lerp_rgb(const Rgb& from, const Rgb& to, float f) noexcept {
    return {lerp_f(from[0], to[0], f), lerp_f(from[1], to[1], f), lerp_f(from[2], to[2], f)};
}

FrontValues front_of(const LinearValues& v) noexcept { return {v.clouds, v.cloud_tint, v.rain, v.storm}; }

// One growing value is enough: clouds rising from 0.2 to 0.8 while rain falls from 0.5 to 0 still
// counts as heavier.
float heavier(const FrontValues& from, const FrontValues& to) noexcept {
    return (from.clouds < to.clouds || from.rain < to.rain || from.storm < to.storm) ? 1.0f : 0.0f;
}

float wind_length(const Wind2& w) noexcept { return std::sqrt(w[0] * w[0] + w[1] * w[1]); }

// Directions in radians and wave numbers in radians per cell of the two fog-bank waves.
struct FogAngles {
    float theta1, theta2, k1, k2;
};

// The second wave runs 1.113 to 1.313 radians away from the first and is 0.73 times as long, so
// the two cross. Drift and sampling both derive their waves here and must be given the same seed,
// or the banks would drift along directions other than those of the sampled waves.
FogAngles fog_angles(const defs::FogBanks& banks, std::uint32_t seed) noexcept {
    const float u1 = hash_unit(seed ^ 0x49F2819Bu);
    const float u2 = hash_unit(seed ^ 0x1098DCAFu);
    const float theta1 = kTwoPi * u1;
    const float theta2 = (theta1 + 1.113f) + 0.2f * u2;
    const float k1 = kTwoPi / banks.wavelength;
    const float k2 = kTwoPi / (0.73f * banks.wavelength);
    return {theta1, theta2, k1, k2};
}

// Keeps a stored phase within one turn, so that it does not grow and lose float precision.
float reduce_angle(float p) noexcept {
    p = std::fmod(p, kTwoPi);
    if (p < 0.0f) p += kTwoPi;
    return p;
}

// The drift since `start` as the blend integral plus the time past the end
// of the blend at the target's speed, in cells (f64).
std::optional<core::i128> drift_units(double duration, float integral, double after, float target) noexcept {
    // Ticks times speed over 60 gives cells: 600 ticks at integral 2 plus 300 ticks at speed 3
    // make (1200 + 900) / 60 = 35 cells.
    const double d = (duration * static_cast<double>(integral) + after * static_cast<double>(target)) / 60.0;
    if (!std::isfinite(d)) return std::nullopt;
    // Cloud offsets count 2^-32 cells. The saturating cast lets a huge finite drift reach the
    // limit check below without overflowing.
    const core::i128 v = core::saturating_cast<core::i128>(std::round(d * 0x1p32));
    if (v > kCloudDriftLimit || v < -kCloudDriftLimit) return std::nullopt;
    return v;
}

}  // namespace

float srgb_to_linear(std::uint8_t channel) noexcept {
    const float v = static_cast<float>(channel) / 255.0f;
    // The straight part covers channels up to 10 (0.0392); 11 (0.0431) already uses the power
    // curve.
    if (v <= 0.04045f) return v / 12.92f;
    return std::pow((v + 0.055f) / 1.055f, 2.4f);
}

LinearValues linear_values(const defs::Values& values) noexcept {
    auto rgb = [](const defs::Colour& c) {
        return Rgb{srgb_to_linear(c[0]), srgb_to_linear(c[1]), srgb_to_linear(c[2])};
    };
    LinearValues out;
    out.ground_fog = values.ground_fog;
    out.sky = rgb(values.sky);
    out.horizon = rgb(values.horizon);
    out.fog_start = values.fog_start;
    out.fog_end = values.fog_end;
    out.wind = values.wind;
    // A profile without its own cloud wind moves its clouds with the ground wind.
    out.cloud_wind = values.cloud_wind ? *values.cloud_wind : values.wind;
    out.gust = values.gust;
    out.clouds = values.clouds;
    out.cloud_tint = rgb(values.cloud_tint);
    out.rain = values.rain;
    out.storm = values.storm;
    out.light = values.light;
    return out;
}

Wind2 polar_wind_blend(const Wind2& a, const Wind2& b, float f) noexcept {
    if (f <= 0.0f) return a;
    if (f >= 1.0f) return b;
    const float la = wind_length(a);
    const float lb = wind_length(b);
    // The angle of a nearly zero vector means nothing, so turning towards or away from it would
    // swing the wind at random.
    if (la < 0.0001f || lb < 0.0001f) return {(1.0f - f) * a[0] + f * b[0], (1.0f - f) * a[1] + f * b[1]};
    const float ta = std::atan2(a[1], a[0]);
    const float tb = std::atan2(b[1], b[0]);
    // Wraps the turn into half a circle either way. From 170 to -170 degrees the raw difference is
    // -340; adding 180, wrapping to 200 and taking 180 off leaves a turn of +20.
    float d = std::fmod((tb - ta) + kPi, kTwoPi);
    if (d < 0.0f) d += kTwoPi;
    d -= kPi;
    const float theta = ta + f * d;
    const float m = la + f * (lb - la);
    return {m * std::cos(theta), m * std::sin(theta)};
}

// Uses eight-point Gauss-Legendre quadrature, because the turning blend has no simple closed
// integral. The result is speed times blend progress, so the caller multiplies it by the duration.
// From calm to speed 4 over a full blend it gives about 2.
Wind2 wind_drift_integral(const Wind2& a, const Wind2& b, float e) noexcept {
    if (a == b) return {e * a[0], e * a[1]};
    static constexpr float kNodes[4][2] = {{0.183434635f, 0.362683773f},
                                           {0.525532424f, 0.313706636f},
                                           {0.796666503f, 0.22238104f},
                                           {0.960289836f, 0.101228535f}};
    const float half = e / 2.0f;
    float sx = 0.0f, sz = 0.0f;
    for (const auto& [x, w] : kNodes) {
        // Each node stands for a mirrored pair on [-1, 1], mapped here to [0, e]; the factor
        // `half` on the returned sums belongs to the same mapping.
        for (float s : {half * (1.0f - x), half * (1.0f + x)}) {
            const Wind2 v = polar_wind_blend(a, b, (3.0f - 2.0f * s) * (s * s));
            sx += w * v[0];
            sz += w * v[1];
        }
    }
    return {half * sx, half * sz};
}

std::array<float, 2> advance_fog_phases(const std::optional<defs::FogBanks>& fog_banks, std::uint32_t seed,
                                        const std::array<float, 2>& phases, float dx, float dz) noexcept {
    if (!fog_banks) return {0.0f, 0.0f};
    const FogAngles g = fog_angles(*fog_banks, seed);
    const float drift = fog_banks->drift;
    // The phase falls by the wave number times the distance moved along the wave's direction,
    // which carries the crests with the wind. With drift 1, one wavelength of movement takes off
    // one full turn.
    const float p1 = phases[0] - (drift * g.k1) * (std::cos(g.theta1) * dx + std::sin(g.theta1) * dz);
    const float p2 = phases[1] - (drift * g.k2) * (std::cos(g.theta2) * dx + std::sin(g.theta2) * dz);
    return {reduce_angle(p1), reduce_angle(p2)};
}

GroundFogSample ground_fog_sample(const world::WorldBounds& bounds, const GroundFogLayer& layer,
                                  const std::optional<defs::FogBanks>& fog_banks, std::uint32_t seed,
                                  const std::array<float, 2>& phases) noexcept {
    GroundFogSample out;
    out.origin = bounds.min;
    out.height = layer.height;
    out.falloff = layer.falloff;
    out.density = layer.density;
    // Without banks the waves and contrast keep their defaults and the layer is uniform.
    if (!fog_banks) return out;
    const FogAngles g = fog_angles(*fog_banks, seed);
    // Each wave holds its x and z factors, then a phase made of a seeded start plus the
    // accumulated drift.
    out.waves[0] = {g.k1 * std::cos(g.theta1), g.k1 * std::sin(g.theta1),
                    kTwoPi * hash_unit(seed ^ 0xF872AB41u) + phases[0], 0.0f};
    out.waves[1] = {g.k2 * std::cos(g.theta2), g.k2 * std::sin(g.theta2),
                    kTwoPi * hash_unit(seed ^ 0x981749BCu) + phases[1], 0.0f};
    out.contrast = fog_banks->contrast;
    return out;
}

std::optional<WeatherSample> blend_weather(const LinearValues& source, const LinearValues& target,
                                           const WeatherState& state, std::uint32_t seed, std::uint32_t tick,
                                           float fraction, const std::optional<defs::FogBanks>& fog_banks,
                                           const world::WorldBounds& bounds) noexcept {
    const float frac = clamp01(fraction);
    const std::int32_t since = ticks_since(tick, state.start);
    // A zero duration means the target applies at once, even for ticks before the start.
    float e = 1.0f;
    if (state.duration != 0)
        e = clamp01((frac + static_cast<float>(since)) / static_cast<float>(state.duration));
    // e is linear progress and f its eased form; 150 ticks into a 600-tick blend, e is 0.25 and f
    // 0.15625. Values blend by f, while the drift integral and the front's progress take e.
    const float f = (3.0f - 2.0f * e) * (e * e);

    WeatherSample out;
    LinearValues& v = out.values;
    if (f >= 1.0f) {
        v = target;
    } else {
        // Any field not blended here or below jumps to the target at once, so a new field in
        // LinearValues needs its own line.
        v = target;
        v.sky = lerp_rgb(source.sky, target.sky, f);
        v.horizon = lerp_rgb(source.horizon, target.horizon, f);
        v.fog_start = lerp_f(source.fog_start, target.fog_start, f);
        v.fog_end = lerp_f(source.fog_end, target.fog_end, f);
        v.gust = lerp_f(source.gust, target.gust, f);
        v.clouds = lerp_f(source.clouds, target.clouds, f);
        v.cloud_tint = lerp_rgb(source.cloud_tint, target.cloud_tint, f);
        v.rain = lerp_f(source.rain, target.rain, f);
        v.storm = lerp_f(source.storm, target.storm, f);
        v.light = lerp_f(source.light, target.light, f);
    }

    // A layer on one side only fades in or out at the other side's shape.
    if (source.ground_fog || target.ground_fog) {
        GroundFogLayer a = source.ground_fog ? *source.ground_fog
                                             : GroundFogLayer{target.ground_fog->height, target.ground_fog->falloff, 0.0f};
        GroundFogLayer b = target.ground_fog ? *target.ground_fog : GroundFogLayer{a.height, a.falloff, 0.0f};
        v.ground_fog = GroundFogLayer{lerp_f(a.height, b.height, f), lerp_f(a.falloff, b.falloff, f),
                                      lerp_f(a.density, b.density, f)};
    } else {
        v.ground_fog.reset();
    }

    v.wind = polar_wind_blend(source.wind, target.wind, f);
    v.cloud_wind = polar_wind_blend(source.cloud_wind, target.cloud_wind, f);

    // Drift since the blend began.
    const double elapsed = std::max(0.0, static_cast<double>(since) + static_cast<double>(frac));
    const double duration = static_cast<double>(state.duration);
    const double after = elapsed - std::min(elapsed, duration);
    // Takes e, not f, since the integral applies the easing itself; passing f would ease twice.
    const Wind2 cloud_integral = wind_drift_integral(source.cloud_wind, target.cloud_wind, e);
    for (int axis = 0; axis < 2; ++axis) {
        const auto units = drift_units(duration, cloud_integral[axis], after, target.cloud_wind[axis]);
        if (!units) return std::nullopt;
        // state.cloud_offset is the offset at the start of the blend, so the whole drift since
        // then is added each time.
        out.cloud_offset[axis] = state.cloud_offset[axis] + *units;
    }

    if (fog_banks) {
        // Fog banks follow the ground wind before gusts. Floats are enough here because the phases
        // are wrapped to one turn.
        const Wind2 integral = wind_drift_integral(source.wind, target.wind, e);
        const float dur = static_cast<float>(state.duration);
        const float aft = static_cast<float>(after);
        const float wx = (dur * integral[0] + aft * target.wind[0]) / 60.0f;
        const float wz = (dur * integral[1] + aft * target.wind[1]) / 60.0f;
        out.fog_phases = advance_fog_phases(fog_banks, seed, state.fog_phases, wx, wz);
    }

    if (state.duration != 0 && e < 1.0f) {
        out.front_present = true;
        const FrontValues tgt = front_of(target);
        WeatherFront& fr = out.front;
        if (!state.transition) {
            fr.from = front_of(source);
            fr.to = tgt;
            fr.progress = e;
            fr.rising = heavier(fr.from, fr.to);
        } else {
            // With a stored transition the front carries on from where it stood: `from` stays,
            // `to` slides to the new target and progress covers what is left. From a stored 0.4, e
            // = 0.5 gives 0.4 + 0.5 * 0.6 = 0.7.
            const WeatherFront& s = state.transition->front;
            fr.from = s.from;
            // f can round to 1 while e is still just below it, so this case does occur.
            if (f < 1.0f) {
                fr.to = {lerp_f(s.to.clouds, tgt.clouds, f), lerp_rgb(s.to.tint, tgt.tint, f),
                         lerp_f(s.to.rain, tgt.rain, f), lerp_f(s.to.storm, tgt.storm, f)};
            } else {
                fr.to = tgt;
            }
            const float rising = heavier(s.from, tgt);
            fr.progress = e < 1.0f ? s.progress + e * (1.0f - s.progress) : 1.0f;
            fr.rising = f < 1.0f ? s.rising + f * (rising - s.rising) : rising;
        }
    }

    if (v.ground_fog) {
        out.ground_fog = ground_fog_sample(bounds, *v.ground_fog, fog_banks, seed, out.fog_phases);
        out.ground_fog_present = true;
    }

    // Gusts: smooth noise between hashed values every 240 ticks.
    const std::uint32_t n = tick / 240u;
    // The upper value of one interval is the lower value of the next, which keeps the noise
    // continuous across the 240-tick steps.
    const float g0 = hash_unit(seed ^ n);
    const float g1 = hash_unit(seed ^ (n + 1u));
    const float s = (static_cast<float>(tick % 240u) + frac) / 240.0f;
    const float noise = g0 + ((3.0f - 2.0f * s) * (s * s)) * (g1 - g0);
    // Maps noise in [0, 1] to a factor within gust of 1: gust 0.3 and noise 0.9 give 1.24. v.wind
    // itself stays free of gusts.
    const float factor = (2.0f * noise - 1.0f) * v.gust + 1.0f;
    out.wind = {factor * v.wind[0], 0.0f, factor * v.wind[1]};

    out.sky = v.sky;
    out.horizon = v.horizon;
    out.fog_start = v.fog_start;
    out.fog_end = v.fog_end;
    out.rain = v.rain;
    out.clouds = v.clouds;
    out.cloud_tint = v.cloud_tint;
    out.light = v.light;
    out.storm = v.storm;
    return out;
}

std::optional<WeatherSample> sample_weather_state(const defs::IndexedWeather& indexed, const WeatherState& state,
                                                  std::uint32_t tick, float fraction,
                                                  const world::WorldBounds& bounds) noexcept {
    const defs::Weather& weather = indexed.weather();
    const defs::WeatherProfile* from = indexed.profile(state.from);
    const defs::WeatherProfile* to = indexed.profile(state.to);
    // Both indices must be valid, even when a stored transition replaces the values of `from`.
    if (from == nullptr || to == nullptr) return std::nullopt;
    const LinearValues target = linear_values(to->values);
    const LinearValues source = state.transition ? state.transition->values : linear_values(from->values);
    auto sample = blend_weather(source, target, state, weather.seed, tick, fraction, weather.fog_banks, bounds);
    if (!sample) return std::nullopt;
    if (weather.daylight) apply_daylight(*sample, *weather.daylight, state, tick, fraction);
    if (weather.regional) {
        sample->regional_present = true;
        sample->regional = *weather.regional;
    }
    sample->seed = weather.seed;
    sample->cloud_span = weather.clouds ? weather.clouds->span : 0.0f;
    return sample;
}

LocalConditions local_conditions_at(const WeatherSample& sample, const world::Position& position,
                                    const world::WorldBounds& bounds, bool fronts_enabled, float margin) noexcept {
    LocalConditions out{sample.clouds, sample.cloud_tint, sample.rain, sample.storm};
    if (!fronts_enabled || !sample.front_present) return out;
    const double lx = static_cast<double>(static_cast<std::uint64_t>(bounds.max[0]) - static_cast<std::uint64_t>(bounds.min[0]));
    const double lz = static_cast<double>(static_cast<std::uint64_t>(bounds.max[2]) - static_cast<std::uint64_t>(bounds.min[2]));
    const Wind2& cw = sample.values.cloud_wind;
    // A calm cloud wind gives an infinite inverse, which the next check turns into a zero
    // direction and so the middle lag of 0.325 everywhere.
    const float inv = 1.0f / std::sqrt(cw[0] * cw[0] + cw[1] * cw[1]);
    double dx = 0.0, dz = 0.0;
    if (inv > 0.0f && std::isfinite(inv)) {
        dx = static_cast<double>(cw[0] * inv);
        dz = static_cast<double>(cw[1] * inv);
    }
    const double m = static_cast<double>(margin);
    // Half the length of the widened world as seen along the wind.
    const double half = std::fabs(dx) * (lx + m) / 2.0 + std::fabs(dz) * (lz + m) / 2.0;
    float lag = 0.325f;
    if (half > 0.001) {
        const world::Vec3d rel = position.relative_to(bounds.min);
        const double cx = rel[0] - lx / 2.0;
        const double cz = rel[2] - lz / 2.0;
        // t runs from 0 on the upwind edge to 1 on the downwind edge. For wind along +x, width
        // 1000 and margin 200, x = 0 gives 0.083 and x = 1000 gives 0.917.
        const double t = (dx * cx + dz * cz) / (2.0 * half) + 0.5;
        lag = static_cast<float>(std::clamp(t, 0.0, 1.0) * 0.65);
    }
    const WeatherFront& fr = sample.front;
    // The 1.65 is 1 plus the largest lag, so each place starts at 0 and reaches 1 by the end. At
    // progress 0.5 the far upwind side stands at 0.825 and the far downwind side at 0.175.
    const float q = clamp01(fr.progress * 1.65f - lag);
    const float r = fr.rising;
    auto ss = smoothstep01;
    // r mixes two timings. In a rising front clouds build until q = 0.55, rain starts at 0.5 and
    // storm at 0.65; in a clearing one storm ends by 0.3, rain by 0.45, and only then do the
    // clouds change.
    const float cover = ss((q - 0.45f) / 0.55f) + r * (ss(q / 0.55f) - ss((q - 0.45f) / 0.55f));
    const float tint = ss((q - 0.2f) / 0.55f) + r * (ss((q - 0.25f) / 0.55f) - ss((q - 0.2f) / 0.55f));
    const float rain = ss(q / 0.45f) + r * (ss(2.0f * (q - 0.5f)) - ss(q / 0.45f));
    const float storm = ss(q / 0.3f) + r * (ss((q - 0.65f) / 0.35000002f) - ss(q / 0.3f));
    out.clouds = lerp_f(fr.from.clouds, fr.to.clouds, cover);
    out.cloud_tint = lerp_rgb(fr.from.tint, fr.to.tint, tint);
    out.rain = lerp_f(fr.from.rain, fr.to.rain, rain);
    out.storm = lerp_f(fr.from.storm, fr.to.storm, storm);
    return out;
}

}  // namespace tovek::sim
