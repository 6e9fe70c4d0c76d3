// The application's face to the program and its tests: each answer read
// from the part that owns it.

#include "client/app/app.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/frame/world_preparation.hpp"
#include "frontend/replay_menus.hpp"
#include "net/session/replay_playback_state.hpp"

namespace tovek::client {

// Answers for the application by forwarding to the part that holds the state, so nothing is cached
// here and two calls may give different answers as the frame moves on. The parts are reached
// without a check and must exist before a call. Many answers are references into a part, and the
// non-const ones let the caller change its state directly. Two members do more than forward: one
// works out the replay rate, the other gathers settings to start the audio.
const audio::Mixer& App::mixer() const noexcept { return audio_->mixer(); }
WeatherFeed& App::weather() noexcept { return *present_->weather; }
const FrameState& App::frame_state() const noexcept { return display_->frame; }
// The pointer may be null while no presentation is installed; the frame tests it before use. Copy
// the shared pointer to keep the presentation alive past a replacement.
const std::shared_ptr<const InstalledPresentation>& App::presentation() const noexcept { return present_->installed; }
const std::optional<std::string>& App::fatal_error() const noexcept { return shell_->fatal_error(); }
bool App::exiting() const noexcept { return shell_->exiting(); }
bool App::cursor_captured() const noexcept { return display_->cursor_captured(); }
// While this is false, update_frame returns false before drawing and window_event drops keys and
// pointer input.
bool App::has_renderer() const noexcept { return display_->renderer != nullptr; }
// A copy, so it does not follow later mouse motion.
LookAngles App::look() const noexcept { return present_->look; }
// The frame also hands this count to the work slots and the leftover rounds to choose their turn.
std::uint64_t App::frames() const noexcept { return display_->frames(); }
std::uint64_t App::ticks() const noexcept { return shell_->ticks(); }
const TickDriver& App::tick_driver() const noexcept { return shell_->tick_driver(); }
const ui::InterfaceState& App::interface() const noexcept { return screens_->interface; }
ui::InterfaceState& App::interface() noexcept { return screens_->interface; }
ui::Controls& App::controls() noexcept { return screens_->controls; }
const defs::Colour& App::build_colour() const noexcept { return present_->build_colour(); }
const std::optional<std::string>& App::status_message() const noexcept { return sessions_->status_message(); }
frontend::ReplayFileWork& App::replay_file_work() noexcept { return menus_->replay_file_work; }
frontend::ServerBrowser& App::browser() noexcept { return *menus_->browser; }
net::ClientSession& App::session() noexcept { return sessions_->session; }
const std::optional<std::uint64_t>& App::aimed_player() const noexcept { return present_->aimed_player(); }
const ui::DamageIndicators& App::damage_indicators() const noexcept { return present_->damage_indicators; }
const render::ParticleEffects& App::particle_effects() const noexcept { return *present_->effects; }
frontend::ReplayMenus& App::replay_menus() noexcept { return *menus_->replay_menus; }
bool App::update_available() const noexcept { return menus_->update_available(); }
frontend::FrontEnd& App::front_end() noexcept { return *menus_->front; }
// Each call reads the time afresh. The frame subtracts such readings to charge work against its
// budget, so keep one in a variable where a single moment is meant.
Instant App::now() const { return shell_->now(); }
bool App::playing() const noexcept { return sessions_->playing(); }
// Mouse look is ignored while this holds, and the frame-rate check counts the frame as a replay's
// instead of a live session's.
bool App::replay_playing() const noexcept { return sessions_->replay_playing(); }
double App::replay_rate() const noexcept {
    // Outside a replay the rate is 1.0, whatever speed the replay menus still hold. During one, a
    // menu without a chosen speed falls back to the normal speed.
    if (!replay_playing()) return 1.0;
    return net::replay_speed_factor(menus_->replay_menus->speed().value_or(net::replay_speed_normal));
}
void App::start_session_audio(const audio::AudioBank& bank, const std::optional<defs::Acoustics>& acoustics,
                              std::span<const audio::AmbienceEntry> ambience,
                              const std::optional<std::vector<std::uint64_t>>& weather_beds,
                              std::shared_ptr<audio_layer::Host> host) {
    // The three volume levels are read from the settings at this call and passed on by value, so a
    // later change to the settings does not arrive through here. The host is moved on, leaving the
    // parameter empty.
    const Settings& s = screens_->settings;
    audio_->start_session(bank, AudioLevels{s.master, s.game, s.ui}, acoustics, ambience, weather_beds, std::move(host));
}
ViewSubject App::current_view_subject() const { return sessions_->view_subject(); }

}  // namespace tovek::client
