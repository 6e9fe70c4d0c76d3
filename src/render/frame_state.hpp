#pragma once
// What the frame keeps from one redraw to the next: the instance batches and
// vertex streams (reused, only their counts reset), the distance smoothing,
// the frame's counters and timings, and the learned costs. The batches and
// streams are caches the chunk code may shed under memory pressure.

#include <cstdint>
#include <optional>
#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "render/chunk_renderer.hpp"
#include "render/cloud_deck_gpu.hpp"
#include "render/cloud_shadow.hpp"
#include "render/frame_camera.hpp"
#include "render/frame_streams.hpp"
#include "render/frame_weather.hpp"
#include "render/instance_batches.hpp"
#include "render/model_buffers.hpp"
#include "render/water/water_transport.hpp"
#include "sim/clock.hpp"

namespace tovek::render {

class FrameState final : public DynamicGpuResources {
public:
    explicit FrameState(RetirementTally& tally) : tally_(&tally) {}

    // --- instance batch lists ---
    TintedBatches models;
    TintedBatches second_models;
    TintedBatches particles;
    TintedBatches held_equipment;
    WeatherBatches rain;
    TintedBatches celestial;
    TintedBatches lightning;
    mesh::ChunkMesh unit_cube;  // built the first time a debris row appears

    // --- streams ---
    StreamBuffer selection;
    StreamBuffer chunk_origins;
    StreamBuffer interface_vertices;
    std::uint32_t selection_vertices = 0;
    std::vector<mesh::MeshVertex> selection_rows;
    std::vector<ChunkOrigin> origin_rows;
    ChunkOriginSlots origin_slots;
    WaterTransport water_transport;
    // The distant cloud deck drawn in the sky pass.
    CloudDeck deck;
    // The cloud shadow mask being built and the one published.
    CloudShadowState cloud_shadow;

    // --- per-frame results the frame update reads ---
    sim::Duration frame_wait{};
    std::uint64_t drawn_chunks = 0;
    std::uint32_t drawn_triangles = 0;
    sim::Duration cloud_used{};
    sim::Duration rain_used{};
    sim::Duration tornado_used{};
    sim::Duration water_transport_time{};

    // --- state across frames ---
    RiseLimiter smoothing;
    bool camera_group_dirty = false;
    bool trace_frames = false;
    sim::CostEstimate upload_time;
    sim::CostEstimate required_cost;
    sim::CostEstimate frame_tail_cost;
    FrameWeatherState weather;
    std::uint64_t unknown_models() const noexcept;

    // DynamicGpuResources
    std::uint64_t shed() override;
    std::uint64_t release_instance_batches() override;
    std::uint64_t gpu_bytes() const override;
    void lift_caps() override;
    std::uint64_t pending_bytes() const override;

private:
    RetirementTally* tally_;
};

}  // namespace tovek::render
