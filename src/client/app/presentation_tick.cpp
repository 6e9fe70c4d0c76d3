// The presentation's own per-tick and per-frame reads of the session: the
// held tool's view motion stepped each tick (lowered while a switch away
// from it is pending, following an observed player's life and slot), and
// each frame the cell the dig or build tool points at and the teammate
// under the crosshair.

#include <algorithm>
#include <cmath>
#include <variant>

#include "client/app/app.hpp"
#include "client/parts/display_host.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/presentation/renderer_port.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/presentation/tool_view.hpp"
#include "client/presentation/view_angles.hpp"
#include "net/session/session_record.hpp"
#include "present/aim_targets.hpp"
#include "protocol/action_messages.hpp"
#include "protocol/observer_view.hpp"
#include "sim/player_body.hpp"
#include "client/presentation/weather_feed.hpp"

namespace tovek::client {
namespace {

// Two passes share this code: step_tool_view advances the held tool's motion by one tick, and
// update_aim_targets resolves the block and player aimed at for a frame. Both read the session
// record and branch on whether the view is the player's own or an observed one. For an observed
// one they use the newest observer sample, which is null when the buffer is empty or that sample
// holds no state, so callers must check it. In the tick pass the slot, sync and lowered flag must
// be settled before the tool view is stepped, since the step works from them.
const protocol::ObservedPlayer* newest_observed(const net::SessionRecord& r) {
    const std::size_t n = r.observer.size();
    if (n == 0) return nullptr;
    const auto& state = r.observer.sample(n - 1).state;
    return state ? &*state : nullptr;
}

// Whether the player asked to switch away from `held` and the server has
// not answered yet: the choice waits to go out, or went out and waits.
bool switch_pending(const net::SessionRecord& r, std::uint8_t held) {
    // Choosing the slot already held is no switch: with held 2, a SelectTool for slot 2 gives
    // false and one for slot 3 gives true. Other kinds of action give false as well.
    const auto other_slot = [held](const protocol::Action& a) {
        const auto* tool = std::get_if<protocol::action::SelectTool>(&a);
        return tool != nullptr && tool->slot != held;
    };
    if (r.expected_action && other_slot(r.expected_action->action)) return true;
    // The pending action may hold something other than an ActionRequest; get_if then yields null
    // and it does not count as a switch.
    const auto* sent = r.pending_action ? std::get_if<protocol::ActionRequest>(&*r.pending_action) : nullptr;
    return sent != nullptr && other_slot(sent->action);
}

}  // namespace

void App::step_tool_view() {
    const net::SessionRecord& r = sessions_->session.record();
    if (!playing() || r.view == 0) return;
    const std::uint8_t slot = sessions_->session.viewed_weapon_index();
    // Noted before the definition lookup, so a slot without a weapon definition is still recorded
    // although the tick ends there.
    present_->note_tool_slot(slot);
    const defs::WeaponDef* weapon = sessions_->session.weapon_def(slot);
    if (weapon == nullptr) return;
    // While observing, charge_held and reloading keep these false values, so the local player's
    // buttons and reload never drive the followed player's tool.
    bool tool_ready = false;
    bool charge_held = false;
    bool reloading = false;
    if (r.view == net::view_observing) {
        const protocol::ObservedPlayer* observed = newest_observed(r);
        // Without a sample the tool view and the aim are left as they were for this tick.
        if (observed == nullptr) return;
        tool_ready = sessions_->session.pose_value();
        // The observer view carries no use counter and no priming flag:
        // the tool view follows the player, its life and its slot.
        ObservedTool tool;
        tool.player = observed->id;
        tool.life = observed->life;
        tool.slot = slot;
        present_->tool_view.sync(tool, *weapon);
        // Cleared explicitly, since a value set in the player's own view would otherwise persist
        // while observing.
        present_->tool_view.lowered = false;
    } else if (r.view == net::view_own) {
        tool_ready = !sprint_active();
        charge_held = screens_->controls.holds(ui::ActionTag::SecondaryFire);
        reloading = r.own_player.reload_ticks != 0;
        // During a sprint tool_ready is false, so a pending switch does not lower the tool.
        present_->tool_view.lowered = tool_ready && switch_pending(r, slot);
    }
    present_->tool_view.step_tick(slot, *weapon, tool_ready, charge_held, reloading);
    const float aim_time = weapon->aim ? static_cast<float>(weapon->aim->transition_ms) : 0.0f;
    // Reloading overrides a held button: with SecondaryFire down and reload_ticks at 12, the aim
    // is stepped as not held. A weapon without an aim block passes a transition time of 0.
    present_->motion.step_aim(charge_held && !reloading, aim_time);
}

void App::update_aim_targets(const FrameView& view, float fraction) {
    const net::SessionRecord& r = sessions_->session.record();
    const present::PlayerPresentation* presentation = present_->installed ? present_->installed->player() : nullptr;
    // Both stay empty unless the checks below pass, and take_aim still receives them, so a frame
    // without a target is reported too.
    std::optional<world::Cell3> block;
    std::optional<std::uint64_t> player;
    if (playing() && presentation != nullptr && view.world != nullptr) {
        present::BlockAim aim;
        aim.playing_own = r.view == net::view_own;
        aim.alive = r.own_player.alive;
        aim.selected_weapon = r.own_player.held_tool;
        // The block ray starts at the own body's eye but uses the view's angles; the player test
        // below starts at view.eye.
        aim.eye = sim::player_eye(r.body);
        aim.yaw = view.yaw;
        aim.pitch = view.pitch;
        block = present::aimed_block_target(view.world, presentation->weapons, aim);

        if (view.camera_visible) {
            present::AimedPlayerGate gate;
            gate.playing = true;
            gate.game_screen = screens_->interface.screen == ui::Screen::Game;
            // A replay passes this condition without a captured cursor.
            gate.cursor_captured_or_replay = display_->cursor_captured() || replay_playing();
            if (r.view == net::view_own) {
                gate.viewed_body_alive = r.own_player.alive;
            } else if (r.view == net::view_observing) {
                const protocol::ObservedPlayer* observed = newest_observed(r);
                gate.viewed_body_alive = observed != nullptr && observed->alive;
            }
            gate.scoreboard_held = screens_->controls.holds(ui::ActionTag::Scoreboard);
            gate.full_map_visible = screens_->interface.full_map_open;
            const defs::HumanoidDef* humanoid = r.content ? r.content->nth<defs::HumanoidDef>(0) : nullptr;
            // Weather and player histories are sampled at the same fraction, so fog and positions
            // describe the same moment between ticks.
            const std::optional<sim::WeatherSample> weather = sessions_->session.sample_weather(fraction);
            const net::SnapshotWindow window = sessions_->session.snapshot_window(fraction);
            present::VisibilityContext visibility;
            visibility.world = view.world;
            visibility.smoke = present_->weather->smoke_fields(r);
            if (weather && weather->ground_fog_present) visibility.fog = weather->ground_fog;
            visibility.weapons = presentation->weapons;
            player = present::aimed_player(
                gate, humanoid, sessions_->session.viewed_player_session(), sessions_->session.viewed_team(), view.eye,
                forward_vector(view.yaw, view.pitch), view.far_limit,
                weather ? std::optional<float>(weather->fog_end) : std::nullopt,
                presentation->environment.fog_end, window.histories, window.render_time, visibility);
        }
    }
    // The line is written only when take_aim returns true; an absent player prints as target=0.
    if (present_->take_aim(block, player)) {
        diagnostic("aim_name_stats target=" + std::to_string(player.value_or(0)));
    }
}

}  // namespace tovek::client
