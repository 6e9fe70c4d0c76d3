// The two input rules of the building tool and of sprinting: stepping the
// colour of placed blocks through the match's palette or taking it from the
// voxel aimed at, and whether sprinting keeps the held tool from being used.

#include "client/app/app.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/presentation/build_colour.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "sim/player_body.hpp"
#include "world/world_ray_query.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

void App::apply_colour_action(ui::ActionTag action) {
    const net::SessionRecord& r = sessions_->session.record();
    const defs::WeaponDef* weapon = sessions_->session.weapon_def(r.own_player.held_tool);
    if (weapon == nullptr || !weapon->colorize) return;
    const present::PlayerPresentation* player = present_->installed ? present_->installed->player() : nullptr;
    if (player == nullptr || !player->palette) return;
    const auto step_to = [&](ColourStep step) { present_->step_build_colour(*player->palette, step); };
    switch (action) {
        case ui::ActionTag::ColorLeft: step_to(ColourStep::Left); return;
        case ui::ActionTag::ColorRight: step_to(ColourStep::Right); return;
        case ui::ActionTag::ColorUp: step_to(ColourStep::Up); return;
        case ui::ActionTag::ColorDown: step_to(ColourStep::Down); return;
        case ui::ActionTag::SampleColor: break;
        default: return;
    }
    if (!r.world) return;
    const world::World& world = *r.world;
    const LookAngles aimed = aimed_view_angles();
    world::RayQueryContext context(world);
    const auto hit = world.query_clipped_region(sim::player_eye(r.body), forward_vector(aimed.yaw, aimed.pitch),
                                                colour_sample_reach(weapon->range), world.bounds, context);
    if (!hit) return;
    const auto voxel = world.voxel_at(hit->cell);
    if (!voxel || !voxel->solid()) return;
    present_->choose_build_colour({static_cast<std::uint8_t>(voxel->value & 0xFF),
                                   static_cast<std::uint8_t>((voxel->value >> 8) & 0xFF),
                                   static_cast<std::uint8_t>((voxel->value >> 16) & 0xFF)});
}

bool App::sprint_active() const {
    const net::SessionRecord& r = sessions_->session.record();
    // The session's movement is already scaled by the own loadout's speed,
    // and absent when the selected loadout does not exist.
    const auto movement = sessions_->session.own_movement();
    const std::optional<SprintSpeeds> speeds =
        movement ? std::optional(SprintSpeeds{movement->walk_speed, movement->sprint_speed}) : std::nullopt;
    const HeldMovement held{screens_->controls.holds(ui::ActionTag::MoveForward), screens_->controls.holds(ui::ActionTag::MoveBackward),
                            screens_->controls.holds(ui::ActionTag::MoveLeft),    screens_->controls.holds(ui::ActionTag::MoveRight),
                            screens_->controls.holds(ui::ActionTag::Sprint),      screens_->controls.holds(ui::ActionTag::Crouch)};
    return sprint_blocks_tool(sessions_->session.weapon_def(r.own_player.held_tool), speeds, std::nullopt, false, held,
                              r.body.crouched);
}

}  // namespace tovek::client
