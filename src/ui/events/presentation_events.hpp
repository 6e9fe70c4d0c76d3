#pragma once
// What the session queues for the presentation while it applies server
// messages (notice lines, replies to selection requests, presentation
// events), and the narrow ports through which turning them into feed lines,
// indicators, flashes, bursts, cues, kick and recoil reaches the rest of
// the application. The shell implements the ports; tests use fakes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "defs/body.hpp"
#include "defs/events.hpp"
#include "defs/weapon.hpp"
#include "net/session/log_line.hpp"
#include "platform/os/clock.hpp"
#include "present/player_presentation.hpp"
#include "ui/damage_indicators.hpp"
#include "ui/interface_state.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::ui::events {

// A reply to a team, loadout or weapon request. Outcome 0 accepted, 1 rate
// limited, 2 unavailable, 3 denied; `form` is the accepted payload's form.
struct SelectionReply {
    std::uint8_t form = 0;
    std::uint32_t request = 0;
    std::uint8_t outcome = 0;
};

// The last selection acknowledgement: result 0xFF none yet, 0 accepted,
// anything else refused.
struct SelectionAck {
    std::uint32_t request = 0;
    std::uint8_t result = 0xFF;
};

struct DamageFeedback {
    std::uint64_t subject = 0;
    std::uint32_t tick = 0;
    std::optional<DamageDirection> direction;
    std::uint16_t generation = 0;
    std::uint8_t strength = 0;
};

enum class LightningKind : std::uint8_t { Ground, Cloud };

struct Lightning {
    world::Position position;
    std::uint32_t tick = 0;
    std::uint32_t seed = 0;
    float energy = 0.0f;
    LightningKind kind = LightningKind::Ground;
};

struct Chat {
    std::string sender;
    std::string text;
    std::uint64_t sender_id = 0;
    bool has_team = false;
    std::uint8_t team = 0;
    std::uint8_t channel = 0;  // 0 all, 1 team, 2.. the session's channels
};

struct SystemText {
    std::string text;
};

struct Defined {
    std::string actor_name;
    std::string target_name;
    std::uint64_t actor = 0;
    std::uint64_t target = 0;
    world::Position position;
    std::int32_t value = 0;
    std::uint16_t event = 0;
    std::optional<std::uint8_t> team;
    std::optional<std::uint8_t> weapon;
    std::uint32_t tick = 0;
    std::uint8_t origin = 0;  // the anchor: 0 a point, 1 a grid node, 2 no position
};

using PresentationEvent = std::variant<DamageFeedback, Lightning, Chat, SystemText, Defined>;

// The selection state the Team, Loadout and Weapon screens share with the
// replies (kept by the interface state).
struct SelectionFields {
    bool team_choice_pending = false;  // selection active
    bool team_chosen = false;
    std::uint8_t team_request_state = 2;  // 0 or 1: the loadout-menu flag of a pending request; 2 none
    std::uint32_t team_request_id = 0;
    std::optional<std::pair<std::uint32_t, std::uint16_t>> loadout_request;  // id, loadout
    std::optional<std::pair<std::uint32_t, std::uint8_t>> weapon_request;    // id, weapon
    std::optional<std::uint16_t> current_loadout;
    std::optional<std::uint8_t> confirmed_weapon;   // chosen primary
    std::optional<std::uint8_t> confirmed_grenade;  // chosen throwable
    std::string status_text;
};

// The application's view state that events change and the HUD and camera
// read.
struct ViewEffects {
    std::string notice_text;
    os::MonotonicTime notice_deadline{};
    os::MonotonicTime flash_deadline{};
    std::string subject_combat_line;
    float camera_kick = 0.0f;  // radians, at most 0.09
    float recoil_yaw = 0.0f;   // [-0.15, 0.15]
    float recoil_pitch = 0.0f;  // [0, 0.25]
    std::uint16_t recoil_recovery_ms = 0;
    std::uint32_t recoil_shots = 0;
    struct Bloom {
        float amount = 0.0f;
        std::uint16_t delay = 0;
    };
    std::vector<Bloom> bloom;  // per weapon index
    float sprint_blend = 0.0f;
    float view_yaw = 0.0f;
    float view_pitch = 0.0f;
};

// The current lightning flash the weather visuals draw.
struct LightningFlash {
    world::Position position;
    std::uint32_t tick = 0;
    std::uint32_t seed = 0;
    float energy = 0.0f;
    LightningKind kind = LightningKind::Ground;
    float age = 0.0f;
};

struct WeatherLightning {
    bool present = false;  // the weather visuals exist
    bool enabled = false;
    bool thunder_bound = false;
    std::uint64_t strikes = 0;
    std::optional<LightningFlash> flash;
};

// The viewed subject of this call.
struct ViewedSubject {
    bool following = false;  // Playing and following an observed player
    std::optional<DamageSubject> subject;  // id and generation (life counter)
    std::uint8_t weapon = 0;               // the viewed weapon index
};

// Values read once per call.
struct FeedInputs {
    os::MonotonicTime now{};  // the replay clock while a replay plays
    // The message feed's lines expire on the monotonic clock, a replay playing or not,
    // as the frame draws them on it: a line pushed on a replay's clock after
    // a pause of its expiry would never show.
    os::MonotonicTime monotonic_now{};
    bool playing = false;
    bool live = false;  // Playing and the presentation ready
    bool advancing = false;
    bool replay_playing = false;
    bool diagnostics = false;
    bool reduced_lightning_flashes = false;
    // The estimated server tick; none before the first replicated state.
    std::optional<std::uint32_t> server_tick;
    ViewedSubject viewed;
    std::uint8_t own_team = 0;
    std::uint8_t own_weapon = 0;
    bool own_alive = false;
    const present::PlayerPresentation* content = nullptr;
    SelectionAck ack;
    const world::World* world = nullptr;
    std::optional<world::Position> viewer_eye;
    // Recoil inputs.
    float aimed_view_yaw = 0.0f;
    float view_aim_probe = 0.0f;
    float aim_progress = 0.0f;
    std::optional<float> walk_speed;
    float horizontal_speed = 0.0f;
    bool grounded = true;
    bool crouched = false;
};

// An event's sound: its position form is 0 for no position, 1 for an event
// at a point, 2 for one at a grid node; a non-positional cue is the
// listener's own (the viewed player is its actor or target).
struct EventCue {
    present::AudioId sound = 0;
    std::uint8_t position_form = 0;
    world::Position position;
    bool reload = false;
    std::uint64_t owner = 0;
    bool non_positional = false;
    float start_offset = 0.0f;
};

struct CueReport {
    float distance = 0.0f, gain = 0.0f, pan = 0.0f, obstruction = 0.0f;
};

// What one burst's emission did: the particles it spawned and those the
// effects budget refused, and that budget as the burst met it (the
// particles the frames' offered time pays for, the tick's spawn time left
// in microseconds).
struct BurstEmission {
    std::uint64_t emitted = 0;
    std::uint64_t dropped = 0;
    std::uint64_t allowed = 0;
    std::uint64_t time_us = 0;
};

// The shell's side: session, mixer, particles and the tool view.
class FeedPort {
public:
    virtual ~FeedPort() = default;
    virtual std::vector<std::string> take_notices() = 0;
    virtual std::vector<SelectionReply> take_selection_replies() = 0;
    virtual std::vector<PresentationEvent> take_presentation_events() = 0;
    virtual void disconnect(std::string reason) = 0;
    virtual void resume_game() = 0;
    // The loadout menu with the current choice preselected.
    virtual void open_loadout_menu() = 0;
    virtual void set_screen(Screen screen) = 0;
    // A player's facing from the session's player list.
    virtual std::optional<float> player_yaw(std::uint64_t player) const = 0;
    // One chat line's interface sounds, in order; every line of one call
    // plays the same sounds.
    virtual void play_interface_cues(std::span<const present::AudioId> sounds) = 0;
    virtual void play_event_cue(const EventCue& cue) = 0;
    virtual CueReport cue_report(const EventCue& cue) const = 0;
    virtual void stop_cue(std::uint64_t owner) = 0;
    virtual void offer_thunder(const world::Position& position, float energy, float age) = 0;
    // A burst of `model` particles at `position`, turned by the event's yaw
    // frame, tinted by the ground colour where the burst asks for it.
    virtual BurstEmission emit_burst(const defs::Burst& burst, present::ModelId model,
                                     const world::Position& position, const std::array<present::Vec3f, 3>& frame,
                                     const present::Vec3f& ground, const world::Position& eye) = 0;
    virtual void queue_burst_event(std::uint16_t event, std::uint64_t actor, std::uint8_t weapon) = 0;
    virtual void apply_weapon_event(std::uint8_t weapon, const defs::WeaponDef& def, defs::LocalCue cue,
                                    float age) = 0;
};

// Everything the call changes.
struct FeedTargets {
    InterfaceMessages& messages;
    DamageIndicators& indicators;
    SelectionFields& selection;
    ViewEffects& view;
    WeatherLightning& lightning;
};

// Drains the three queues in order (notices, replies, events). Notices and
// server text go to `log` escaped, notices always, the rest with
// diagnostics.
void apply_presentation_events(FeedPort& port, const FeedInputs& in, const FeedTargets& out, net::LineSink& log);
// Once a tick after the events: each weapon's bloom waits out its delay
// after the last shot, then falls by its recovery per second, a tick's
// share at a time, down to 0. The table holds one entry per weapon.
void recover_bloom(ViewEffects& view, std::span<const defs::WeaponDef> weapons);

// The sounds a local cue plays, in event order: of each event whose local
// cue it is, the entry of its sound table that the own weapon and team pick
// (each only where the table varies by it); absent entries play nothing.
std::vector<present::AudioId> local_cue_sounds(std::span<const present::PresentedEvent> events, defs::LocalCue cue,
                                               std::uint8_t own_weapon, std::uint8_t own_team);

// The event's text with each placeholder expanded once, left to right; an
// inserted name is never scanned again.
std::string expand_event_text(std::string_view text, std::string_view actor, std::string_view target,
                              std::string_view team, std::string_view weapon, std::int32_t value);

// The recoil randomness of the n-th shot, in [-1, 1).
float recoil_random(std::uint32_t shot) noexcept;

}  // namespace tovek::ui::events
