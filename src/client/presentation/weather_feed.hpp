#pragma once
// The session's weather and smoke on their way to the screen: the weather
// set-up made at content installation, the weather visuals stepped after
// each tick, and per frame the weather at the render time, the tornadoes
// and the smoke fields handed to the renderer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/moving_sources.hpp"
#include "defs/weapon.hpp"
#include "defs/weather.hpp"
#include "platform/os/clock.hpp"
#include "present/asset_roles.hpp"
#include "protocol/smoke_record.hpp"
#include "render/weather/rain_audio.hpp"
#include "render/weather/weather_visuals.hpp"
#include "sim/smoke_field.hpp"
#include "sim/weather_state.hpp"

namespace tovek::net {
class ClientSession;
struct SessionContent;
struct SessionRecord;
}  // namespace tovek::net
namespace tovek::ui::events {
struct WeatherLightning;
}  // namespace tovek::ui::events

namespace tovek::client {

// The most tornadoes the presentation samples at once (funnels, storm
// cells, particle wind, tornado voices), the nearest to the eye or the
// listener: the ground under each costs four column searches, and a server
// may hold tens of thousands near the player. A match shows a few; more
// than the frame builds funnels or storm cells for.
inline constexpr std::size_t kPresentedTornadoes = 1024;

struct FrameEffects;
struct InstalledPresentation;

// The weather set-up of installed content: the session's weather record
// with the prepared weather models, each keyed by its index in the
// presentation's model table. None without weather or without prepared
// weather assets.
std::optional<render::WeatherPresentation> weather_presentation_of(const InstalledPresentation& presentation,
                                                                   const defs::Weather* weather);

// The tornadoes' sounds of installed content: the weather's profiles in
// their key order (the order tornado records index them) with each
// profile's prepared sound. Empty without weather or weather assets.
audio::TornadoAudio tornado_audio_of(const InstalledPresentation& presentation,
                                     const defs::Weather* weather);

// The rain on each surface as the weather's rain sounds name it, bound to
// the prepared sounds: one surface sound per distinct name. None when a
// named sound was not prepared.
std::optional<render::RainSurfaceBinding> rain_surface_binding(const defs::RainAudio& rain,
                                                               const present::WeatherRoleIndices& roles);

// The replicated smoke records as fields to draw; a record whose densities
// do not fill its grid is left out.
std::vector<sim::SmokeField> smoke_fields_of(std::span<const protocol::SmokeRecord> records);

class WeatherFeed {
public:
    // At content installation: fresh visuals with the session's set-up, and
    // the weapons the smoke fields name.
    void install(const InstalledPresentation* presentation, const net::SessionContent* content,
                 bool reduced_lightning_flashes);

    // After a tick: with a world and a body viewed, the visuals follow the
    // weather at the tick within `budget`; otherwise they are emptied.
    void after_tick(const net::ClientSession& session, bool views_body, const world::Position& eye,
                    const render::Vec3f& forward, sim::Duration budget, const os::Clock& clock);

    // With the frame's time budget, before any world work: the visuals keep
    // the effects density's share of their rain (`density` in [0, 1]) and
    // shed the drops beyond it.
    void follow_density(float density) noexcept;
    // Before the frame's world work: the tornadoes at the frame's tick
    // fraction (the nearest to the eye of a horde), which the work that
    // plans and builds the weather sizes.
    void sample_frame_storms(const net::ClientSession& session, bool playing, float fraction,
                             const world::Position& eye);

    // Before submission: the weather at the drawn fraction `fraction`, seen
    // from `eye`, and the smoke fields, into `effects`. The parts stay valid
    // until the next call.
    void prepare_frame(const net::ClientSession& session, bool playing, float fraction, const world::Position& eye,
                       FrameEffects& effects);

    // The smoke fields of the session's latest replicated state, taken again
    // only when that state changed.
    const std::vector<sim::SmokeField>& smoke_fields(const net::SessionRecord& record);

    // The lightning as the event feed judges the session's strikes: whether
    // the visuals exist and have a storm, the strikes counted and the strike
    // shown; `thunder_bound` when the content prepared a thunder sound.
    ui::events::WeatherLightning lightning(bool thunder_bound) const;
    // What the feed made of them: the count and the strike to show.
    void keep_lightning(const ui::events::WeatherLightning& lightning);

    const render::WeatherVisuals& visuals() const noexcept { return visuals_; }
    // The weather of the last frame prepared while playing; valid until the
    // next prepare_frame.
    const sim::WeatherSample* frame_sample() const noexcept { return frame_sample_ ? &*frame_sample_ : nullptr; }
    render::WeatherVisuals& visuals() noexcept { return visuals_; }
    // The installed content's tornado profiles and sounds.
    const audio::TornadoAudio& tornado_audio() const noexcept { return tornado_audio_; }

private:
    render::WeatherVisuals visuals_;
    std::optional<sim::WeatherSample> frame_sample_;
    std::vector<sim::SmokeField> smoke_;
    // The replicated state the smoke fields were taken from.
    std::optional<std::uint32_t> smoke_tick_;
    std::vector<defs::WeaponDef> weapons_;
    audio::TornadoAudio tornado_audio_;
};

}  // namespace tovek::client
