#pragma once
// What the frame reads of a model's vertices, measured once when the content
// is installed: a model is at most 524,288 vertices, and walking them per
// drawn player or per rolling projectile per frame costs milliseconds each.
//
// Every model's brightest colour byte (a colorized item divides the build
// colour by it), and for the models a projectile is drawn with, their
// distinct vertex positions in the order the mesh first gives them: the
// least height of those under any rotation is the very float the walk over
// every vertex finds, since each position's term is the same expression and
// the first vertex to reach the least value is a first occurrence.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::present {

struct PreparedModel;

class ModelMeasures {
public:
    using Position = std::array<float, 3>;

    ModelMeasures() = default;

    // Measures the models by index; `contact_models` name those whose
    // distinct positions are kept (repeats and unknown indices are ignored).
    // What the measures hold is paid for from `ledger` before it is made, for
    // as long as a copy of them lives; so is the sorting table each model's
    // positions are found with, while it is used.
    static core::Result<ModelMeasures> of(std::span<const PreparedModel> models,
                                          std::span<const std::uint64_t> contact_models,
                                          world::LoadingLedger& ledger);
    static core::Result<ModelMeasures> of(std::span<const mesh::ChunkMesh> models,
                                          std::span<const std::uint64_t> contact_models,
                                          world::LoadingLedger& ledger);

    // The largest red, green or blue byte among the model's vertices; none
    // for a model without vertices or one not measured.
    std::optional<std::uint8_t> brightest(std::uint64_t model) const noexcept;
    // The model's distinct vertex positions in first-seen order; empty for a
    // model that is not a contact model.
    std::span<const Position> positions(std::uint64_t model) const noexcept;

    // What the measures hold on the heap, as charged.
    std::uint64_t charged() const noexcept { return charge_ ? charge_->reserved() : 0; }

private:
    using Positions = std::pair<std::uint64_t, std::vector<Position>>;

    template <class Model>
    static core::Result<ModelMeasures> measure(std::span<const Model> models,
                                               std::span<const std::uint64_t> contact_models,
                                               world::LoadingLedger& ledger);

    std::vector<std::optional<std::uint8_t>> brightest_;  // by model
    std::vector<Positions> positions_;                     // by model index, ascending
    std::shared_ptr<const world::LoadingReservation> charge_;
};

}  // namespace tovek::present
