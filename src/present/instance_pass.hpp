#pragma once
// The state of one model instance pass, shared by its sections.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "present/instance_math.hpp"
#include "present/model_instances.hpp"

namespace tovek::present::detail {

struct MarkerPose {
    bool shown = false;
    Vec3f translation{};
    Basis basis{};
};

struct Pass {
    InstanceSink& sink;
    std::span<const mesh::ChunkMesh> models;
    const PresentationView& view;
    const PlayerWindow& window;
    const Frustum& frustum;
    const PlayerPresentation& presentation;
    world::Cell3 camera_cell{};
    std::size_t skipped = 0;
    bool markers_prepared = false;
    std::vector<MarkerPose> markers;
    // (carrier, marker index) of the objective's markers, sorted, so each
    // drawn player finds the markers it carries without walking them all.
    std::vector<std::pair<std::uint64_t, std::size_t>> carried_markers;

    Vec3f place(const world::Position& p) const noexcept { return camera_cell_space(p, camera_cell); }
    bool known_model(ModelId model) const noexcept { return model < frustum.bounds.size() && model < models.size(); }
    // Culls against the frustum; an unknown model is skipped and counted.
    bool visible(ModelId model, const Vec3f& translation, const Basis& basis) {
        if (!known_model(model)) {
            ++skipped;
            return false;
        }
        return frustum.intersects_box(static_cast<std::size_t>(model), translation, basis);
    }
    void emit(InstanceList list, ModelId model, const Vec3f& translation, const Basis& basis, InstanceTint tint = {}) {
        sink.push(list, ModelInstanceRow{model, translation, basis, tint});
    }
    // Emits after culling.
    void emit_culled(InstanceList list, ModelId model, const Vec3f& translation, const Basis& basis,
                     InstanceTint tint = {}) {
        if (visible(model, translation, basis)) emit(list, model, translation, basis, tint);
    }
    // Emits without culling; an unknown model is skipped and counted.
    void emit_known(InstanceList list, ModelId model, const Vec3f& translation, const Basis& basis,
                    InstanceTint tint = {}) {
        if (!known_model(model)) {
            ++skipped;
            return;
        }
        emit(list, model, translation, basis, tint);
    }
    Vec3f team_colour(std::size_t team) const noexcept {
        const defs::Colour& c = presentation.teams[team].color;
        return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
    }
    // The largest red, green or blue byte among a model's vertices, if any,
    // as measured when the content was installed.
    std::optional<std::uint8_t> brightest(ModelId model) const noexcept;
};

inline Basis identity_basis() noexcept { return columns(identity3()); }

void player_section(Pass& pass);
void projectile_section(Pass& pass);
void placed_sections(Pass& pass);
void held_tool_section(Pass& pass);

}  // namespace tovek::present::detail
