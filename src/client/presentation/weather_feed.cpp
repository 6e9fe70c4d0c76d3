/*
 * Turns prepared weather assets and a session's replicated state into what the renderer and the
 * mixer consume. The free functions convert content once per installation, and WeatherFeed keeps
 * the results together with the state that changes while playing. Control runs from install, which
 * starts everything afresh, through after_tick, which advances the visuals, to the frame calls,
 * which set the rain share, sample the tornadoes and finally fill a FrameEffects. That last step
 * hands out pointers to the feed's own members instead of copies, so the feed must outlive the
 * effects that refer to it.
 */
#include "client/presentation/weather_feed.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/renderer_port.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_content.hpp"
#include "net/session/session_record.hpp"
#include "render/frame_weather.hpp"
#include "render/weather/rain_audio.hpp"
#include "ui/events/presentation_events.hpp"

namespace tovek::client {
namespace {

// The pointer refers into the content, so it is usable only as long as the content lives; content
// without weather gives null, which the functions below take as nothing to set up.
const defs::Weather* weather_of(const net::SessionContent& content) noexcept {
    return content.weather ? &content.weather->weather() : nullptr;
}

// The mask of the cloud shadows may take up to half of this many texels.
constexpr std::uint64_t kShadowTexelBudget = std::uint64_t{1} << 21;

// The models' geometry is the renderer's; their bounds, one per model, say
// which exist.
std::optional<render::WeatherModel> weather_model(const InstalledPresentation& p, std::optional<std::size_t> index) {
    // Roles are optional indices into the model table. An index at or past the table's end counts
    // as absent, so with 10 bounds index 9 is accepted and index 10 gives none.
    if (!index || *index >= p.assets.model_bounds.size()) return std::nullopt;
    render::WeatherModel m;
    m.id = *index;
    const present::ModelBounds& b = p.assets.model_bounds[*index];
    m.centre = b.centre;
    // Half the box's diagonal, the radius of the sphere around the centre that holds the whole
    // box: half extents 1, 2 and 2 give 3.
    m.radius = std::sqrt(b.half_extent[0] * b.half_extent[0] + b.half_extent[1] * b.half_extent[1] +
                         b.half_extent[2] * b.half_extent[2]);
    return m;
}

// Each rain sound named by the weather with the bank index preparation gave
// it, keyed by the sound's name as the binding asks.
std::map<std::string, std::uint64_t> prepared_rain_sounds(const defs::RainAudio& rain,
                                                          const present::WeatherRoleIndices& roles) {
    std::map<std::string, std::uint64_t> out;
    const auto sound_of = [&](const std::string& material) -> std::optional<std::size_t> {
        for (const auto& [m, sound] : roles.rain_surface)
            if (m == material) return sound;
        return std::nullopt;
    };
    // Several materials may name the same sound. emplace keeps the first entry, so the map holds
    // one index per name, and a material without a prepared sound adds nothing.
    for (const auto& [material, name] : rain.materials) {
        if (const auto sound = sound_of(material)) out.emplace(name, *sound);
    }
    // Water goes in after the materials, so a name that a material already entered keeps that
    // material's index.
    if (rain.water) {
        if (const auto sound = sound_of(std::string())) out.emplace(*rain.water, *sound);
    }
    return out;
}

}  // namespace

std::optional<render::WeatherPresentation> weather_presentation_of(const InstalledPresentation& presentation,
                                                                   const defs::Weather* weather) {
    if (!weather || !presentation.assets.weather) return std::nullopt;
    const present::WeatherAssets& assets = *presentation.assets.weather;
    const present::WeatherRoleIndices& roles = assets.roles;
    render::WeatherPresentation out = render::WeatherPresentation::of(*weather);
    out.drop = weather_model(presentation, roles.drop);
    out.splash = weather_model(presentation, roles.splash);
    out.lightning = weather_model(presentation, roles.lightning);
    const auto sun = weather_model(presentation, roles.sun);
    const auto moon = weather_model(presentation, roles.moon);
    // The two bodies are handed over as a pair: with just one of them prepared, neither is set.
    if (sun && moon) out.celestial = std::pair(*sun, *moon);
    // The cloud index does not pass through weather_model, so its range is checked here. Model and
    // bounds are set together or not at all.
    if (roles.cloud && assets.cloud_bounds && *roles.cloud < presentation.assets.model_bounds.size()) {
        out.cloud_model = *roles.cloud;
        out.cloud_bounds = render::ModelBox{assets.cloud_bounds->min, assets.cloud_bounds->max};
    }
    // One entry per profile, in the profiles' key order; a profile whose
    // models were not prepared keeps the zero keys, which the renderer
    // drops as absent models.
    for (const auto& [name, profile] : weather->tornadoes) {
        (void)profile;
        render::TornadoModels models;
        if (const auto found = roles.tornadoes.find(name); found != roles.tornadoes.end()) {
            models.funnel = found->second.cloud;
            models.dust = found->second.dust;
            models.storm = found->second.supercell;
        }
        out.tornado_models.push_back(models);
    }
    if (weather->rain_audio) {
        // A rain sound that did not reach the bank leaves the rain unheard,
        // never the weather undrawn.
        if (auto bound = rain_surface_binding(*weather->rain_audio, roles)) out.rain_binding = std::move(*bound);
    }
    out.shadow_texel_budget = kShadowTexelBudget;
    return out;
}

audio::TornadoAudio tornado_audio_of(const InstalledPresentation& presentation,
                                     const defs::Weather* weather) {
    audio::TornadoAudio out;
    if (!weather || !presentation.assets.weather) return out;
    const present::WeatherRoleIndices& roles = presentation.assets.weather->roles;
    // Both lists grow by one entry per profile, so position i in one belongs to position i in the
    // other. A profile without prepared roles gets an empty sound instead of being skipped, which
    // would shift the sounds of the profiles after it.
    for (const auto& [name, profile] : weather->tornadoes) {
        out.profiles.push_back(profile);
        const auto found = roles.tornadoes.find(name);
        out.sounds.push_back(found != roles.tornadoes.end() ? std::optional<std::uint64_t>(found->second.audio)
                                                            : std::nullopt);
    }
    return out;
}

// A binder that refuses the sounds becomes a plain none here, and weather_presentation_of then
// leaves the rain binding untouched.
std::optional<render::RainSurfaceBinding> rain_surface_binding(const defs::RainAudio& rain,
                                                               const present::WeatherRoleIndices& roles) {
    auto bound = render::bind_rain_surface_audio(rain, prepared_rain_sounds(rain, roles));
    if (!bound) return std::nullopt;
    return std::move(*bound);
}

std::vector<sim::SmokeField> smoke_fields_of(std::span<const protocol::SmokeRecord> records) {
    std::vector<sim::SmokeField> out;
    out.reserve(records.size());
    for (const protocol::SmokeRecord& s : records) {
        const std::array<std::int64_t, 3> corner{s.corner[0], s.corner[1], s.corner[2]};
        // A refused record is skipped without a gap: three records with one refused give two
        // fields, so a field's position need not match its record's.
        if (auto field = sim::smoke_field_from_parts(s.id, s.weapon, s.position, s.age_ticks, corner, s.dims,
                                                     s.density)) {
            out.push_back(std::move(*field));
        }
    }
    return out;
}

ui::events::WeatherLightning WeatherFeed::lightning(bool thunder_bound) const {
    ui::events::WeatherLightning out;
    out.present = visuals_.presentation.has_value();
    // The storm is looked up only after presence is established, because the presentation is an
    // optional that may be empty.
    out.enabled = out.present && visuals_.presentation->weather.storm.has_value();
    out.thunder_bound = thunder_bound;
    out.strikes = visuals_.lightning_events;
    if (const auto& s = visuals_.strike) {
        out.flash = ui::events::LightningFlash{
            s->position, s->tick, s->seed, s->energy,
            s->kind == render::StrikeKind::Ground ? ui::events::LightningKind::Ground : ui::events::LightningKind::Cloud,
            s->age};
    }
    return out;
}

// The way back from lightning(): the strike kinds map in reverse. The count is overwritten each
// time, while a missing flash leaves the strike already held in place.
void WeatherFeed::keep_lightning(const ui::events::WeatherLightning& lightning) {
    visuals_.lightning_events = lightning.strikes;
    if (const auto& f = lightning.flash) {
        visuals_.strike = render::LightningStrike{
            f->position, f->tick, f->seed, f->energy,
            f->kind == ui::events::LightningKind::Ground ? render::StrikeKind::Ground : render::StrikeKind::Cloud, f->age};
    }
}

void WeatherFeed::install(const InstalledPresentation* presentation, const net::SessionContent* content,
                          bool reduced_lightning_flashes) {
    std::optional<render::WeatherPresentation> setup;
    // Both parts are needed. If either is null the set-up stays empty, and the reset below runs
    // with an empty one, so nothing of the previous content's set-up is passed on.
    if (presentation && content) setup = weather_presentation_of(*presentation, weather_of(*content));
    visuals_.reset(std::move(setup));
    tornado_audio_ = presentation && content ? tornado_audio_of(*presentation, weather_of(*content)) : audio::TornadoAudio{};
    // Written after the reset, so the caller's choice holds whatever the reset leaves behind.
    visuals_.reduced_lightning_flashes = reduced_lightning_flashes;
    frame_sample_.reset();
    smoke_.clear();
    // Forgetting the tick matters because a new session may reach the same tick number: without
    // this, its first state could look like the one already converted.
    smoke_tick_.reset();
    // Cleared before the content is tested, so installing without content leaves no weapons.
    // Otherwise they are copied in the order of the definitions.
    weapons_.clear();
    if (content) {
        for (const auto& d : content->definitions) {
            if (const auto* w = std::get_if<defs::Box<defs::WeaponDef>>(&d)) weapons_.push_back(**w);
        }
    }
}

void WeatherFeed::after_tick(const net::ClientSession& session, bool views_body, const world::Position& eye,
                             const render::Vec3f& forward, sim::Duration budget, const os::Clock& clock) {
    const auto& world = session.record().world;
    std::optional<sim::WeatherSample> sample;
    // A sample is taken only when a world exists, so past the next test the world can be
    // dereferenced.
    if (views_body && world) sample = session.sample_weather(0.0);
    if (!sample) {
        visuals_.idle_without_weather();
        return;
    }
    visuals_.update(*world, eye, forward, *sample, session.weather_tick().value_or(0), budget, clock);
}

void WeatherFeed::follow_density(float density) noexcept {
    // A density of 0.25 gives a rain reduction of 0.75, and 1.5 is capped at 1, which gives 0.
    // Zero and negative values fail the comparison and give the full reduction of 1.
    const float allowance = density > 0.0f ? std::min(density, 1.0f) : 0.0f;  // NaN: none
    visuals_.rain_reduction = 1.0f - allowance;
    // Comes after the new reduction is stored, so the drops are shed against the current share and
    // not the previous one.
    visuals_.shed_excess_drops();
}

void WeatherFeed::sample_frame_storms(const net::ClientSession& session, bool playing, float fraction,
                                      const world::Position& eye) {
    // While not playing, the tornadoes of the last sampled frame stay as they are.
    if (playing) visuals_.tornadoes = session.sample_tornadoes(fraction, eye, kPresentedTornadoes);
}

void WeatherFeed::prepare_frame(const net::ClientSession& session, bool playing, float fraction,
                                const world::Position& eye, FrameEffects& effects) {
    // Replaced as a whole, so no pointer from an earlier frame survives. When not playing, the
    // effects carry just the tick fraction.
    effects = FrameEffects{};
    effects.tick_fraction = fraction;
    frame_sample_.reset();
    if (!playing) return;
    frame_sample_ = session.sample_weather(fraction);
    if (frame_sample_) {
        // The sample must be stored in the member first: the effects point to it, and a local
        // would be gone when this call returns.
        effects.weather = render::frame_weather_of(*frame_sample_, visuals_, eye, fraction);
        effects.weather_visuals = &visuals_;
        effects.weather_sample = &*frame_sample_;
    }

    // The call refreshes smoke_ as well as testing it, so the pointer below refers to the fields
    // of the current state.
    if (!smoke_fields(session.record()).empty()) {
        effects.smoke = &smoke_;
        effects.weapons = weapons_;
    }
    const net::SessionRecord& r = session.record();
    effects.water_flows = r.latest.water_flows;
    effects.tick = r.state_tick.value_or(0);
}

const std::vector<sim::SmokeField>& WeatherFeed::smoke_fields(const net::SessionRecord& r) {
    const std::vector<protocol::SmokeRecord>& records = r.latest.smoke;
    // The tick alone does not decide. More fields than records, or one side empty while the other
    // is not, also forces a new conversion. Fewer fields than records is accepted, since records
    // can be refused: with 3 records and 2 fields at an unchanged tick, the fields are kept.
    if (smoke_tick_ != r.state_tick || smoke_.size() > records.size() || (records.empty() != smoke_.empty())) {
        smoke_ = smoke_fields_of(records);
        smoke_tick_ = r.state_tick;
    }
    return smoke_;
}

}  // namespace tovek::client
