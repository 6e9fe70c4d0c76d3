#pragma once
// Keeps the presentation consistent with who is viewed, once per frame:
// binds the damage indicators to the subject, resets the per-life view
// state when the own player joins, changes identity or respawns (and fires
// at once on a respawn with the trigger still held), starts the death-view
// camera move when the own or the followed player dies, and, with no
// subject, releases the cursor and forgets pending selection requests.

#include <cstdint>
#include <optional>
#include <string>

#include "ui/events/presentation_events.hpp"

namespace tovek::ui::events {

struct OwnIdentity {
    bool joined = false;
    std::uint64_t player = 0;
    std::uint32_t instance = 0;
    std::uint16_t generation = 0;
    friend bool operator==(const OwnIdentity&, const OwnIdentity&) = default;
};

struct FollowedSubject {
    std::uint64_t player = 0;
    std::uint16_t generation = 0;
    std::uint8_t state = 2;  // 0 dead, 1 alive, 2 none
    friend bool operator==(const FollowedSubject&, const FollowedSubject&) = default;
};

// The death-view camera move: lowered from the start by the offset (at
// most 0) over the death view's duration.
struct CameraTransition {
    std::optional<os::MonotonicTime> start;
    world::Position from;
    float offset = 0.0f;
};

// What the application keeps for this step across frames and sessions.
struct ViewSubjectState {
    OwnIdentity identity;
    bool alive_last_frame = false;
    FollowedSubject followed;
    CameraTransition transition;
    float aim_progress = 0.0f;
};

// The frame's presented subject (set by the frame update once that
// subject's presentation is prepared).
struct PresentedSubject {
    std::optional<DamageSubject> subject;
    std::uint32_t instance = 0;
    bool ready = false;
};

// An observed player at the frame's fraction.
struct FollowedPose {
    std::uint64_t player = 0;
    std::uint16_t generation = 0;
    bool alive = false;
    world::Position position;
    world::Position eye;
};

struct ViewSubjectInputs {
    os::MonotonicTime now{};
    bool playing = false;
    bool idle_or_disconnected = false;
    bool replay_playing = false;
    bool advancing = false;
    bool following = false;
    bool own_view = false;
    // Whose presentation the frame shows, and the gate's other checks.
    std::optional<PresentedSubject> presented;
    std::optional<DamageSubject> current_subject;
    std::uint32_t session_instance = 0;
    bool viewed_body_check = false;
    bool operation_pending = false;
    // The own record.
    bool joined = false;
    std::uint64_t own_player = 0;
    std::uint16_t own_generation = 0;
    bool own_alive = false;
    float own_yaw = 0.0f;
    std::uint8_t own_team = 0;
    world::Position own_position;
    world::Position camera_position;  // at the frame's fraction
    // The followed player at the frame's fraction, when found.
    std::optional<FollowedPose> followed;
    const present::PlayerPresentation* content = nullptr;
    const world::World* world = nullptr;
    // The respawn shot.
    bool cursor_captured = false;
    bool window_focused = false;
    Screen screen = Screen::Game;
    bool sprint_active = false;
    bool primary_fire_held = false;
    const defs::WeaponDef* own_weapon = nullptr;
    bool viewed_body = false;  // a current viewed body exists
};

class ViewSubjectPort {
public:
    virtual ~ViewSubjectPort() = default;
    // Empties the held-input lists without release events.
    virtual void drop_held_inputs() = 0;
    virtual void release_held_actions() = 0;
    virtual void reset_tool_view() = 0;
    virtual void set_screen(Screen screen) = 0;
    virtual void select_team_row(std::uint8_t team) = 0;
    // A shot along the view's yaw and pitch; the refusal's text when the
    // session refuses it.
    virtual std::optional<std::string> request_fire(float yaw, float pitch) = 0;
    virtual void release_cursor() = 0;
};

struct ViewSubjectTargets {
    DamageIndicators& indicators;
    SelectionFields& selection;
    ViewEffects& view;
};

void update_view_subject(ViewSubjectPort& port, const ViewSubjectInputs& in, ViewSubjectState& state,
                         const ViewSubjectTargets& out);

// How far the camera can drop below a start position: to the ground along a
// 64-cell ray straight down, else to the body's height.
float drop_below(const world::World* world, const world::Position& start, const world::Position& body);

}  // namespace tovek::ui::events
