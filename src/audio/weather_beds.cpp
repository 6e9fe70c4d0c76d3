/*
 * Overwrites the gain and occlusion of the ambient sources from the weather's first one to the end
 * of the list, which therefore must hold nothing but weather beds from there on.
 */
#include "audio/weather_beds.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::audio {
namespace {

// A sheltered listener hears the weather through at most this occlusion.
constexpr float kShelterOcclusion = 0.55f;

// NaN needs its own test, since clamp would let it through.
float unit(float x) noexcept { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); }

}  // namespace

void apply_weather_bed_levels(Mixer& mixer, const std::array<float, 2>& levels,
                              std::span<const float> surface_levels, const std::array<float, 2>& shelter) noexcept {
    if (!mixer.weather_sources_start) return;
    const std::size_t start = *mixer.weather_sources_start;
    for (std::size_t i = start; i < mixer.ambient_sources.size(); ++i) {
        const std::size_t bed = i - start;
        float level = 0.0f;
        if (bed < levels.size()) {
            // Bed 3 falls past the two fixed levels and takes surface_levels[1].
            level = levels[bed];
        } else if (bed - levels.size() < surface_levels.size()) {
            level = surface_levels[bed - levels.size()];
        }
        AmbientSource& source = mixer.ambient_sources[i];
        source.ambience.gain = unit(level);
        source.request_template.occlusion = kShelterOcclusion * unit(bed == 0 ? shelter[0] : shelter[1]);
    }
}

}  // namespace tovek::audio
