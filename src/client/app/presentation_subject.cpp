// Who is viewed, once per frame: the damage indicators follow the subject,
// a join, a new identity or a respawn resets the per-life view, a death
// starts the death camera, a change of the followed player resets the
// view; without a subject the cursor is released. The death camera itself
// is drawn from the transition this starts (death_camera_pose). A tick that
// changes the subject resets what belonged to the last one's view.

#include <algorithm>
#include <chrono>

#include "client/app/app.hpp"
#include "client/app/damage_subject.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/presentation/presentation_state.hpp"
#include "net/session/session_record.hpp"
#include "sim/player_body.hpp"
#include "ui/app_screens.hpp"
#include "frontend/replay_menus.hpp"
#include "client/presentation/presentation_frame.hpp"

namespace tovek::client {
namespace {

namespace ev = ui::events;

}  // namespace

class App::ViewSubjectHost final : public ev::ViewSubjectPort {
public:
    explicit ViewSubjectHost(App& app) : app_(app) {}
    void drop_held_inputs() override { app_.screens_->controls.clear_held(); }
    void release_held_actions() override { app_.screens_->controls.release_held_actions(); }
    void reset_tool_view() override { app_.reset_tool_view(); }
    void set_screen(ui::Screen screen) override {
        ui::AppContext context = app_.ui_context();
        ui::set_screen(context, screen);
    }
    void select_team_row(std::uint8_t team) override { app_.screens_->interface.menu_selection = team; }
    std::optional<std::string> request_fire(float yaw, float pitch) override {
        const auto sent = app_.sessions_->session.request_fire(yaw, pitch);
        if (!sent) return sent.error().text();
        return std::nullopt;
    }
    void release_cursor() override { app_.update_cursor_capture(false, true); }

private:
    App& app_;
};

void App::update_view_subject() {
    const net::SessionRecord& r = sessions_->session.record();
    const float fraction = render_tick_fraction();
    const bool is_playing = playing();
    const ViewSubject current = current_view_subject();

    ev::ViewSubjectInputs in;
    in.now = presentation_now();
    in.playing = is_playing;
    in.idle_or_disconnected = r.state == SessionState::Idle || r.state == SessionState::Disconnected;
    in.replay_playing = replay_playing();
    in.advancing = in.replay_playing && menus_->replay_menus->replay_catching_up();
    in.following = is_playing && r.view == net::view_observing;
    in.own_view = is_playing && r.view == net::view_own;
    // The frame's presented subject: the one the camera is prepared for.
    const ViewContext& context = display_->frame.view_context;
    // A prepared view of nobody is presented too: it opens the join's
    // selection screens before the player has a body.
    in.presented =
        ev::PresentedSubject{damage_subject_of(context.subject), context.subject.epoch, context.view_prepared};
    in.current_subject = damage_subject_of(current);
    in.session_instance = r.epoch;
    in.viewed_body_check = sessions_->session.viewed_body_check();
    in.operation_pending = in.replay_playing && r.playback.seek_target.has_value();
    in.joined = r.session.has_value();
    in.own_player = r.session.value_or(0);
    in.own_generation = r.own_player.spawn_counter;
    in.own_alive = r.own_player.alive;
    in.own_yaw = present_->look.yaw;
    in.own_team = r.combat.team;
    in.own_position = r.body.position;
    in.camera_position = sessions_->session.camera_position(fraction);
    if (in.following) {
        if (const auto observed = sessions_->session.observed_sample(fraction)) {
            in.followed = ev::FollowedPose{observed->id, observed->life, observed->alive, observed->body.position,
                                           sim::player_eye(observed->body)};
        }
    }
    in.content = present_->installed ? present_->installed->player() : nullptr;
    in.world = r.world ? &*r.world : nullptr;
    in.cursor_captured = display_->cursor_captured();
    in.window_focused = display_->focused();
    in.screen = screens_->interface.screen;
    in.sprint_active = sprint_active();
    in.primary_fire_held = screens_->controls.holds(ui::ActionTag::PrimaryFire);
    in.own_weapon = sessions_->session.weapon_def(r.own_player.held_tool);
    in.viewed_body = current.kind != ViewKind::None;

    const ev::SelectionFields before = selection_fields_of(screens_->interface, present_->accepted_loadout());
    ev::SelectionFields selection = before;
    load_view_effects(present_->view_effects, present_->look, present_->motion);
    present_->view_subject.aim_progress = present_->motion.aim_progress;
    ViewSubjectHost host(*this);
    ev::update_view_subject(host, in, present_->view_subject, ev::ViewSubjectTargets{present_->damage_indicators, selection, present_->view_effects});
    store_view_effects(present_->view_effects, present_->look, present_->motion);
    present_->motion.aim_progress = present_->view_subject.aim_progress;
    store_selection_fields(selection, before, screens_->interface);
    present_->note_accepted_loadout(selection.current_loadout);
}

void App::reset_tool_view() {
    present_->tool_view = ToolView{};
    // The held tool's flash belongs to the tool view's state.
    present_->view_effects.flash_deadline = presentation_now();
}

void App::reset_subject_view(SubjectChange change) {
    // A new life of the own player keeps movement and fire held, as its
    // respawn does (a shot still held goes off at once); any other subject
    // starts with nothing held.
    if (change == SubjectChange::OwnLife) {
        screens_->controls.release_held_actions();
    } else {
        screens_->controls.clear_held();
    }
    screens_->interface.map_view.reset();
    reset_tool_view();
    present_->motion.kick = 0.0f;
    present_->motion.view_offset = {};
    present_->view_effects.notice_text.clear();
    present_->view_effects.notice_deadline = {};
}



DeathCamera death_camera_pose(const ev::CameraTransition& transition, const defs::DeathView& death,
                              os::MonotonicTime now) {
    double p = 1.0;
    if (transition.start && now < *transition.start) {
        p = 0.0;
    } else if (transition.start && death.duration_ms != 0) {
        const double ms = std::chrono::duration<double, std::milli>(now - *transition.start).count();
        p = std::min(1.0, ms / death.duration_ms);
    }
    const double s = p * p * (3.0 - 2.0 * p);
    DeathCamera out;
    out.eye = transition.from.translate({0.0, transition.offset * s, 0.0});
    out.pitch_added = static_cast<float>(death.pitch * s);
    out.roll = static_cast<float>(death.roll * s);
    return out;
}

}  // namespace tovek::client
