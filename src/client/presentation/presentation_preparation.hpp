#pragma once
// The program's content preparation: the session's admitted manifest and
// verified objects become presentation assets (models, the player
// presentation, sounds in a bank, weather and ambience) through the
// presentation's time-sliced asset preparation, and then the record the
// application installs.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "client/presentation/content_install.hpp"
#include "defs/weather.hpp"
#include "present/asset_preparation.hpp"
#include "net/session/log_line.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::client {

// Preparations charged to `ledger` and timed on `clock`; their asset lines
// go to `log`. Each must outlive the preparations it makes.
ContentPreparationFactory presentation_preparation_factory(const os::Clock& clock, world::LoadingLedger& ledger,
                                                           net::LineSink& log);

// A sound no bank holds: the mixer keeps such a weather bed as a silent
// placeholder.
inline constexpr std::uint64_t kSilentWeatherBed = std::numeric_limits<std::uint64_t>::max();

// The weather beds' sounds in the order the weather's levels address them:
// wind, rain, then the surface sounds of the rain's binding, one per named
// sound (`rain`: the weather's rain sounds). A weather without its own wind
// and rain sounds keeps their two places silent, so the rain on each surface
// still takes the surface levels rather than the wind's and the rain's. None
// without weather.
std::optional<std::vector<std::uint64_t>> weather_bed_sounds(const std::optional<present::WeatherAssets>& weather,
                                                             const std::optional<defs::RainAudio>& rain);

}  // namespace tovek::client
