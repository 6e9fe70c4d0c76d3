/*
 * Decides whether a weather declaration may be used and, if not, refuses with the message of the
 * first group that fails. The small predicates each judge one part and hold no state; those handed
 * the whole weather also check that the parts it leans on are declared. They dereference their
 * optional part unchecked, so validate_weather tests for presence before each call. It takes
 * coastal and tornado profiles first, then the optional parts, the weather profiles, and last the
 * storm, rain, cloud and audio budgets.
 */
#include "defs/weather_validation.hpp"

#include <cmath>

#include "core/numeric.hpp"
#include "defs/bounds_rules.hpp"
#include "defs/identifiers.hpp"
#include "defs/refusal.hpp"

namespace tovek::defs {

using namespace bounds;

namespace {

// Equal to 2^30 - 2, so twice this value still fits a signed 32-bit integer.
constexpr std::uint32_t kLongTicks = 1073741822;

// Equal ends are allowed and give a fixed duration: with a least of 1, {5, 5} passes while {0, 5}
// and {6, 5} fail.
bool timer_ok(const DurationRange& r, std::uint32_t least) noexcept {
    return r.min >= least && r.min <= r.max && r.max <= kLongTicks;
}

bool regional_ok(const Regional& r) noexcept {
    return below_two_64(r.wavelength, 0.001f) && in(r.contrast, 0, 1) && in(r.wind_contrast, 0, 1);
}

bool daylight_ok(const Daylight& d) noexcept {
    if (!finite_nonnegative(d.cycle_seconds)) return false;
    // A cycle of exactly zero skips the tick test; the remaining fields are still checked.
    if (d.cycle_seconds != 0) {
        const double ticks = static_cast<double>(d.cycle_seconds) * 60.0;
        // At 60 ticks a second a nonzero cycle must round to at least one tick: 0.005 s is 0.3
        // ticks and fails, 0.01 s is 0.6 and passes. The saturating cast keeps a huge product from
        // overflowing before the upper test refuses it.
        if (core::saturating_cast<std::uint32_t>(std::round(ticks)) < 1 || !(ticks < 2147483647.0)) return false;
    }
    // Hour 24 is refused because the range is half open. The sun and moon angles exclude both 0
    // and 180.
    return d.start_hour >= 0 && d.start_hour < 24 && in(d.inclination_degrees, 0, 90) && in(d.night_light, 0, 1) &&
           in(d.night_visibility, 0, 1) && d.sun_degrees > 0 && d.sun_degrees < 180 && d.moon_degrees > 0 &&
           d.moon_degrees < 180;
}

bool fog_banks_ok(const FogBanks& f) noexcept {
    return below_two_64(f.wavelength, 0.001f) && in(f.contrast, 0, 1) && in(f.drift, 0, 1);
}

bool rain_audio_ok(const Weather& w) noexcept {
    const RainAudio& r = *w.rain_audio;
    if (!w.audio || !w.rain || !in(r.gain, 0, 1) || !all_keys_are_tokens(r.materials)) return false;
    // The keys were checked above; this loop checks the roles they map to. Water may be left out,
    // but a given role must be concrete too.
    for (const auto& [material, role] : r.materials) {
        if (!is_concrete_role(role)) return false;
    }
    return !r.water || is_concrete_role(*r.water);
}

bool wetness_ok(const Weather& w) noexcept {
    const Wetness& x = *w.wetness;
    // The finite tests are needed because infinity would pass the lower limit of 1 on its own.
    return finite(x.soak_seconds) && x.soak_seconds >= 1 && finite(x.dry_seconds) && x.dry_seconds >= 1 &&
           in(x.darkening, 0, 0.5f) && w.rain.has_value();
}

bool storm_ok(const Weather& w) noexcept {
    const Storm& s = *w.storm;
    if (!s.is_valid()) return false;
    // Clouds that take part in a storm must be declared and at least a quarter of size[1] high: a
    // size[1] of 64 needs a height of 16. This runs before clouds_ok, so a NaN in either value is
    // refused here, as a storm error.
    if (s.cloud_fraction > 0) return w.clouds && w.clouds->size[1] / 4 <= w.clouds->height;
    return true;
}

bool rain_ok(const WeatherRain& r) noexcept {
    return in(r.radius, 1, 32) && in(r.height, 1, 32) && in(r.speed, 1, 128) && in(r.drops_per_second, 1, 4096) &&
           r.max_particles != 0 && in(r.size[0], 0.001f, 2) && in(r.size[1], 0.001f, 2) && in(r.size[2], 0.001f, 2) &&
           in(r.splash_size, 0.01f, 1) && in(r.splash_seconds, 0.01f, 1);
}

bool clouds_ok(const Clouds& c) noexcept {
    // The least spacing is 2^-32, which a float holds exactly.
    return below_two_64(c.spacing, 2.3283064365386963e-10f) && below_two_64(c.height, 8) && in(c.span, 16, 1024) &&
           in(c.shadow_darkening, 0, 0.5f) && in(c.size[0], 0.01f, 256) && in(c.size[1], 0.01f, 256) &&
           in(c.size[2], 0.01f, 256);
}

bool audio_ok(const Audio& a) noexcept {
    return in(a.wind_gain, 0, 1) && in(a.rain_gain, 0, 1) && in(a.sheltered_gain, 0, 1) &&
           in(a.shelter_distance, 1, 32) && in(a.response_seconds, 0.1f, 5) && in(a.wind_reference, 0.1f, 64);
}

}  // namespace

bool is_valid_weather_values(const Values& v, float fog_limit) noexcept {
    if (!finite_nonnegative(v.fog_start)) return false;
    // Testing the negated whole refuses NaN as well, since every comparison with it is false. Fog
    // must end strictly beyond its start, so the span between them is never zero. A fog_limit
    // below 16 refuses every profile.
    if (!(v.fog_end > v.fog_start && v.fog_end >= 16 && v.fog_end <= fog_limit)) return false;
    if (v.ground_fog) {
        const GroundFog& g = *v.ground_fog;
        if (!below_two_64(g.height, 0) || !below_two_64(g.falloff, 0.001f) || !in(g.density, 0, 16)) return false;
    }
    // A wind of (64, 64) has length 90.51, and a gust of 1 doubles it to 181.02, which is the
    // value of kWindCap.
    if (!each_within(v.wind, 64)) return false;
    if (v.cloud_wind && !each_within(*v.cloud_wind, 64)) return false;
    // Light has a floor of 0.25, while the other strengths may be zero.
    return in(v.gust, 0, 1) && in(v.rain, 0, 1) && in(v.clouds, 0, 1) && in(v.storm, 0, 1) && in(v.light, 0.25f, 1);
}

bool Storm::is_valid() const noexcept {
    if (interval_seconds.min < 120 || interval_seconds.min > interval_seconds.max || interval_seconds.max > kLongTicks) {
        return false;
    }
    // Only energy[0] needs a range test, because the chain energy[0] <= energy[1] <= 1 then bounds
    // energy[1]. The speed is known to be at least 1 before the division, and thunder may take at
    // most 80 seconds over its range: a range of 4096 needs a speed of 51.2 or more.
    return in(cloud_fraction, 0, 1) && in(energy[0], 0.01f, 1) && energy[0] <= energy[1] && energy[1] <= 1 &&
           search_radius >= 1 && search_radius <= 16 && in(height_bias, 0, 8) && damage <= 1000 &&
           ground_damage <= 1000 && in(damage_radius, 0.1f, 16) && ground_radius <= 16 && terrain_radius <= 8 &&
           recovery_seconds <= 3600 && in(height, 8, 256) && in(bolt_width, 0.01f, 0.3f) && in(flash, 0, 0.25f) &&
           in(thunder_gain, 0, 1) && in(thunder_range, 16, 4096) && finite(sound_speed) && sound_speed >= 1 &&
           thunder_range / sound_speed <= 80;
}

// Wind and gust maxima may come from different profiles: a wind of (30, 40) in one and a gust of
// 0.5 in another give 50 * 1.5 = 75. The result is therefore no lower than the figure of any
// single profile.
float weather_wind_envelope(const Weather& weather) noexcept {
    float strongest = 0;
    float gust = 0;
    for (const auto& [name, profile] : weather.profiles) {
        const Pair& wind = profile.values.wind;
        const float length = std::sqrt(wind[0] * wind[0] + wind[1] * wind[1]);
        if (length > strongest) strongest = length;  // NaN never compares greater
        if (profile.values.gust > gust) gust = profile.values.gust;
    }
    return strongest * (1 + gust);
}

// The index depends on the whole set of names: with calm, rain and storm, rain is 1, and adding a
// name that sorts before it makes it 2.
std::optional<std::uint16_t> weather_profile_index(const Weather& weather, std::string_view name) noexcept {
    const auto found = weather.profiles.find(std::string(name));
    if (found == weather.profiles.end()) return std::nullopt;
    const auto position = static_cast<std::size_t>(std::distance(weather.profiles.begin(), found));
    if (position >= 65536) return std::nullopt;
    return static_cast<std::uint16_t>(position);
}

bool validate_weather_profiles(const Weather& weather, float fog_limit) noexcept {
    for (const auto& [name, profile] : weather.profiles) {
        if (!is_valid_content_id(name) || !is_valid_weather_values(profile.values, fog_limit)) return false;
        if (!timer_ok(profile.hold_seconds, 1) || !timer_ok(profile.blend_seconds, 1)) return false;
        // Only dynamic weather must name successors, but those that are given are checked either
        // way.
        if (weather.dynamic && profile.next.empty()) return false;
        for (const auto& [successor, weight] : profile.next) {
            if (weight == 0 || !weather.profiles.contains(successor)) return false;
        }
        // A strength above zero needs the matching declaration; a strength of zero needs none.
        if (profile.values.rain > 0 && !weather.rain) return false;
        if (profile.values.clouds > 0 && !weather.clouds) return false;
        if (profile.values.storm > 0 && !weather.storm) return false;
    }
    return true;
}

core::Status<> validate_weather(const Weather& w, float fog_limit) {
    if (w.coastal.size() > 65535) return refuse("invalid coastal event profile");
    for (const auto& [name, profile] : w.coastal) {
        if (!is_valid_content_id(name) || !check_coastal_profile(profile)) return refuse("invalid coastal event profile");
    }
    if (w.tornadoes.size() > 65535) return refuse("invalid tornado profile or combined wind envelope");
    // The envelope depends on the profiles only: one pass serves every tornado.
    const double envelope = w.tornadoes.empty() ? 0.0 : weather_wind_envelope(w);
    for (const auto& [name, profile] : w.tornadoes) {
        // The order matters: the peak wind is only taken from a profile that passed its own check.
        // A sum equal to the cap is accepted, so an envelope of 75 leaves room for a peak of 106
        // but not 107.
        if (!is_valid_content_id(name) || !check_tornado_profile(profile) ||
            envelope + static_cast<double>(tornado_peak_wind(profile)) > kWindCap) {
            return refuse("invalid tornado profile or combined wind envelope");
        }
    }
    if (w.regional && !regional_ok(*w.regional)) {
        return refuse("regional weather requires a finite wavelength and bounded contrasts");
    }
    if (w.daylight && !daylight_ok(*w.daylight)) {
        return refuse("daylight requires a valid cycle, hour, inclination and light levels");
    }
    if (w.fog_banks && !fog_banks_ok(*w.fog_banks)) {
        return refuse("fog banks require a finite wavelength, contrast and wind fraction");
    }
    if (w.rain_audio && !rain_audio_ok(w)) {
        return refuse("rain surface audio requires rain, ambience, material IDs and concrete audio roles");
    }
    if (w.wetness && !wetness_ok(w)) {
        return refuse("surface wetness requires rain, finite response times and bounded darkening");
    }
    // validate_weather_profiles accepts an empty map, so emptiness is refused here. With at most
    // 65535 profiles the initial index always fits, and a missing result means the name is
    // unknown.
    if (w.profiles.empty() || w.profiles.size() > 65535 || !weather_profile_index(w, w.initial) ||
        !validate_weather_profiles(w, fog_limit)) {
        return refuse("invalid weather profile, transition, duration or missing effect declaration");
    }
    if (w.storm && !storm_ok(w)) return refuse("storm exceeds finite timing, damage, spatial or presentation budgets");
    if (w.rain && !rain_ok(*w.rain)) return refuse("weather precipitation exceeds finite rendering budgets");
    if (w.clouds && !clouds_ok(*w.clouds)) return refuse("weather cloud declaration exceeds finite rendering budgets");
    if (w.audio && !audio_ok(*w.audio)) return refuse("weather audio gains must be finite and in 0..1");
    return core::ok_unit;
}

}  // namespace tovek::defs
