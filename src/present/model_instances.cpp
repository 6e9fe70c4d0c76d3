/*
 * Turns one frame's view into model rows. build_model_instances makes a fresh Pass per call and
 * hands it through the sections in a fixed order; they share its camera cell, its skipped count
 * and its marker poses. The objective sections here pair the objective state with the sampled
 * positions by index and draw nothing when either is absent. Marker poses are prepared before the
 * player section and drawn after it, so the order of those three calls matters.
 */
#include "present/model_instances.hpp"

#include <algorithm>
#include <cmath>

#include "present/instance_pass.hpp"

namespace tovek::present {
namespace detail {

std::optional<std::uint8_t> Pass::brightest(ModelId model) const noexcept {
    return presentation.model_measures.brightest(model);
}

namespace {

// Not keyed, so it multiplies the authored colours: a channel of 1.0 is drawn at 0.35.
const InstanceTint kDimmed{{0.35f, 0.35f, 0.35f}, false};

void objective_sections_before_debris(Pass& pass) {
    const ObjectiveView* state = pass.view.objective_state;
    const ObjectiveSample* sample = pass.view.objectives;
    if (state == nullptr || sample == nullptr) return;
    const PlayerPresentation& p = pass.presentation;
    // Models, availability flags and positions are separate lists paired by index, so the shortest
    // bounds the loop. With 4 models, 3 flags and 4 positions, three supplies are drawn and the
    // fourth is left out without adding to skipped.
    const std::size_t supplies =
        std::min({p.map_supply_models.size(), state->supplies_available.size(), sample->supplies.size()});
    for (std::size_t i = 0; i < supplies; ++i) {
        pass.emit_culled(InstanceList::Scene, p.map_supply_models[i], pass.place(sample->supplies[i]),
                         identity_basis(), state->supplies_available[i] ? InstanceTint{} : kDimmed);
    }
    const std::size_t targets =
        std::min({p.target_entries.size(), state->targets_standing.size(), sample->targets.size()});
    for (std::size_t i = 0; i < targets; ++i) {
        Vec3f colour = p.target_entries[i].colour;
        if (state->targets_standing[i] == 0) colour = scale(colour, 0.35f);
        pass.emit_culled(InstanceList::Scene, p.target_entries[i].model, pass.place(sample->targets[i]),
                         identity_basis(), {colour, false});
    }
}

void debris_section(Pass& pass) {
    const net::DebrisTracks* debris = pass.view.entities.debris;
    if (debris == nullptr) return;
    // Clamped so that debris stays between its previous and current tick positions and is never
    // extrapolated past either.
    const float t = std::clamp(pass.view.tick_fraction, 0.0f, 1.0f);
    for (const auto& [id, track] : debris->tracks) {
        const auto position = world::Position::lerp(track.previous.position, track.current.position, t);
        if (!position) {
            ++pass.skipped;
            continue;
        }
        const Vec3f c = pass.place(*position);
        const Vec3f half{0.5f, 0.5f, 0.5f};
        // The furthest the unit box centred on c reaches from the origin on each axis: a centre at
        // -3 spans -3.5 to -2.5, giving 3.5.
        const Vec3f magnitude{std::fabs(c[0]) + 0.5f, std::fabs(c[1]) + 0.5f, std::fabs(c[2]) + 0.5f};
        if (!pass.frustum.box_outside_plane(c, half, magnitude)) continue;
        const std::uint32_t v = track.current.voxel;
        // The top six bits give d from 0 to 63, and the three low bytes are the colour channels. k
        // both darkens and brings bytes to the 0 to 1 range: d = 0 keeps full colour, d = 63
        // halves it, so a byte of 200 becomes about 0.78 or 0.39.
        const float d = static_cast<float>(v >> 26);
        const float k = (1.0f - d / 126.0f) / 255.0f;
        const Vec3f colour{static_cast<float>(v & 0xFF) * k, static_cast<float>((v >> 8) & 0xFF) * k,
                           static_cast<float>((v >> 16) & 0xFF) * k};
        pass.emit(InstanceList::Debris, 0, c, identity_basis(), {colour, true});
    }
}

void prepare_marker_poses(Pass& pass) {
    const ObjectiveView* state = pass.view.objective_state;
    const ObjectiveSample* sample = pass.view.objectives;
    const auto& markers = pass.presentation.ui.markers;
    if (state == nullptr || sample == nullptr || !markers || !markers->model) return;
    // Set only once the inputs are known to be present; the later draw loop ignores the marker
    // poses while this is clear.
    pass.markers_prepared = true;
    pass.markers.clear();
    for (const world::Position& position : sample->markers) {
        Vec3f t = pass.place(position);
        t[1] += markers->free_height;
        pass.markers.push_back({true, t, identity_basis()});
    }
    // Within the carrier list, a marker stays shown only if nobody carries it and its sampled flag
    // is nonzero; a missing flag counts as clear. A carried marker therefore starts hidden, and is
    // drawn later only if its pose has been set to shown by then.
    for (std::size_t i = 0; i < state->marker_carriers.size() && i < pass.markers.size(); ++i) {
        const bool flagged = i < sample->marker_shown.size() && sample->marker_shown[i] != 0;
        if (state->marker_carriers[i] != 0 || !flagged) pass.markers[i].shown = false;
    }
}

void objective_sections_after_players(Pass& pass) {
    const ObjectiveView* state = pass.view.objective_state;
    const ObjectiveSample* sample = pass.view.objectives;
    if (state == nullptr || sample == nullptr) return;
    const PlayerPresentation& p = pass.presentation;
    const auto& markers = p.ui.markers;
    const bool marker_key = markers && markers->black_key;
    // Anchors.
    const std::size_t anchors = std::min(state->anchor_count, p.anchor_models.size());
    for (std::size_t i = 0; i < anchors; ++i) {
        // An anchor whose flag is missing or not 1 is normal and passes uncounted. Once it is
        // flagged, a missing team, position or marker section does count as skipped.
        if (i >= sample->anchor_shown.size() || sample->anchor_shown[i] != 1) continue;
        if (i >= p.teams.size() || i >= sample->anchors.size() || !markers) {
            ++pass.skipped;
            continue;
        }
        // The anchor's index is also its team index, so anchor 1 takes the colour of team 1;
        // markers below follow the same rule.
        pass.emit_known(InstanceList::Scene, p.anchor_models[i], pass.place(sample->anchors[i]), identity_basis(),
                        {pass.team_colour(i), marker_key});
    }
    // Markers.
    if (pass.markers_prepared) {
        for (std::size_t i = 0; i < pass.markers.size(); ++i) {
            const MarkerPose& pose = pass.markers[i];
            if (!pose.shown) continue;
            // A marker beyond the carrier list is treated as uncarried, since 0 stands for no
            // carrier.
            const std::uint64_t carrier = i < state->marker_carriers.size() ? state->marker_carriers[i] : 0;
            // The marker carried by the viewed player is left out on purpose, so it does not add
            // to skipped.
            if (carrier != 0 && pass.view.viewed_player == carrier) continue;
            if (i >= p.teams.size() || i >= p.marker_models.size()) {
                ++pass.skipped;
                continue;
            }
            pass.emit_known(InstanceList::Scene, p.marker_models[i], pose.translation, pose.basis,
                            {pass.team_colour(i), marker_key});
        }
    }
    // Control points.
    const auto& points = p.ui.control_points;
    // Returning here is fine only while control points are the last section of this function;
    // anything added below would be lost with them.
    if (!points || !p.control_point_model) return;
    for (std::size_t i = 0; i < state->control_points.size(); ++i) {
        const ObjectiveView::ControlPoint& cp = state->control_points[i];
        // The team index is checked only for an owned point, because an unowned one takes the
        // neutral colour and never reads its team.
        if (i >= sample->control_points.size() || (cp.owned && cp.team >= p.teams.size())) {
            ++pass.skipped;
            continue;
        }
        // The neutral colour is stored on a 0 to 255 scale, so 51 becomes 0.2.
        const Vec3f colour = cp.owned ? pass.team_colour(cp.team)
                                      : Vec3f{points->neutral_color[0] / 255.0f, points->neutral_color[1] / 255.0f,
                                              points->neutral_color[2] / 255.0f};
        pass.emit_known(InstanceList::Scene, *p.control_point_model, pass.place(sample->control_points[i]),
                        identity_basis(), {colour, points->black_key});
    }
}

}  // namespace
}  // namespace detail

Vec3f camera_cell_space(const world::Position& position, const world::Cell3& camera_cell) noexcept {
    const world::Vec3d r = position.relative_to(camera_cell);
    return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])};
}

void marker_instance_rows(std::span<const world::Position> positions, const world::Cell3& camera_cell, float height,
                          std::vector<ModelInstanceRow>& rows) {
    for (const world::Position& position : positions) {
        world::Vec3d r = position.relative_to(camera_cell);
        // The height is added while the value is still a double, so the sum is rounded to float
        // just once.
        r[1] += static_cast<double>(height);
        rows.push_back({1, {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])},
                        detail::identity_basis(), {}});
    }
}

std::size_t build_model_instances(InstanceSink& sink, std::span<const mesh::ChunkMesh> models,
                                  const PresentationView& view, const PlayerWindow& window, const Frustum& frustum) {
    // A result of 0 can therefore also mean that nothing was drawn.
    if (view.presentation == nullptr) return 0;
    detail::Pass pass{sink, models, view, window, frustum, *view.presentation, view.camera.cell, 0, false, {}, {}};
    detail::objective_sections_before_debris(pass);
    detail::debris_section(pass);
    // Has to come before objective_sections_after_players, which reads these poses, and before
    // player_section, which runs with them already in place.
    detail::prepare_marker_poses(pass);
    detail::player_section(pass);
    detail::objective_sections_after_players(pass);
    detail::projectile_section(pass);
    detail::placed_sections(pass);
    detail::held_tool_section(pass);
    return pass.skipped;
}

}  // namespace tovek::present
