// Queued weapon effects emitted at their weapon's anchors: the first-person
// tool pose for the player the camera follows, the interpolated third-person
// pose for anyone else.

#include <optional>

#include "client/app/app.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "net/session/session_record.hpp"
#include "present/observed_players.hpp"
#include "present/tool_pose.hpp"
#include "sim/view_pose.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {

// Finds where on a weapon each queued effect belongs and emits its particles there.
// run_frame_attachments builds one emitter per call and lends it to the presentation host together
// with a time budget. For a request, emit_anchors takes the weapon's frame from the first-person
// or the third-person pose, then carries each burst from a model point through that frame to a
// world position. A missing frame drops the whole request, while a missing anchor or position
// drops just that burst.
class AttachmentsOfApp final : public AttachmentEmitter {
public:
    // The application, player and view are held by reference and must outlive the emitter, which
    // therefore lives only for the call that builds it.
    AttachmentsOfApp(App& app, const present::PlayerPresentation& player, const present::PresentationView& view,
                     net::SnapshotWindow players)
        : app_(app), player_(player), view_(view), players_(players) {}

    std::size_t weapon_count() const override { return player_.weapons.size(); }

    void emit_anchors(const render::EffectEvent& request) override {
        // The kind is an index into the event table, so with 5 events kind 4 is the last one
        // accepted and kind 5 is dropped.
        if (request.kind >= player_.events.size()) return;
        const present::PresentedEvent& event = player_.events[request.kind];
        const std::uint8_t weapon = request.byte;
        const defs::WeaponDef& w = player_.weapons[weapon];
        // The request's value is the acting player's id. With no viewed player, every request
        // takes the third-person path.
        const bool local = view_.viewed_player && *view_.viewed_player == request.value;
        const std::optional<ModelFrame> frame = local ? local_frame(w, weapon) : remote_frame(w, request.value, weapon);
        if (!frame) return;

        // The point tables may be shorter than the weapon list, and a sight entry may be empty.
        // The point then stays unset, and anchor_origin decides whether the anchor can be placed
        // without it.
        std::optional<Point3> model_point;
        if (weapon < player_.muzzle_points.size()) model_point = player_.muzzle_points[weapon];
        std::optional<Point3> sight_point;
        if (weapon < player_.sight_entries.size() && player_.sight_entries[weapon])
            sight_point = player_.sight_entries[weapon]->front_centre;
        // The camera's cell with a zero offset, because both poses are measured from that cell:
        // the local one starts from the camera's offset, the remote one from relative_to. Starting
        // from the camera's full position would count its offset twice.
        const world::Position base{view_.camera.cell, {}};
        // Burst i is drawn with model i, and the shorter list sets the end: 3 bursts with 2 models
        // emit only bursts 0 and 1.
        for (std::size_t i = 0; i < event.def.particles.size() && i < event.models.size(); ++i) {
            const defs::Burst& burst = event.def.particles[i];
            if (burst.anchor == defs::BurstAnchor::Event) continue;
            const std::optional<Point3> origin =
                anchor_origin(burst.anchor, local, view_.tool_motion.zoom, w.held.pivot, model_point, sight_point);
            if (!origin) continue;
            // The offset is added in model space, before the frame is applied, so it turns with
            // the weapon: origin (0, 0, 1) with offset (0, 0.5, 0) gives (0, 0.5, 1).
            const Point3 point{(*origin)[0] + burst.offset[0], (*origin)[1] + burst.offset[1],
                               (*origin)[2] + burst.offset[2]};
            const std::optional<PlacedAnchor> placed = place_anchor(*frame, point);
            if (!placed) continue;
            const std::optional<world::Position> at =
                base.translate({placed->offset[0], placed->offset[1], placed->offset[2]});
            // No position results when the move leaves the coordinate range; the remaining bursts
            // are still tried.
            if (!at) continue;
            app_.present_->effects->emit(burst, event.models[i], *at, placed->basis, {1.0f, 1.0f, 1.0f}, view_.camera);
            if (app_.shell_->options().diagnostics) {
                app_.shell_->services().errors->line(
                    particle_attachment_line(weapon, request.value, local, burst.anchor, *at, placed->forward, view_.camera));
            }
        }
    }

private:
    // The followed player's tool, while alive and holding this weapon.
    std::optional<ModelFrame> local_frame(const defs::WeaponDef& w, std::uint8_t weapon) const {
        // The tool may have changed since the effect was queued; without this test the effect
        // would appear on a weapon no longer in hand.
        if (!view_.alive || view_.selected_weapon != weapon) return std::nullopt;
        const auto pose = present::first_person_tool_pose(w, view_.tool_motion, view_.held_item_available,
                                                          view_.camera.offset, view_.camera_forward);
        if (!pose) return std::nullopt;
        return ModelFrame{pose->translation, pose->basis};
    }

    // Another player's weapon in its hand at the observers' render time:
    // the body's view frame, from its position relative to the camera's
    // cell, with the weapon mounted as its definition holds it.
    std::optional<ModelFrame> remote_frame(const defs::WeaponDef& w, std::uint64_t actor, std::uint8_t weapon) const {
        for (const net::PlayerSampleRing& slot : players_.histories) {
            if (!slot.used || slot.player != actor) continue;
            const auto pose = present::interpolate_observed_entity(slot, players_.render_time);
            // The first used slot of this player settles the search. If its pose is missing, dead
            // or holds another weapon, the effect is dropped and no later slot is tried.
            if (!pose || pose->player != actor || !pose->alive || pose->held_weapon != weapon) return std::nullopt;
            const world::Vec3d r = pose->position.relative_to(view_.camera.cell);
            // The position is narrowed to float only once it is relative to the camera's cell,
            // which keeps the numbers small and precise for bodies near the camera.
            const sim::PoseFrame body = sim::view_pose(
                {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])}, pose->yaw,
                pose->pitch, pose->crouched, false);
            const sim::PoseFrame held = sim::mount_pose(body, w.held);
            return ModelFrame{held.origin, {held.x, held.y, held.z}};
        }
        return std::nullopt;
    }

    App& app_;
    const present::PlayerPresentation& player_;
    const present::PresentationView& view_;
    // The other players' histories at the frame's render time.
    net::SnapshotWindow players_;
};

// The fraction selects the snapshot window, and with it the render time at which other players'
// hands are placed. The result is the time the attachments took, or a default duration when no
// player presentation is installed.
sim::Duration App::run_frame_attachments(const present::PresentationView& view, float fraction, sim::Duration budget) {
    const present::PlayerPresentation* player = present_->installed ? present_->installed->player() : nullptr;
    if (player == nullptr) return {};
    AttachmentsOfApp emitter(*this, *player, view, sessions_->session.snapshot_window(fraction));
    return present_->run_effect_attachments(budget, *shell_->services().clock, emitter).time;
}

}  // namespace tovek::client
