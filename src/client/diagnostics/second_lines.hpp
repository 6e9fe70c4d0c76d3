#pragma once
// Once-a-second diagnostics records about a replay being watched, the
// particle effects, the loading step, the match objectives, the weather,
// the daylight, the tornadoes, the client mods and the server browser. Each line is formed from plain values,
// so a script reading it sees exactly what the application gathered.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "defs/replicated_weather.hpp"
#include "frontend/screens/front_end.hpp"
#include "protocol/objective_state.hpp"
#include "render/weather/weather_visuals.hpp"
#include "render/particle_effects.hpp"
#include "sim/duration.hpp"
#include "sim/object_records.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_state.hpp"

namespace tovek::client {

// "replay_stats tick=… position_us=… total_us=… speed=… paused=…
// step_pending=… skip_pending=… rewind_pending=… alpha=… behind_ms=…".
struct ReplayStats {
    std::uint64_t tick = 0;
    sim::Duration position;  // the playback clock's recording time
    sim::Duration total;     // the recording's length
    std::uint8_t speed = 1;  // 0 half, 1 normal, above 1 double
    bool paused = false;
    bool step_pending = false;
    bool skip_pending = false;    // a skip forward runs
    bool rewind_pending = false;  // a jump back re-plays the recording
    float alpha = 0.0f;           // the frame's tick fraction
    sim::Duration behind;         // recording time the clock gave up to a slow device
};
std::string replay_stats_line(const ReplayStats& stats);

// "particle_stats live=… peak=… … terrain_event_cpu_bytes=…": the particle
// effects' counters and the memory their lists hold.
struct ParticleStats {
    std::uint64_t live = 0;
    std::uint64_t peak = 0;
    std::uint64_t emitted = 0;
    std::uint64_t contacts = 0;
    std::uint64_t dropped = 0;
    std::uint64_t admitted = 0;  // particles the step budget pays for
    std::uint64_t body_cpu_bytes = 0;
    std::uint64_t attachment_cpu_bytes = 0;
    std::uint64_t wind_cell_capacity = 0;
    std::uint64_t terrain_event_cpu_bytes = 0;
};
ParticleStats particle_stats_of(const render::ParticleEffects& effects, std::uint64_t attachment_cpu_bytes);
std::string particle_stats_line(const ParticleStats& stats);

// "loading_stats phase=… done=… total=…".
std::string loading_stats_line(std::string_view phase, std::uint64_t done, std::uint64_t total);

// "objective_stats bases=[…] markers=[…]": the teams' bases and flags that
// lie on the map, a flag as a Marker with its carrier and return timer.
std::string objective_stats_line(const protocol::ObjectiveState& objectives);

// "weather_stats revision=… … rain_surfaces=…": the replicated weather
// transition (zero without one), the session tick, the sampled weather, the
// visuals' rain drops and their counters (spawned, spawned ahead, refused,
// landed, terrain probes), the ambience levels and the eye's shelter (wind,
// rain), the cloud drift, the storm, the lightning events received and the
// strike's `flash` at the frame's tick fraction, the rain at the eye and the
// rain-on-surface gains.
std::string weather_stats_line(const std::optional<defs::WeatherState>& state, std::uint64_t tick,
                               const sim::WeatherSample& sample, const render::WeatherVisuals& visuals, float flash);

// "daylight_stats hour=… sun=[…] light=… sight=…".
std::string daylight_stats_line(const sim::DaylightSample& daylight);

// "tornado_stats id=… center=… strength=… height=… debris=…", the debris
// being the pieces of the tornado's profile in flight.
std::string tornado_stats_line(const sim::TornadoSample& tornado, std::span<const sim::DebrisPiece> debris);

// "client_mod_stats active=… panels=…": the client mods running and the
// HUD panel lines they show.
std::string client_mod_stats_line(std::size_t active, std::size_t panel_lines);

// "browser_stats panel=… address=… buttons=… list=… rows=… entries=…
// selected=… scroll=… resolving=… scanning=… remembered=… page=… menu=…
// back=… focus=… status_counts=… search=… filters=… free_only=…
// favorites_only=…": the front end's rectangles ([x, y, width, height];
// filters are the free-slots and favourites chips), the rows it shows, the
// browser's rows and state, the screen, the keyboard focus, the probe
// results by state and the search text, printed inert.
struct BrowserStats {
    frontend::FrontLayout layout;
    std::size_t entries = 0;
    std::optional<std::size_t> selected;
    std::size_t scroll = 0;
    bool resolving = false;   // the join's host name is being looked up
    bool scanning = false;    // a LAN scan listens
    bool remembered = false;  // the join's server identity was remembered
    frontend::FrontScreen page = frontend::FrontScreen::Home;
    frontend::BrowserFocus focus;
    std::array<std::size_t, 3> status_counts{};
    std::string_view search;
    bool free_only = false;
    bool favorites_only = false;
};
std::string browser_stats_line(const BrowserStats& stats);

// "display_stats mode=… size=…x… windowed=…x… monitor=…x… scale=…
// refresh_millihertz=… fps_limit=… vsync=… target_micros=…": the window's
// mode and sizes (the monitor 0x0 when unknown), its scale factor as a
// plain float, the fps limit as the settings file writes it and the frame
// period in whole microseconds (0 without one).
struct DisplayStats {
    bool borderless = false;
    std::array<std::uint32_t, 2> size{};
    std::array<std::uint32_t, 2> windowed{};
    std::array<std::uint32_t, 2> monitor{};
    double scale = 1.0;
    std::uint32_t refresh_millihertz = 0;
    std::string fps_limit;
    bool vsync = false;
    std::optional<sim::Duration> period;
};
std::string display_stats_line(const DisplayStats& stats);

}  // namespace tovek::client
