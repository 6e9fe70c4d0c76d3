#pragma once
// The distant cloud deck on the GPU: rows of one cloud model written over
// several frames from a snapshot of the weather, uploaded once complete,
// and drawn in the sky pass while the next deck is being written.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/numeric.hpp"
#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "platform/gpu/commands.hpp"
#include "render/model_buffers.hpp"
#include "render/vertex_layouts.hpp"
#include "render/weather/cloud_deck.hpp"
#include "sim/clock.hpp"

namespace tovek::render {

// Where a deck's rows were placed: their reference cell, the cells over
// which the deck is seen, and the cloud position they were built at.
struct DeckPlacement {
    world::Cell3 origin{};
    std::array<std::int64_t, 2> min{};  // x, z
    std::array<std::int64_t, 2> max{};
    std::array<core::i128, 2> drift{};  // 2^-32 cells

    bool contains(const world::Cell3& cell) const noexcept {
        return cell[0] >= min[0] && cell[0] <= max[0] && cell[2] >= min[1] && cell[2] <= max[1];
    }
};

// What one instance task hands over besides the weather.
struct DeckFrame {
    const WeatherVisuals* visuals = nullptr;
    const sim::WeatherSample* sample = nullptr;
    world::Position eye;
    float radius = 0.0f;  // the window radius
    float fov_degrees = 75.0f;
    std::uint32_t target_height = 1;
    std::uint64_t buffer_limit = 0;
    sim::Duration budget{};
    std::span<const mesh::ChunkMesh> models;
};

class CloudDeck {
public:
    // One instance task: a snapshot taken, rows written within the budget,
    // a complete deck uploaded. The report carries the uploads' flags.
    core::Result<PrepareReport> update(gpu::Device& device, gpu::Queue& queue, const DeckFrame& frame,
                                       RetirementTally& tally, const os::Clock& clock, const ReportSink& sink);
    // Only while drawable with rows; the caller checks the eye's cell.
    void draw(gpu::RenderPass& pass) const;
    std::uint64_t release(RetirementTally& tally);
    std::uint64_t gpu_bytes() const noexcept;

    bool drawable() const noexcept { return drawable_ && drawn_ > 0 && mesh_.index_count() > 0; }
    bool pending() const noexcept { return pending_; }
    std::uint32_t drawn() const noexcept { return drawn_; }
    const std::optional<DeckPlacement>& published() const noexcept { return published_; }
    const std::optional<CloudInstanceBuild>& snapshot() const noexcept { return snapshot_; }
    const std::vector<CloudInstance>& rows() const noexcept { return instances_; }
    // Decks naming a model outside the table, dropped.
    std::uint64_t unknown_models = 0;

private:
    std::optional<CloudInstanceBuild> snapshot_;
    sim::CostEstimate instance_cost_;
    sim::BudgetCarry carry_;
    std::optional<std::uint64_t> published_model_;
    std::optional<std::uint64_t> uploaded_model_;
    std::optional<DeckPlacement> pending_placement_;
    std::optional<DeckPlacement> published_;
    std::vector<CloudInstance> instances_;
    std::uint32_t drawn_ = 0;
    ModelBuffer mesh_;      // "cloud model"
    StreamBuffer stream_;   // "cloud instances"
    bool drawable_ = false;
    bool pending_ = false;
};

// The camera block's cloud_frame: the published rows' reference cell from
// the eye's cell, exact in cells, then rounded.
std::array<float, 4> cloud_frame_origin(const CloudDeck& deck, const world::Cell3& eye);

}  // namespace tovek::render
