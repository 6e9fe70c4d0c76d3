/*
 * Turns the session's record into what the renderer draws in one frame. session_frame_of gathers
 * the session's state and held_tool_motion the motion of the tool in hand; FramePresentation
 * builds the view and the player window from them. Its PresentationFrameModels then culls and
 * pushes model rows through a ListSink into the renderer's lists. The models' geometry is moved
 * once into an atlas, and its order is the model index used by the rows and the culling bounds.
 */
#include "client/presentation/presentation_frame.hpp"

#include <any>

#include "render/instance_batches.hpp"

namespace tovek::client {

namespace {

// Rows of the instance pass into the renderer's lists.
class ListSink final : public present::InstanceSink {
public:
    ListSink(render::ModelLists lists, std::array<std::size_t, 3>& rows) : lists_(lists), rows_(&rows) {}
    void push(present::InstanceList list, const present::ModelInstanceRow& row) override {
        // Any list other than Debris and Scene lands in the held equipment.
        render::TintedBatches& target = list == present::InstanceList::Debris ? lists_.models
                                        : list == present::InstanceList::Scene ? lists_.second_models
                                                                               : lists_.held_equipment;
        const auto& b = row.basis;
        const render::Basis basis{b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]};
        const render::RowTint tint{row.tint.keyed, row.tint.colour[0], row.tint.colour[1], row.tint.colour[2]};
        render::push_model_rows(target, row.model, row.translation, basis, tint);
        // The list's enum value is the index here, so it has to stay below the three counters.
        ++(*rows_)[static_cast<std::size_t>(list)];
    }

private:
    render::ModelLists lists_;
    std::array<std::size_t, 3>* rows_;
};

}  // namespace

const present::PlayerPresentation* InstalledPresentation::player() const noexcept {
    // The pointer form of any_cast gives null when the stored value has another type.
    // FramePresentation dereferences the result, so it needs a presentation that holds a
    // PlayerPresentation.
    return std::any_cast<present::PlayerPresentation>(&assets.presentation.player);
}

std::shared_ptr<const InstalledPresentation> install_presentation(present::PresentationAssets assets) {
    auto out = std::make_shared<InstalledPresentation>();
    out->assets = std::move(assets);
    return out;
}

// Moves the vertices and indices out of the assets instead of copying them, so afterwards the
// atlas alone holds the geometry. The bounds are copied and stay in the assets.
render::ApplicationAtlas take_application_atlas(present::PresentationAssets& assets) {
    render::ApplicationAtlas atlas;
    atlas.pixels.reserve(assets.models.size());
    for (present::PreparedModel& m : assets.models) {
        mesh::ChunkMesh mesh;
        mesh.vertices = std::move(m.vertices);
        mesh.indices = std::move(m.indices);
        atlas.pixels.push_back(std::move(mesh));
    }
    // Drops the emptied models, so a second call would give an atlas with descriptions but no
    // meshes.
    assets.models = {};
    atlas.description.reserve(assets.model_bounds.size());
    // Meshes and descriptions are matched by position, so neither list may be reordered or
    // filtered alone.
    for (const present::ModelBounds& b : assets.model_bounds) atlas.description.push_back({b.centre, b.half_extent});
    return atlas;
}

// Keeps only the addresses of its three arguments; they must outlive this object and stay where
// they are.
PresentationFrameModels::PresentationFrameModels(const InstalledPresentation& presentation,
                                                 const present::PresentationView& view,
                                                 const present::PlayerWindow& window)
    : presentation_(&presentation), view_(&view), window_(&window), cube_(render::build_unit_cube()) {}

void PresentationFrameModels::build_model_instances(render::ModelLists lists, const render::ApplicationAtlas& atlas,
                                                    const render::FrustumPlanes& planes, const world::Position&) {
    present::Frustum frustum;
    frustum.bounds.reserve(atlas.description.size());
    // Copied in atlas order, so a model's index finds its own bounds during culling.
    for (const render::ModelExtent& e : atlas.description) frustum.bounds.push_back({e.centre, e.half_extent});
    for (std::size_t i = 0; i < planes.size(); ++i) {
        frustum.planes[i] = present::FrustumPlane{{planes[i].x, planes[i].y, planes[i].z}, planes[i].w};
    }
    // Starts the counters afresh, so they describe the latest call and not a running total.
    rows_ = {};
    ListSink sink(lists, rows_);
    skipped_ = present::build_model_instances(sink, atlas.pixels, *view_, *window_, frustum);
}

}  // namespace tovek::client

#include <algorithm>
#include <cmath>

#include "net/session/session_record.hpp"

namespace tovek::client {

namespace {

// Codes other than 2 and 1 count as Other, so an unknown value is treated as viewing nobody in
// particular.
present::ViewMode view_mode_of(const net::SessionRecord& r) noexcept {
    switch (r.view) {
        case 2:
            return present::ViewMode::Own;
        case 1:
            return present::ViewMode::Following;
        default:
            return present::ViewMode::Other;
    }
}

// Reads the last sample of the observer's history. An empty history or a last sample without a
// state gives nothing; it does not fall back to an older sample.
std::optional<present::ObservedSample> newest_observed(const net::SessionRecord& r) {
    const std::size_t n = r.observer.size();
    if (n == 0) return std::nullopt;
    const auto& state = r.observer.sample(n - 1).state;
    if (!state) return std::nullopt;
    present::ObservedSample s;
    s.player = state->id;
    s.team = state->team;
    s.weapon = state->weapon;
    s.block_color = state->block_color;
    s.alive = state->alive;
    // The two flags the server sets while the tool is drawn and ready (as
    // the session's own pose value reads them).
    s.item_available = state->flags[3] && state->flags[4];
    return s;
}

// The objective positions at the render time, as the tracks glide them.
present::ObjectiveSample objective_sample_of(const net::ObjectiveView& v) {
    present::ObjectiveSample s;
    s.anchor_shown = v.first_team_bytes;
    s.marker_shown = v.second_team_bytes;
    s.anchors = v.bases;
    s.markers = v.markers;
    s.control_points = v.control_points;
    s.supplies = v.supplies;
    s.targets = v.targets;
    return s;
}

// The latest objective update: what is owned, carried, available, standing.
present::ObjectiveView objective_state_of(const protocol::ObjectiveRecord& record) {
    present::ObjectiveView v;
    v.anchor_count = record.teams.size();
    v.marker_carriers.reserve(record.teams.size());
    // One entry per team, in team order, so the position in the list is the team's index.
    for (const protocol::TeamObjective& team : record.teams) v.marker_carriers.push_back(team.flag.carrier);
    v.control_points.reserve(record.markers.size());
    for (const protocol::CaptureMarker& m : record.markers) {
        // A point without an owner also gets team 0, so the flag has to be read before the number.
        v.control_points.push_back({m.owner.has_value(), m.owner.value_or(0)});
    }
    v.supplies_available.reserve(record.supply_points.size());
    for (const protocol::SupplyPoint& p : record.supply_points) v.supplies_available.push_back(p.available);
    v.targets_standing.reserve(record.targets.size());
    for (const protocol::TargetState& t : record.targets) v.targets_standing.push_back(t.health);
    return v;
}

}  // namespace

// Joins the latest values of the record with times for interpolation. The entity lists are passed
// as pointers into `r`, so the record has to outlive the frame and keep its place.
present::SessionFrame session_frame_of(const net::SessionRecord& r, const net::PlayerSamples& players, bool playing,
                                       float fraction) {
    present::SessionFrame s;
    s.playing = playing;
    s.mode = view_mode_of(r);
    s.own_id = r.session;
    s.observed = newest_observed(r);
    // The own team tints the view only once the player has spawned (its
    // life counter is nonzero), and it is the team the session names for
    // the own view: the one the HUD and the aim label use too.
    s.own.populated = r.own_player.spawn_counter != 0;
    s.own.team = r.view_index;
    s.own.alive = r.own_player.alive;
    s.own.selected_weapon = r.own_player.held_tool;
    s.own.block_color = r.combat.block_color;
    s.own.reload_ticks = r.own_player.reload_ticks;
    // The combat record's one byte per weapon: the uses or charges left.
    s.own.stock = r.combat.magazine;
    s.entities.projectiles = &r.entities.grenades;
    s.entities.supplies = &r.entities.supplies;
    s.entities.recon_stations = &r.entities.recon_stations;
    s.entities.mines = &r.entities.mines;
    s.entities.emplacements = &r.entities.emplacements;
    s.entities.debris = &r.entities.debris;
    s.players = players.slots;
    // Until an objective update has arrived, both objective parts keep their defaults. Ownership
    // and carriers come straight from that update, while positions are sampled at the tick plus
    // the fraction.
    if (r.objective_state) {
        s.objective_state = objective_state_of(r.objective_state->record);
        s.objectives = objective_sample_of(r.objectives.sample(r.tick, fraction));
    }
    // Players and emplacements each have their own render time, taken from their own clock; one
    // must not be used for the other.
    s.render_time = players.clock.render_time(r.tick, fraction);
    s.emplacement_render_time = r.entities.emplacements.render_time(fraction);
    return s;
}

// Only the zoom is blended between ticks; the other values are passed on as they stand.
present::HeldToolMotion held_tool_motion(const ToolAnimation& tool, const ViewMotion& view, float fraction) {
    // clamp would let a NaN through, since each comparison with it is false, so it is replaced by
    // 0 first.
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    present::HeldToolMotion m;
    m.kick = view.kick;
    // An aim going from 0.2 to 0.6 gives 0.4 at half a tick.
    m.zoom = std::clamp(view.aim_previous + (view.aim_progress - view.aim_previous) * f, 0.0f, 1.0f);
    m.charge = tool.charge;
    // A pending switch lowers the tool as a landing dips it.
    m.dip = view.landing_dip + tool.lower;
    m.use_progress = tool.use_remaining;
    m.phase_a = tool.use_age;
    m.phase_b = tool.reload_age;
    m.sway_a = view.bob_offset[0];
    m.sway_b = view.bob_offset[1];
    m.primed = tool.priming;
    return m;
}

// Each member is built from those before it: the view reads the stored frame, the window reads
// both, and the models keep the addresses of view_ and window_. The class has to declare them in
// this order, since members are initialised in declaration order. Those addresses are valid only
// while this object stays in place. The window names a viewed player only while the session is
// playing.
FramePresentation::FramePresentation(const InstalledPresentation& presentation, present::SessionFrame frame,
                                     const world::Position& camera, const present::Vec3f& forward,
                                     const present::HeldToolMotion& tool_motion, float tick_fraction)
    : frame_(std::move(frame)),
      view_(present::build_presentation_view(*presentation.player(), frame_, camera, forward, tool_motion,
                                             tick_fraction)),
      window_{frame_.players, frame_.render_time, frame_.playing, frame_.overview_camera,
              frame_.playing ? view_.viewed_player : std::nullopt},
      models_(presentation, view_, window_) {}

}  // namespace tovek::client
