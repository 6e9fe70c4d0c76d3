#pragma once
// The storm clouds over the tornadoes on the GPU: the weather's storm rows
// grouped by cloud model, each model's mesh and its two instance streams
// (the envelope always drawn, the detail as far as the frame affords),
// uploaded every frame and drawn twice in the world pass, depth first.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "platform/gpu/commands.hpp"
#include "platform/gpu/device.hpp"
#include "render/model_buffers.hpp"
#include "render/weather/storm_cells.hpp"
#include "sim/clock.hpp"

namespace tovek::render {

inline constexpr const char* kStormInstanceRangeText =
    "The local storm envelope exceeds this graphics device's instance range.";

// One cloud model's GPU side: its mesh and the two row streams.
struct StormCloudSlots {
    std::uint64_t model = 0;
    ModelBuffer mesh;
    StreamBuffer envelope;
    StreamBuffer detail;
    std::uint32_t envelope_rows = 0;  // drawn this frame
    std::uint32_t detail_rows = 0;
};

// What the frame gives a storm update.
struct StormFrame {
    const WeatherVisuals* visuals = nullptr;  // none: nothing is built
    const sim::WeatherSample* sample = nullptr;
    float frame_fraction = 0.0f;
    world::Cell3 reference{};      // the camera's cell
    sim::Duration budget{};        // for the cells beyond the envelope
    double reduction = 0.0;        // the share of storm detail given up, [0, 1]
    std::uint64_t buffer_limit = 0;
    std::span<const mesh::ChunkMesh> models;
    // The tornadoes whose storm cells are built, by list position; none:
    // every one.
    std::optional<std::span<const std::uint32_t>> tornadoes;
};

class StormClouds {
public:
    // Builds this frame's rows and uploads them. The report is ready when
    // every model and envelope stream is; a detail stream that must wait
    // for memory asks for admission and makes the next frame start from
    // the envelope again, while this frame draws what was uploaded.
    core::Result<PrepareReport> update(gpu::Device& device, gpu::Queue& queue, const StormFrame& frame,
                                       RetirementTally& tally, const os::Clock& clock, const ReportSink& sink);
    // The depth pass then the surface pass, each over every drawable model.
    void draw(gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline) const;
    // Every GPU slot given back; the rows and entries dropped.
    std::uint64_t release(RetirementTally& tally);
    std::uint64_t gpu_bytes() const noexcept;

    // The expected time of `cells` storm cells at the learned cost per
    // cell; zero before the first sample.
    sim::Duration storm_minimum_cost(std::uint64_t cells) const;
    // The learned time per cell built, uploads included.
    const sim::CostEstimate& cell_cost() const noexcept { return cell_cost_; }
    std::uint64_t last_built() const noexcept { return last_built_; }
    const LocalStorms& rows() const noexcept { return storms_; }
    const std::vector<StormCloudSlots>& slots() const noexcept { return slots_; }
    // Rows naming a model outside the table, dropped.
    std::uint64_t unknown_models = 0;
    // The most cells beyond the envelope that time allows (the frame's plan).
    std::uint64_t extra_cap = UINT64_MAX;

private:
    StormCloudSlots& slots_for(std::uint64_t model);
    // After a shortage: the next frame starts from the envelope, this
    // frame's report asks for admission (and says the room asked for was
    // more than the envelope when `built` went beyond it).
    void fall_back(RetirementTally& tally, PrepareReport& report, std::uint64_t built);
    // The GPU slots and entries of models without rows this frame, given
    // back; the bytes released.
    std::uint64_t trim(RetirementTally& tally);

    LocalStorms storms_;
    std::vector<StormCloudSlots> slots_;
    sim::CostEstimate cell_cost_;
    std::optional<std::uint64_t> last_admitted_;
    sim::Duration extra_time_{};
    std::uint64_t last_built_ = 0;
    std::uint64_t base_ = 0;
};

}  // namespace tovek::render
