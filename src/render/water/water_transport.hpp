#pragma once
// Water pouring over an edge, drawn as a vertical ribbon of eight quads per
// replicated flow: it bulges out along the flow, ripples, thins with speed
// and fades once the water has fallen. The ribbons are rebuilt on the CPU
// every frame within a time budget, round robin from where the previous
// frame stopped, and drawn with the water surface pipeline in their own
// colour and opacity.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "protocol/world_event_records.hpp"
#include "render/model_buffers.hpp"
#include "render/retirement_tally.hpp"
#include "render/vertex_layouts.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"
#include "world/world.hpp"

namespace tovek::render {

struct WaterTransportView {
    glm::mat4 view_projection{1.0f};  // of positions relative to the eye's cell
    world::Position eye;
    float radius = 0.0f;
    std::uint32_t tick = 0;
    float fraction = 0.0f;  // of the tick, for rendering
};

class WaterTransport {
public:
    // Rebuilds the ribbons of the flows the budget reaches; vertices are
    // relative to the eye's cell and never exceed `buffer_limit` bytes.
    void build(const world::World& world, std::span<const protocol::WaterFlow> flows, const WaterTransportView& view,
               sim::Duration budget, std::uint64_t buffer_limit, const os::Clock& clock);
    // Empties the ribbons without building.
    void clear();
    // The mesh, its vertex attributes and the zero origin instance; a
    // failure is the first failing upload's.
    core::Result<PrepareReport> upload(gpu::Device& device, gpu::Queue& queue, RetirementTally& tally,
                                       const os::Clock& clock, const ReportSink& sink);
    // With the "map water surfaces" pipeline set: the ribbons, once all
    // three buffers are ready.
    void draw(gpu::RenderPass& pass) const;
    std::uint64_t release(RetirementTally& tally);
    std::uint64_t gpu_bytes() const noexcept;

    const mesh::ChunkMesh& mesh() const noexcept { return mesh_; }
    std::span<const WaterSurfaceAttributes> attributes() const noexcept { return attributes_; }

    sim::Duration pass_time{};
    sim::CostEstimate flow_cost;
    sim::Duration carry{};
    std::uint64_t cursor = 0;

private:
    // False when the budget ran out during the flow.
    bool build_flow(const world::World& world, const protocol::WaterFlow& flow, const WaterTransportView& view,
                    std::uint64_t buffer_limit, const std::function<bool()>& spent);

    mesh::ChunkMesh mesh_;
    std::vector<WaterSurfaceAttributes> attributes_;
    ModelBuffer mesh_buffer_;
    StreamBuffer attribute_stream_;
    StreamBuffer frame_stream_;
};

}  // namespace tovek::render
