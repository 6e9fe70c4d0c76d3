#pragma once
// Everything drawn as a voxel model each frame: map supplies, damageable
// targets, debris, other players with what they carry, marker anchors,
// markers, control points, projectiles, placed equipment, emplacement guns
// and the first-person tool, appended in that order to the renderer's three
// lists through a small sink (the renderer links this library, not the
// reverse). Translations are in camera-cell space: relative to the integer
// cell that holds the camera.
//
// Indices out of range (team, weapon, loadout set, model) come from servers
// and replay files: the pass skips that entity and counts it instead of
// stopping.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "present/asset_preparation.hpp"
#include "present/presentation_view.hpp"
#include "present/view_utils.hpp"

namespace tovek::present {

enum class InstanceList : std::uint8_t { Debris, Scene, Held };

// With `keyed` clear the authored colour is multiplied by the colour; with
// it set, vertices with a nonzero key byte take the colour scaled by the key.
struct InstanceTint {
    Vec3f colour{1.0f, 1.0f, 1.0f};
    bool keyed = false;
    friend bool operator==(const InstanceTint&, const InstanceTint&) = default;
};

struct ModelInstanceRow {
    ModelId model = 0;
    Vec3f translation{};
    std::array<Vec3f, 3> basis{};  // columns: the model's x, y, z axes
    InstanceTint tint;
};

class InstanceSink {
public:
    virtual ~InstanceSink() = default;
    virtual void push(InstanceList list, const ModelInstanceRow& row) = 0;
};

// The other players of the frame, with the render time of their samples.
struct PlayerWindow {
    std::span<const net::PlayerSampleRing> players;
    double render_time = 0.0;
    bool playing = false;
    bool overview_camera = false;
    std::optional<std::uint64_t> viewed_player;  // set only while playing
};

// Appends the frame's rows; returns how many entities were skipped for
// naming something the presentation or the model table does not have.
std::size_t build_model_instances(InstanceSink& sink, std::span<const mesh::ChunkMesh> models,
                                  const PresentationView& view, const PlayerWindow& window, const Frustum& frustum);

// Camera-cell space: the position relative to the camera's cell, exact for
// any cell distance before the final rounding.
Vec3f camera_cell_space(const world::Position& position, const world::Cell3& camera_cell) noexcept;

// Appends one unturned row of model 1 per position, `height` above it in
// camera-cell space; the cell difference, the offset and the height are
// summed in 64-bit floats before the one rounding to 32 bits.
void marker_instance_rows(std::span<const world::Position> positions, const world::Cell3& camera_cell, float height,
                          std::vector<ModelInstanceRow>& rows);

}  // namespace tovek::present
