// The presentation's own per-tick and per-frame reads of the session: the
// held tool's view motion stepped each tick, and each frame the cell the
// dig or build tool points at and the teammate under the crosshair.

#include <algorithm>
#include <cmath>

#include "client/app.hpp"
#include "client/view_angles.hpp"
#include "net/session/session_record.hpp"
#include "present/aim_targets.hpp"
#include "sim/player_body.hpp"

namespace tovek::client {
namespace {

// Null has two causes: no samples yet, or a newest sample that carries no state. Older samples are
// not searched, so callers must handle null even while observing.
const protocol::ObservedPlayer* newest_observed(const net::SessionRecord& r) {
    const std::size_t n = r.observer.size();
    if (n == 0) return nullptr;
    const auto& state = r.observer.sample(n - 1).state;
    return state ? &*state : nullptr;
}

}  // namespace

// Works in three stages: a slot change restarts the aim, the view decides the three input flags,
// then the tool view and the aim advance together. An early return leaves both motions where they
// were, apart from a restart already made.
void App::step_tool_view() {
    const net::SessionRecord& r = session_.record();
    if (!playing() || r.view == 0) return;
    const std::uint8_t slot = session_.viewed_weapon_index();
    // The slot is stored before the weapon lookup, so a slot without a definition still counts as
    // a change and coming back from it restarts the aim at 0.
    if (!last_tool_slot_ || *last_tool_slot_ != slot) {
        motion_.aim_progress = 0.0f;
        last_tool_slot_ = slot;
    }
    const defs::WeaponDef* weapon = session_.weapon_def(slot);
    if (weapon == nullptr) return;
    bool tool_ready = false;
    bool charge_held = false;
    bool reloading = false;
    if (r.view == net::view_observing) {
        const protocol::ObservedPlayer* observed = newest_observed(r);
        if (observed == nullptr) return;
        tool_ready = session_.pose_value();
        tool_view_.lowered = false;
    } else if (r.view == net::view_own) {
        tool_ready = !sprint_active();
        charge_held = controls_.holds(ui::ActionTag::SecondaryFire);
        reloading = r.own_player.reload_ticks != 0;
    }
    tool_view_.step_tick(slot, *weapon, tool_ready, charge_held, reloading);
    const float aim_time = weapon->aim ? static_cast<float>(weapon->aim->transition_ms) : 0.0f;
    // Reloading drops the aim even while the button is held. When observing, charge_held stays
    // false, so the aim is stepped as not held.
    motion_.step_aim(charge_held && !reloading, aim_time);
}

// Both targets start empty and are stored at the end on every path, so a frame that fails the
// conditions clears the previous targets instead of keeping stale ones.
void App::update_aim_targets(const FrameView& view, float fraction) {
    const net::SessionRecord& r = session_.record();
    const present::PlayerPresentation* presentation = presentation_ ? presentation_->player() : nullptr;
    std::optional<world::Cell3> block;
    std::optional<std::uint64_t> player;
    if (playing() && presentation != nullptr && view.world != nullptr) {
        present::BlockAim aim;
        aim.playing_own = r.view == net::view_own;
        aim.alive = r.own_player.alive;
        aim.selected_weapon = r.own_player.held_tool;
        aim.eye = sim::player_eye(r.body);
        aim.yaw = view.yaw;
        aim.pitch = view.pitch;
        // The cell is looked up whether or not the camera is visible; only the player target below
        // depends on that.
        block = present::aimed_block_target(view.world, presentation->weapons, aim);

        if (view.camera_visible) {
            present::AimedPlayerGate gate;
            gate.playing = true;
            gate.game_screen = interface_.screen == ui::Screen::Game;
            gate.cursor_captured_or_replay = cursor_captured_ || replay_playing();
            if (r.view == net::view_own) {
                gate.viewed_body_alive = r.own_player.alive;
            } else if (r.view == net::view_observing) {
                const protocol::ObservedPlayer* observed = newest_observed(r);
                // While observing with no state to read, the viewed body counts as not alive.
                gate.viewed_body_alive = observed != nullptr && observed->alive;
            }
            gate.scoreboard_held = controls_.holds(ui::ActionTag::Scoreboard);
            gate.full_map_visible = interface_.full_map_open;
            const defs::HumanoidDef* humanoid = r.content ? r.content->nth<defs::HumanoidDef>(0) : nullptr;
            const std::optional<sim::WeatherSample> weather = session_.sample_weather(fraction);
            present::VisibilityContext visibility;
            visibility.world = view.world;
            visibility.smoke = weather_.smoke_fields(r);
            // Without a weather sample, or with its fog flag off, visibility.fog keeps its
            // default.
            if (weather && weather->ground_fog_present) visibility.fog = weather->ground_fog;
            visibility.weapons = presentation->weapons;
            player = present::aimed_player(
                gate, humanoid, session_.viewed_player_session(), session_.viewed_team(), view.eye,
                forward_vector(view.yaw, view.pitch), view.far_limit,
                weather ? std::optional<float>(weather->fog_end) : std::nullopt,
                presentation->environment.fog_end, player_samples_.slots,
                player_samples_.clock.render_time(r.tick, fraction), visibility);
        }
    }
    aimed_block_ = block;
    // Compared before the store below, so the line is written only on a change. No target prints
    // as 0: going from 7 to none logs target=0.
    if (player != aimed_player_) {
        diagnostic("aim_name_stats target=" + std::to_string(player.value_or(0)));
    }
    aimed_player_ = player;
}

}  // namespace tovek::client
