#pragma once
// The installed presentation as the frame draws it: the prepared models go
// to the renderer as its application atlas (their boxes and geometry), the
// rest stays installed; for one frame, the model instance pass over the
// session's view writes the renderer's debris, scene and held lists.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "client/presentation/tool_view.hpp"
#include "client/presentation/view_motion.hpp"
#include "mesh/chunk_mesh.hpp"
#include "present/asset_preparation.hpp"
#include "present/model_instances.hpp"
#include "present/player_presentation.hpp"
#include "render/application_atlas.hpp"
#include "render/frame.hpp"

namespace tovek::client {

struct InstalledPresentation {
    // Without the models' geometry once it went to the renderer; their
    // bounds stay, one entry per model.
    present::PresentationAssets assets;

    // The player presentation the assets were assembled into; none when the
    // content had nothing to present.
    const present::PlayerPresentation* player() const noexcept;
};

std::shared_ptr<const InstalledPresentation> install_presentation(present::PresentationAssets assets);

// Moves the models' geometry out of the assets (leaving no models) into the
// renderer's form, with a box per model from their bounds.
render::ApplicationAtlas take_application_atlas(present::PresentationAssets& assets);

// One frame's model lists: debris rows draw the renderer's unit cube, scene
// and held rows (and the particles) the models the renderer keeps as its
// application atlas.
class PresentationFrameModels final : public render::FrameModels {
public:
    PresentationFrameModels(const InstalledPresentation& presentation, const present::PresentationView& view,
                            const present::PlayerWindow& window);

    std::span<const mesh::ChunkMesh> models() const override { return {&cube_, 1}; }
    void build_model_instances(render::ModelLists lists, const render::ApplicationAtlas& atlas,
                               const render::FrustumPlanes& planes, const world::Position& eye) override;

    // Entities the last pass skipped for naming what the presentation lacks.
    std::size_t skipped() const noexcept { return skipped_; }
    // Rows the last pass wrote to each list (debris, scene, held).
    const std::array<std::size_t, 3>& rows() const noexcept { return rows_; }

private:
    const InstalledPresentation* presentation_;
    const present::PresentationView* view_;
    const present::PlayerWindow* window_;
    mesh::ChunkMesh cube_;
    std::size_t skipped_ = 0;
    std::array<std::size_t, 3> rows_{};
};

}  // namespace tovek::client

namespace tovek::net {
struct SessionRecord;
}

namespace tovek::client {

// The session's state of one frame as the presentation reads it: the view
// mode, the own player's id (its admitted session id) and record, the
// newest observed sample while following, the entity tracks, the other
// players' samples at the render time. `fraction` places the render time
// between the session's ticks.
present::SessionFrame session_frame_of(const net::SessionRecord& record, const net::PlayerSamples& players,
                                       bool playing, float fraction);

// The held tool's motion of one frame: the tool view's animation (sampled
// at the tick fraction) with the view's kick, landing dip, walk bob and aim
// progress between the last two ticks.
present::HeldToolMotion held_tool_motion(const ToolAnimation& tool, const ViewMotion& view, float fraction);

// One frame's presentation: the session frame, its view and the model lists
// built from them. Held in place for the frame (the parts borrow each other).
class FramePresentation {
public:
    FramePresentation(const InstalledPresentation& presentation, present::SessionFrame frame,
                      const world::Position& camera, const present::Vec3f& forward,
                      const present::HeldToolMotion& tool_motion, float tick_fraction);
    FramePresentation(const FramePresentation&) = delete;
    FramePresentation& operator=(const FramePresentation&) = delete;

    PresentationFrameModels& models() noexcept { return models_; }
    const present::PresentationView& view() const noexcept { return view_; }

private:
    present::SessionFrame frame_;
    present::PresentationView view_;
    present::PlayerWindow window_;
    PresentationFrameModels models_;
};

}  // namespace tovek::client
