#pragma once
// The weather beds' levels, written every frame while they exist: each
// bed's ambience gain from the weather's level for it, and its occlusion
// from how sheltered the listener is (the wind bed by the wind's shelter,
// the rain beds by the rain's).

#include <array>
#include <span>

#include "audio/mixer.hpp"

namespace tovek::audio {

// `levels`: wind, rain; `surface_levels`: one per rain-surface bed in the
// order the beds were added; `shelter`: wind, rain, 0 open to 1 sheltered.
// Levels and shelter are clamped to [0, 1] (a NaN counts as 0); a bed
// without a level falls silent.
void apply_weather_bed_levels(Mixer& mixer, const std::array<float, 2>& levels,
                              std::span<const float> surface_levels, const std::array<float, 2>& shelter) noexcept;

}  // namespace tovek::audio
