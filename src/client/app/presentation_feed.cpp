// The event feed each tick: the session's queued social events and request
// replies drained into feed lines, damage indicators, the selection
// screens' state, cues, thunder and the held tool's weapon events.

#include "client/app/presentation_feed.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/cues.hpp"
#include "audio/interface_run.hpp"
#include "client/app/app.hpp"
#include "client/app/damage_subject.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/presentation/burst_emission.hpp"
#include "client/presentation/presentation_state.hpp"
#include "client/parts/session_client_mods.hpp"
#include "net/secret_id_table.hpp"
#include "net/session/session_record.hpp"
#include "sim/player_body.hpp"
#include "ui/app_screens.hpp"
#include "ui/selection_screens.hpp"
#include "frontend/replay_menus.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/weather_feed.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {
namespace {

namespace social = protocol::social;
namespace ev = ui::events;

constexpr std::uint16_t kNoWeapon = 0xFFFF;

// The feed's lines to the application's standard error.
class ErrorLines final : public net::LineSink {
public:
    explicit ErrorLines(LineOutput& out) : out_(out) {}
    void write_line(std::string_view line) override { out_.line(line); }

private:
    LineOutput& out_;
};

std::optional<std::uint64_t> thunder_sound(const InstalledPresentation* presentation) noexcept {
    if (presentation == nullptr || !presentation->assets.weather) return std::nullopt;
    const auto& thunder = presentation->assets.weather->roles.thunder;
    return thunder ? std::optional<std::uint64_t>(*thunder) : std::nullopt;
}

struct Converter {
    std::uint32_t server_tick = 0;

    ev::PresentationEvent operator()(social::ChatLine& c) const {
        ev::Chat out;
        out.sender = std::move(c.sender_name);
        out.text = std::move(c.text);
        out.sender_id = c.sender;
        out.has_team = c.team.has_value();
        out.team = c.team.value_or(0);
        out.channel = c.channel;
        return out;
    }
    ev::PresentationEvent operator()(social::SystemLine& s) const { return ev::SystemText{std::move(s.text)}; }
    ev::PresentationEvent operator()(social::FeedEvent& f) const {
        ev::Defined out;
        out.actor_name = std::move(f.actor_name);
        out.target_name = std::move(f.target_name);
        out.actor = f.actor;
        out.target = f.target;
        out.position = f.position;
        out.value = f.value;
        // Past the 16-bit index range nothing is declared: the feed refuses it.
        out.event = static_cast<std::uint16_t>(std::min<std::uint32_t>(f.presentation, 0xFFFF));
        out.team = f.team;
        if (f.weapon != kNoWeapon) out.weapon = static_cast<std::uint8_t>(std::min<std::uint16_t>(f.weapon, 255));
        out.tick = server_tick;
        // The event's anchor: 0 a point, 1 a grid node, 2 no position.
        out.origin = std::min<std::uint8_t>(f.anchor, 2);
        return out;
    }
    ev::PresentationEvent operator()(social::Lightning& l) const {
        ev::Lightning out;
        out.position = l.position;
        out.tick = l.tick;
        out.seed = l.seed;
        out.energy = l.energy;
        out.kind = l.kind == 0 ? ev::LightningKind::Ground : ev::LightningKind::Cloud;
        return out;
    }
    ev::PresentationEvent operator()(social::DamageFeedback& d) const {
        ev::DamageFeedback out;
        out.subject = d.subject;
        out.tick = d.tick;
        if (d.direction) out.direction = ui::DamageDirection{d.direction->sector, d.direction->flag};
        // The wire's 16-bit value is the hit subject's life, its kind byte
        // (1 to 4) the strength.
        out.generation = d.strength;
        out.strength = d.kind;
        return out;
    }
};

}  // namespace

std::vector<ev::PresentationEvent> feed_events_of(std::deque<social::EventKind> events, std::uint32_t server_tick) {
    std::vector<ev::PresentationEvent> out;
    out.reserve(events.size());
    const Converter convert{server_tick};
    for (social::EventKind& e : events) out.push_back(std::visit(convert, e));
    return out;
}

std::optional<std::uint8_t> tool_event_of(defs::LocalCue cue) noexcept {
    switch (cue) {
        case defs::LocalCue::Fire:
        case defs::LocalCue::Secondary:
            return static_cast<std::uint8_t>(ToolEvent::Use);
        case defs::LocalCue::Cancel:
            return static_cast<std::uint8_t>(ToolEvent::CancelCharge);
        case defs::LocalCue::Prime:
            return static_cast<std::uint8_t>(ToolEvent::Prime);
        case defs::LocalCue::Reload:
            return static_cast<std::uint8_t>(ToolEvent::ReloadStart);
        case defs::LocalCue::ReloadCancel:
            return static_cast<std::uint8_t>(ToolEvent::ReloadEnd);
        default:
            return std::nullopt;
    }
}

// The feed's side of the application: the session, the mixer, the particle
// effects and the tool view.
class App::FeedHost final : public ev::FeedPort {
public:
    explicit FeedHost(App& app) : app_(app) {}

    // The session's notice lines: what its client mods had to say, made
    // inert (they carry mod and host texts) for standard error and the feed.
    std::vector<std::string> take_notices() override { return take_client_mod_notices(app_.sessions_->session.record()); }

    std::vector<ev::SelectionReply> take_selection_replies() override {
        std::vector<ev::SelectionReply> out;
        const net::ClientSession& session = app_.sessions_->session;
        for (const net::SocialResult& r : session.social().results) {
            if (!app_.present_->take_selection_reply(session.record().epoch, r.sequence)) continue;
            out.push_back({static_cast<std::uint8_t>(r.request.index()), r.sequence, r.result});
        }
        return out;
    }

    std::vector<ev::PresentationEvent> take_presentation_events() override {
        // Strikes reach the weather's flash through the feed alone, which
        // shows one only with a storm and a bound thunder sound.
        return feed_events_of(app_.sessions_->session.take_social_events(), server_tick_);
    }

    void disconnect(std::string reason) override { app_.sessions_->session.disconnect_with_message(std::move(reason)); }
    // The screens read the selection as the replies left it so far.
    void resume_game() override {
        ui::AppContext context = selection_context();
        ui::resume_game(context);
    }
    void open_loadout_menu() override {
        ui::AppContext context = selection_context();
        ui::open_loadout_menu(context, 1);
    }
    void set_screen(ui::Screen screen) override {
        ui::AppContext context = selection_context();
        ui::set_screen(context, screen);
    }
    // The replicated players are indexed at the first event that asks, so
    // a burst of events costs one lookup each; the first listed keeps an id.
    std::optional<float> player_yaw(std::uint64_t player) const override {
        if (!yaws_indexed_) {
            const auto& players = app_.sessions_->session.record().latest.players;
            yaws_.clear(players.size());
            for (const protocol::ReplicatedPlayer& p : players) yaws_.insert(p.id, 0, p.yaw);
            yaws_indexed_ = true;
        }
        const float* yaw = yaws_.find(player);
        return yaw ? std::optional<float>(*yaw) : std::nullopt;
    }
    // The chat lines of one call share one run of their sounds.
    void play_interface_cues(std::span<const present::AudioId> sounds) override {
        if (!chat_run_ || chat_sounds_.data() != sounds.data() || chat_sounds_.size() != sounds.size()) {
            chat_run_.emplace(app_.audio_->mixer(), sounds);
            chat_sounds_ = sounds;
        }
        app_.audio_->play_interface_run(*chat_run_);
    }
    void play_event_cue(const ev::EventCue& cue) override {
        app_.audio_->play_event_cue(cue.sound, cue_position(cue),
                              cue.owner != 0 ? std::optional<std::uint64_t>(cue.owner) : std::nullopt,
                              cue.non_positional, cue.start_offset);
    }
    ev::CueReport cue_report(const ev::EventCue& cue) const override {
        const auto& world = app_.sessions_->session.record().world;
        const audio::SpatialParams p =
            app_.audio_->estimate_cue(cue_position(cue), world ? &*world : nullptr);
        return {p.distance, p.gain, p.pan, p.occlusion};
    }
    void stop_cue(std::uint64_t owner) override { app_.audio_->stop_cue(owner); }
    // The feed offers thunder only with a storm and a bound thunder sound.
    void offer_thunder(const world::Position& position, float energy, float age) override {
        const auto& weather = app_.present_->weather->visuals().presentation;
        const std::optional<std::uint64_t> sound = thunder_sound(app_.present_->installed.get());
        if (!weather || !weather->weather.storm || !sound) return;
        app_.audio_->play_thunder(*sound, position, *weather->weather.storm, energy, age);
    }
    ev::BurstEmission emit_burst(const defs::Burst& burst, present::ModelId model, const world::Position& position,
                                 const std::array<present::Vec3f, 3>& frame, const present::Vec3f& ground,
                                 const world::Position& eye) override {
        return emit_counted_burst(*app_.present_->effects, burst, model, position, frame, ground, eye);
    }
    void queue_burst_event(std::uint16_t event, std::uint64_t actor, std::uint8_t weapon) override {
        app_.present_->effects->queue_event(event, actor, weapon);
    }
    void apply_weapon_event(std::uint8_t weapon, const defs::WeaponDef& def, defs::LocalCue cue,
                            float age) override {
        if (const auto kind = tool_event_of(cue)) app_.present_->tool_view.apply_weapon_event(weapon, def, *kind, age);
    }

    std::uint32_t server_tick_ = 0;
    // The feed's working copy of the selection, and the interface's before it.
    const ev::SelectionFields* selection_ = nullptr;
    const ev::SelectionFields* selection_before_ = nullptr;

private:
    ui::AppContext selection_context() {
        if (selection_ && selection_before_) store_selection_fields(*selection_, *selection_before_, app_.screens_->interface);
        return app_.ui_context();
    }
    // The viewed player's own sounds are the listener's, unplaced and in the
    // foreground; form 2 is an event at a grid node, on or in the ground.
    static audio::CuePosition cue_position(const ev::EventCue& cue) {
        if (cue.position_form == 0 || cue.non_positional) return {};
        return {cue.position_form == 2 ? audio::CuePlace::Surface : audio::CuePlace::Point, cue.position};
    }

    App& app_;
    // The latest state's yaws by player id, for this call's events.
    mutable net::SecretIdTable<float> yaws_;
    mutable bool yaws_indexed_ = false;
    std::optional<audio::InterfaceRun> chat_run_;
    std::span<const present::AudioId> chat_sounds_;
};

void App::apply_presentation_events() {
    const net::SessionRecord& r = sessions_->session.record();
    ev::FeedInputs in;
    in.now = presentation_now();
    in.monotonic_now = now();
    in.playing = playing();
    in.live = in.playing && present_->installed != nullptr;
    in.replay_playing = replay_playing();
    // Skipped replay time shows no effects.
    in.advancing = replay_playing() && menus_->replay_menus->replay_catching_up();
    in.diagnostics = shell_->options().diagnostics;
    in.reduced_lightning_flashes = screens_->settings.reduced_lightning_flashes;
    if (r.state_tick) {
        const std::uint64_t since = r.tick >= r.state_received_tick ? r.tick - r.state_received_tick : 0;
        in.server_tick = *r.state_tick + static_cast<std::uint32_t>(since);
    }
    in.viewed.following = in.playing && r.view == net::view_observing;
    in.viewed.subject = damage_subject_of(current_view_subject());
    in.viewed.weapon = sessions_->session.viewed_weapon_index();
    in.own_team = r.combat.team;
    in.own_weapon = r.own_player.held_tool;
    in.own_alive = r.own_player.alive;
    in.content = present_->installed ? present_->installed->player() : nullptr;
    // Weapon and loadout choices are actions: the server acknowledges one
    // with the action result whose id the choice's reference predicted.
    if (r.last_action_result) in.ack = {r.last_action_result->id, r.last_action_result->outcome};
    in.world = r.world ? &*r.world : nullptr;
    in.viewer_eye = sessions_->session.viewed_eye();
    in.aimed_view_yaw = aimed_view_yaw();
    in.aim_progress = present_->motion.aim_progress;
    in.view_aim_probe = view_aim_probe();
    if (const auto movement = sessions_->session.own_movement()) in.walk_speed = movement->walk_speed;
    const sim::PlayerBody& body = sessions_->session.viewed_body();
    in.horizontal_speed = std::hypot(body.velocity[0], body.velocity[2]);
    in.grounded = body.grounded;
    in.crouched = body.crouched;

    FeedHost host(*this);
    host.server_tick_ = in.server_tick.value_or(0);
    // The feed works on the interface's selection state, the view's own
    // state and the weather's lightning through its own records.
    const ev::SelectionFields before = selection_fields_of(screens_->interface, present_->accepted_loadout());
    ev::SelectionFields selection = before;
    host.selection_ = &selection;
    host.selection_before_ = &before;
    load_view_effects(present_->view_effects, present_->look, present_->motion);
    // Every weapon has its bloom before the tick's shots add to it.
    const auto weapons =
        in.content ? std::span<const defs::WeaponDef>(in.content->weapons) : std::span<const defs::WeaponDef>();
    present_->view_effects.bloom.resize(weapons.size());
    ev::WeatherLightning lightning = present_->weather->lightning(thunder_sound(present_->installed.get()).has_value());
    const ev::FeedTargets out{screens_->interface.messages, present_->damage_indicators, selection, present_->view_effects, lightning};
    ErrorLines log(*shell_->services().errors);
    ev::apply_presentation_events(host, in, out, log);
    present_->weather->keep_lightning(lightning);
    store_view_effects(present_->view_effects, present_->look, present_->motion);
    store_selection_fields(selection, before, screens_->interface);
    present_->note_accepted_loadout(selection.current_loadout);
}

void App::step_presentation_timers() {
    const present::PlayerPresentation* content = present_->installed ? present_->installed->player() : nullptr;
    const auto weapons =
        content ? std::span<const defs::WeaponDef>(content->weapons) : std::span<const defs::WeaponDef>();
    // A player who is not alive holds no weapon: every bloom timer is
    // spent, and none carries into the next life.
    if (viewed_player_alive()) {
        ev::recover_bloom(present_->view_effects, weapons);
    } else {
        present_->view_effects.bloom.resize(weapons.size());
        for (auto& bloom : present_->view_effects.bloom) bloom = {};
    }
}

}  // namespace tovek::client
