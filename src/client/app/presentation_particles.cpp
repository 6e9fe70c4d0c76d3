// The presentation's particle bursts between the feed that throws them and
// the frame that draws them: the particles' step follows the game's ticks,
// each tick grants the time new bursts may spend and throws the bursts of
// the blocks the session changed, and each playing frame steps them within
// its share of the frame's work time.

#include <algorithm>

#include "client/app/app.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/instant.hpp"
#include "core/numeric.hpp"
#include "net/session/session_record.hpp"
#include "client/presentation/burst_emission.hpp"
#include "client/presentation/renderer_port.hpp"
#include "client/presentation/weather_feed.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {

void App::tick_particle_effects() {
    net::SessionRecord& r = sessions_->session.record();
    present_->hold_voxel_effects();
    if (replay_playing()) {
        // A replay's bursts age with its ticks like live ones (a frozen step
        // would leave them hanging in the air); its world changes come with
        // a seek, which starts the view over anyway, and show no particles.
        r.change_history.clear();
        present_->effects->step = core::saturating_add<std::uint64_t>(present_->effects->step, 1);
        present_->effects->budget.remaining = shell_->tick_driver().time_per_due_tick(now());
        return;
    }
    if (!playing() || !present_->effects_in_world(r.world_generation)) {
        present_->start_effects_in_world(r.world_generation);
        r.change_history.clear();
        return;
    }
    present_->effects->step = core::saturating_add<std::uint64_t>(present_->effects->step, 1);
    present_->effects->budget.remaining = shell_->tick_driver().time_per_due_tick(now());
    present_->release_voxel_effects();
}

namespace {

// Emits each change's bursts at its point while the tick's budget lasts;
// the effects' spawn time follows what is left of it.
class VoxelEffectsOfApp final : public VoxelEffectHandler {
public:
    VoxelEffectsOfApp(render::ParticleEffects& effects, const present::PlayerPresentation* presentation,
                      const world::Position& eye, sim::Duration budget, const os::Clock& clock, LineOutput* lines)
        : effects_(effects), presentation_(presentation), eye_(eye), budget_(budget), clock_(clock), lines_(lines) {}

    void handle(const net::ChangeRecord& change, sim::Duration spent) override {
        const std::optional<VoxelEffect> effect = voxel_effect_of(change, eye_);
        if (!effect) return;
        std::uint64_t emitted = 0;
        std::uint64_t dropped = 0;
        const VoxelEffectTemplate bursts = template_of(effect->kind);
        const Instant start = clock_.now_monotonic();
        static constexpr std::array<std::array<float, 3>, 3> identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        if (bursts.bursts != nullptr) {
            for (std::size_t i = 0; i < bursts.bursts->size() && i < bursts.models->size(); ++i) {
                const sim::Duration used = sim::saturating_add(spent, span_between(start, clock_.now_monotonic()));
                if (used >= budget_) break;
                effects_.budget.remaining = std::min(effects_.budget.remaining, sim::saturating_sub(budget_, used));
                const defs::Burst& burst = (*bursts.bursts)[i];
                const auto at = effect->point.translate({burst.offset[0], burst.offset[1], burst.offset[2]});
                if (!at) continue;
                const ui::events::BurstEmission one =
                    emit_counted_burst(effects_, burst, (*bursts.models)[i], *at, identity, effect->colour, eye_);
                emitted = core::saturating_add(emitted, one.emitted);
                dropped = core::saturating_add(dropped, one.dropped);
            }
            const sim::Duration used = sim::saturating_add(spent, span_between(start, clock_.now_monotonic()));
            effects_.budget.remaining = std::min(effects_.budget.remaining, sim::saturating_sub(budget_, used));
        }
        if (lines_ != nullptr) {
            lines_->line(voxel_effect_line(effect->kind, change.cell, effect->colour, emitted, dropped));
        }
    }

private:
    VoxelEffectTemplate template_of(VoxelEffectKind kind) const {
        if (presentation_ == nullptr) return {};
        const defs::TerrainEffects& b = presentation_->terrain_effects;
        const present::TerrainEffectModels& m = presentation_->terrain_effect_models;
        switch (kind) {
            case VoxelEffectKind::Remove: return {&b.remove, &m.remove};
            case VoxelEffectKind::Collapse: return {&b.collapse, &m.collapse};
            case VoxelEffectKind::Damage: return {&b.damage, &m.damage};
            case VoxelEffectKind::Place: return {&b.place, &m.place};
        }
        return {};
    }

    render::ParticleEffects& effects_;
    const present::PlayerPresentation* presentation_;
    world::Position eye_;
    sim::Duration budget_;
    const os::Clock& clock_;
    LineOutput* lines_;
};

}  // namespace

void App::emit_voxel_effects() {
    std::deque<net::ChangeRecord>& queue = sessions_->session.record().change_history;
    if (!present_->voxel_effects_enabled() || queue.empty()) return;
    const sim::Duration budget = shell_->tick_driver().time_per_due_tick(now());
    VoxelEffectsOfApp handler(*present_->effects, present_->installed ? present_->installed->player() : nullptr, sessions_->session.viewed_eye(),
                              budget, *shell_->services().clock, shell_->options().diagnostics ? shell_->services().errors : nullptr);
    (void)present_->run_voxel_effects(queue, budget, *shell_->services().clock, handler);
}

sim::Duration App::update_particle_effects(const FrameView& view, sim::Duration budget, sim::Duration interval) {
    if (view.world == nullptr || view.overview) return {};
    const Instant start = now();
    present_->effects->view_radius = view.view_distance;
    const float fraction = render_tick_fraction();
    const std::optional<sim::WeatherSample> sample = sessions_->session.sample_weather(fraction);
    const std::vector<sim::TornadoSample> tornadoes =
        sessions_->session.sample_tornadoes(fraction, view.eye, kPresentedTornadoes);
    const render::ParticleWeather weather{sample ? &*sample : nullptr, tornadoes};
    present_->effects->update(*view.world, weather, budget, interval);
    return span_between(start, now());
}

}  // namespace tovek::client
