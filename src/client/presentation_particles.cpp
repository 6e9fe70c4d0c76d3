// The presentation's particle bursts between the feed that throws them and
// the frame that draws them: the particles' step follows the game's ticks,
// each tick grants the time new bursts may spend, and each playing frame
// steps them within its share of the frame's work time.

#include <algorithm>

#include "client/app.hpp"
#include "core/numeric.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

void App::tick_particle_effects() {
    const net::SessionRecord& r = session_.record();
    // A replay's bursts age with its ticks like live ones (a frozen step
    // would leave them hanging in the air); its world changes come with a
    // seek, which starts the view over anyway.
    if (!replay_playing() && (!playing() || effects_world_ != r.world_generation)) {
        effects_.reset();
        effects_world_ = r.world_generation;
        return;
    }
    effects_.step = core::saturating_add<std::uint64_t>(effects_.step, 1);
    effects_.budget.remaining = ticks_driver_.time_per_due_tick(now());
}

sim::Duration App::update_particle_effects(const FrameView& view, sim::Duration budget, sim::Duration interval) {
    if (view.world == nullptr || view.overview) return {};
    const Instant start = now();
    effects_.view_radius = view.view_distance;
    const float fraction = render_tick_fraction();
    const std::optional<sim::WeatherSample> sample = session_.sample_weather(fraction);
    const std::vector<sim::TornadoSample> tornadoes = session_.sample_tornadoes(fraction);
    const render::ParticleWeather weather{sample ? &*sample : nullptr, tornadoes};
    effects_.update(*view.world, weather, budget, interval);
    return span_between(start, now());
}

}  // namespace tovek::client
