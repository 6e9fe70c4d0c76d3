/*
 * Bridges the session, the presentation layer and the renderer for one drawn frame. Installation
 * turns prepared models into meshes and bounds once; after that, session_frame_of gathers the
 * session's state, FramePresentation derives a view and a player window from it, and
 * PresentationFrameModels emits the model instances through a sink into the renderer's lists. Much
 * of this is passed by pointer, so the installed presentation and the session record must stay
 * alive and in place while a frame made from them is in use.
 */
#include "client/presentation_frame.hpp"

#include <any>

#include "render/instance_batches.hpp"

namespace tovek::client {

namespace {

// Rows of the instance pass into the renderer's lists.
class ListSink final : public present::InstanceSink {
public:
    ListSink(render::ModelLists lists, std::array<std::size_t, 3>& rows) : lists_(lists), rows_(&rows) {}
    void push(present::InstanceList list, const present::ModelInstanceRow& row) override {
        // Debris and Scene have lists of their own, and every other value lands in the held
        // equipment.
        render::TintedBatches& target = list == present::InstanceList::Debris ? lists_.models
                                        : list == present::InstanceList::Scene ? lists_.second_models
                                                                               : lists_.held_equipment;
        const auto& b = row.basis;
        const render::Basis basis{b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]};
        const render::RowTint tint{row.tint.keyed, row.tint.colour[0], row.tint.colour[1], row.tint.colour[2]};
        render::push_model_rows(target, row.model, row.translation, basis, tint);
        // The list's numeric value is the index into three counters, so it has to stay below 3. A
        // row is counted once per push.
        ++(*rows_)[static_cast<std::size_t>(list)];
    }

private:
    render::ModelLists lists_;
    std::array<std::size_t, 3>* rows_;
};

}  // namespace

const present::PlayerPresentation* InstalledPresentation::player() const noexcept {
    // The pointer form of any_cast gives null instead of throwing when the slot is empty or holds
    // another type.
    return std::any_cast<present::PlayerPresentation>(&assets.presentation.player);
}

std::shared_ptr<const InstalledPresentation> install_presentation(present::PresentationAssets assets) {
    auto out = std::make_shared<InstalledPresentation>();
    // Meshes and bounds are filled in the order of the asset tables, so a model's index finds its
    // mesh, and a bound's index its box.
    out->meshes.reserve(assets.models.size());
    for (const present::PreparedModel& m : assets.models) {
        mesh::ChunkMesh mesh;
        mesh.vertices = m.vertices;
        mesh.indices = m.indices;
        out->meshes.push_back(std::move(mesh));
    }
    out->bounds.reserve(assets.model_bounds.size());
    for (const present::ModelBounds& b : assets.model_bounds) out->bounds.push_back({b.centre, b.half_extent});
    // Moved last, because both loops above still read from the assets.
    out->assets = std::move(assets);
    return out;
}

// Keeps the addresses of all three arguments, so they must outlive this object.
PresentationFrameModels::PresentationFrameModels(const InstalledPresentation& presentation,
                                                 const present::PresentationView& view,
                                                 const present::PlayerWindow& window)
    : presentation_(&presentation), view_(&view), window_(&window), cube_(render::build_unit_cube()) {}

void PresentationFrameModels::build_model_instances(render::ModelLists lists, const render::FrustumPlanes& planes,
                                                    const world::Position&) {
    present::Frustum frustum;
    frustum.bounds = presentation_->bounds;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        frustum.planes[i] = present::FrustumPlane{{planes[i].x, planes[i].y, planes[i].z}, planes[i].w};
    }
    // The sink only adds to these counters, so zeroing them here makes them describe this call
    // alone.
    rows_ = {};
    ListSink sink(lists, rows_);
    skipped_ = present::build_model_instances(sink, presentation_->assets.models, *view_, *window_, frustum);
}

}  // namespace tovek::client

#include <limits>

#include "net/session/session_record.hpp"

namespace tovek::client {

namespace {

// The held tool at rest: no fire or reload animation running.
present::HeldToolMotion resting_tool() {
    present::HeldToolMotion m;
    m.phase_a = std::numeric_limits<float>::infinity();
    m.phase_b = std::numeric_limits<float>::infinity();
    return m;
}

}  // namespace

// The entity lists are passed as pointers into the record, so the record must neither go away nor
// be replaced while the frame is read.
present::SessionFrame session_frame_of(const net::SessionRecord& r, const net::PlayerSamples& players, bool playing,
                                       bool own_view, float fraction) {
    present::SessionFrame s;
    s.playing = playing;
    s.mode = own_view ? present::ViewMode::Own : present::ViewMode::Other;
    // Before the first replicated state there is no state tick, and the own player counts as not
    // populated whatever the other fields hold.
    s.own.populated = r.state_tick.has_value();
    s.own.team = r.combat.team;
    s.own.alive = r.own_player.alive;
    s.own.selected_weapon = r.own_player.held_tool;
    s.own.block_color = r.combat.block_color;
    s.own.reload_ticks = r.own_player.reload_ticks;
    s.own.generation = r.own_player.spawn_counter;
    s.own.stock = r.combat.magazine;
    s.entities.projectiles = &r.entities.grenades;
    s.entities.supplies = &r.entities.supplies;
    s.entities.recon_stations = &r.entities.recon_stations;
    s.entities.mines = &r.entities.mines;
    s.entities.emplacements = &r.entities.emplacements;
    s.entities.debris = &r.entities.debris;
    s.players = players.slots;
    // Players and emplacements each have their own clock. Both are asked for the same tick and
    // fraction, yet their render times may differ and are kept apart.
    s.render_time = players.clock.render_time(r.tick, fraction);
    s.emplacement_render_time = r.entities.emplacements.clock.render_time(r.tick, fraction);
    return s;
}

// Each member builds on the ones before it: the view reads the stored frame, the window reads
// frame and view, and the models keep the addresses of view and window. The order of declaration
// must therefore match this list. player() is dereferenced, so the presentation must hold a
// PlayerPresentation. The window names a viewed player only while playing.
FramePresentation::FramePresentation(const InstalledPresentation& presentation, present::SessionFrame frame,
                                     const world::Position& camera, const present::Vec3f& forward,
                                     float tick_fraction)
    : frame_(std::move(frame)),
      view_(present::build_presentation_view(*presentation.player(), frame_, camera, forward, resting_tool(),
                                             tick_fraction)),
      window_{frame_.players, frame_.render_time, frame_.playing, frame_.overview_camera,
              frame_.playing ? view_.viewed_player : std::nullopt},
      models_(presentation, view_, window_) {}

}  // namespace tovek::client
