#pragma once
// Instanced voxel models: every visible instance of a model is one row of
// per-instance data, the rows of one model form a batch, and each batch is
// one indexed, instanced draw over the model's geometry. Batches keep their
// model buffer and row buffer from frame to frame; a frame only clears the
// rows, so a steady scene allocates nothing.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "render/model_buffers.hpp"
#include "render/retirement_tally.hpp"
#include "render/vertex_layouts.hpp"

namespace tovek::render {

inline constexpr const char* kInstanceRangeText = "Visible instance count exceeds the graphics draw range.";

template <class Row>
struct InstanceBatch {
    std::vector<Row> rows;
    StreamBuffer placements;
    ModelBuffer model;
    std::uint64_t model_key = 0;
};

using Translation = std::array<float, 3>;
// The images of the model's x, y and z axes, three floats each.
using Basis = std::array<float, 9>;

template <class Row>
class InstanceBatches {
public:
    std::vector<InstanceBatch<Row>> batches;
    // Memory for a row or a batch could not be obtained this frame.
    bool failed = false;
    // Batches skipped because their model key lies outside the model table
    // they were prepared against (the keys come from server content).
    std::uint64_t unknown_models = 0;
    // The rows of this frame reached the GPU (see the frame's protocol).
    bool uploaded = false;

    // The start of a frame: rows emptied, batches and buffers kept.
    void begin_frame() noexcept;
    // Appends a row to the batch of the key, created at the end when new.
    void push(std::uint64_t model_key, const Row& row);

    // Writes the geometry of new model buffers and the rows of this frame.
    core::Result<PrepareReport> prepare(gpu::Device& device, gpu::Queue& queue, std::span<const mesh::ChunkMesh> models,
                                        RetirementTally& tally, const os::Clock& clock,
                                        const ReportSink& sink = write_report_to_stderr);
    // One draw per batch whose model and rows are on the GPU; the caller has
    // set the pipeline and the bind groups.
    void draw(gpu::RenderPass& pass) const;
    // Drops every batch and its buffers; the bytes retired and abandoned.
    std::uint64_t release(RetirementTally& tally);

    bool any_rows() const noexcept;
    std::uint64_t row_count() const noexcept;
    std::uint64_t gpu_bytes() const noexcept;

private:
    // The batch of a key, or none; the index follows `batches` again when
    // the list was changed from outside.
    InstanceBatch<Row>* find(std::uint64_t model_key) noexcept;
    bool index_batch(std::size_t position) noexcept;
    bool rebuild_index() noexcept;

    // Open addressing over the batch positions (each stored plus one, 0 an
    // empty slot), at most half full: a frame of many distinct models finds
    // each row's batch without walking the list.
    std::vector<std::uint32_t> slots_;
    std::size_t indexed_ = 0;  // the leading batches the index holds
};

extern template class InstanceBatches<TintedModelInstance>;
extern template class InstanceBatches<ModelInstance>;

// 64-byte rows: models, debris, daylight, lightning.
using TintedBatches = InstanceBatches<TintedModelInstance>;
// 48-byte rows: rain drops and splashes.
using WeatherBatches = InstanceBatches<ModelInstance>;

struct RowTint {
    bool keyed = false;  // the shader replaces keyed colours with the tint
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
};

// A model row; the tint's fourth component is 1 when keyed, else 0.
void push_model_rows(TintedBatches& batches, std::uint64_t model_key, const Translation& t, const Basis& basis,
                     const RowTint& tint);
// A row with an opacity, stored as a whole 1/255 step (NaN gives 0).
void push_tinted_rows(TintedBatches& batches, std::uint64_t model_key, const Translation& t, const Basis& basis,
                      const std::array<float, 3>& colour, float alpha);
void push_weather_rows(WeatherBatches& batches, std::uint64_t model_key, const Translation& t, const Basis& basis);

// The debris model: a white cube of side 1 centred on the model origin.
mesh::ChunkMesh build_unit_cube();

}  // namespace tovek::render
