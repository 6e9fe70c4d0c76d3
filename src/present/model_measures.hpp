#pragma once
// What the frame reads of a model's vertices, measured once when the content
// is installed: a model is at most 524,288 vertices, and walking them per
// drawn player or per rolling projectile per frame costs milliseconds each.
//
// Every model's brightest colour byte (a colorized item divides the build
// colour by it), and for the models a projectile is drawn with, their
// distinct vertex positions with a box per run of them: the least height of
// those under any rotation is the very float the walk over every vertex
// finds, since each position's term is the same expression and the first
// vertex to reach the least value is a first occurrence.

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
    // The least of row[0] q[0] + row[1] q[1] + row[2] q[2] over a contact
    // model's vertex positions q, in 32-bit floats as written (infinity for
    // a model without them): the very float the walk over every vertex in
    // mesh order finds, the first of equal values kept. Only the runs of
    // positions whose box may hold a value within that expression's
    // rounding of the least are walked.
    float least_along(std::uint64_t model, const Position& row) const noexcept;

    // What the measures hold on the heap, as charged.
    std::uint64_t charged() const noexcept { return charge_ ? charge_->reserved() : 0; }

    // Consecutive positions a box is kept for.
    static constexpr std::size_t kRun = 128;

private:
    // The box of one run of kRun positions (the last may be shorter).
    struct RunBox {
        Position low{}, high{};
    };
    struct Contact {
        // Distinct positions, near ones together, and the place of each in
        // the order the mesh first gives them.
        std::vector<Position> positions;
        std::vector<std::uint32_t> first_seen;
        std::vector<RunBox> runs;
        Position low{}, high{};  // the least and largest of each coordinate
        Position largest{};      // the largest magnitude of each coordinate
        // By axis: the sign bits (bit i for coordinate i) of the first
        // position in first-seen order whose coordinate on that axis is
        // zero, 8 for none; and whether a coordinate on it is nonzero but
        // so small that a product with it may round to zero.
        std::array<std::uint8_t, 3> zero_signs{8, 8, 8};
        std::array<bool, 3> tiny{};
        bool finite = true;  // every coordinate is a finite number
    };
    using Positions = std::pair<std::uint64_t, Contact>;
    const Contact* contact(std::uint64_t model) const noexcept;

    template <class Model>
    static core::Result<ModelMeasures> measure(std::span<const Model> models,
                                               std::span<const std::uint64_t> contact_models,
                                               world::LoadingLedger& ledger);

    std::vector<std::optional<std::uint8_t>> brightest_;  // by model
    std::vector<Positions> positions_;                     // by model index, ascending
    std::shared_ptr<const world::LoadingReservation> charge_;
};

}  // namespace tovek::present
