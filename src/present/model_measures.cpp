#include "present/model_measures.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#include "core/numeric.hpp"
#include "core/reserve.hpp"
#include "present/asset_preparation.hpp"

namespace tovek::present {
namespace {

std::span<const mesh::MeshVertex> vertices_of(const PreparedModel& m) noexcept { return m.vertices; }
std::span<const mesh::MeshVertex> vertices_of(const mesh::ChunkMesh& m) noexcept { return m.vertices; }

// A position by its bits, with the vertex that gave it.
struct Key {
    std::array<std::uint32_t, 3> bits;
    std::uint32_t vertex;
};

Key key_of(const mesh::MeshVertex& v, std::uint32_t vertex) noexcept {
    return {{std::bit_cast<std::uint32_t>(v.position[0]), std::bit_cast<std::uint32_t>(v.position[1]),
             std::bit_cast<std::uint32_t>(v.position[2])},
            vertex};
}

std::optional<std::uint8_t> brightest_of(std::span<const mesh::MeshVertex> vertices) noexcept {
    if (vertices.empty()) return std::nullopt;
    std::uint8_t d = 0;
    for (const mesh::MeshVertex& v : vertices) d = std::max({d, v.colour[0], v.colour[1], v.colour[2]});
    return d;
}

// The vertices' distinct positions (by their bits) in first-seen order,
// sorted in `keys` (as long as the vertices); what they hold is paid for
// by `held` first.
core::Result<std::vector<ModelMeasures::Position>> distinct_positions(std::span<const mesh::MeshVertex> vertices,
                                                                      std::vector<Key>& keys,
                                                                      world::LoadingReservation& held) {
    keys.clear();
    for (std::size_t i = 0; i < vertices.size(); ++i) keys.push_back(key_of(vertices[i], static_cast<std::uint32_t>(i)));
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.bits != b.bits ? a.bits < b.bits : a.vertex < b.vertex;
    });
    // The first vertex of each run of equal bits, gathered at the front.
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || keys[i].bits != keys[distinct - 1].bits) keys[distinct++] = keys[i];
    }
    std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(distinct),
              [](const Key& a, const Key& b) { return a.vertex < b.vertex; });
    TOVEK_TRY_STATUS(held.grow_to(core::saturating_add<std::uint64_t>(
        held.reserved(), core::saturating_mul<std::uint64_t>(distinct, sizeof(ModelMeasures::Position)))));
    std::vector<ModelMeasures::Position> out;
    if (!core::try_reserve(out, distinct)) return core::fail(core::other_error("insufficient memory for model positions"));
    for (std::size_t k = 0; k < distinct; ++k) out.push_back(vertices[keys[k].vertex].position);
    return out;
}

}  // namespace

template <class Model>
core::Result<ModelMeasures> ModelMeasures::measure(std::span<const Model> models,
                                                   std::span<const std::uint64_t> contact_models,
                                                   world::LoadingLedger& ledger) {
    std::vector<std::uint64_t> contacts;
    for (const std::uint64_t m : contact_models) {
        if (m < models.size()) contacts.push_back(m);
    }
    std::sort(contacts.begin(), contacts.end());
    contacts.erase(std::unique(contacts.begin(), contacts.end()), contacts.end());
    std::uint64_t largest = 0;
    for (const std::uint64_t m : contacts) largest = std::max<std::uint64_t>(largest, vertices_of(models[m]).size());
    if (largest > std::numeric_limits<std::uint32_t>::max()) {
        return core::fail(core::invalid_data("model " + std::to_string(contacts.back()) + " has too many vertices"));
    }

    // The tables by model and their shared charge first.
    if (auto headroom = ledger.refresh(); !headroom) return core::fail(headroom.error());
    world::LoadingReservation held(ledger);
    std::uint64_t tables = core::saturating_mul<std::uint64_t>(models.size(), sizeof(std::optional<std::uint8_t>));
    tables = core::saturating_add(tables, core::saturating_mul<std::uint64_t>(contacts.size(), sizeof(Positions)));
    tables = core::saturating_add<std::uint64_t>(tables, sizeof(world::LoadingReservation) + 2 * sizeof(void*));
    TOVEK_TRY_STATUS(held.grow_to(tables));
    ModelMeasures out;
    if (!core::try_reserve(out.brightest_, models.size()) || !core::try_reserve(out.positions_, contacts.size())) {
        return core::fail(core::other_error("insufficient memory for model measures"));
    }
    for (const Model& m : models) out.brightest_.push_back(brightest_of(vertices_of(m)));

    // The sorting table, as long as the longest contact model, while it is used.
    world::LoadingReservation sorting(ledger);
    TOVEK_TRY_STATUS(sorting.grow_to(core::saturating_mul<std::uint64_t>(largest, sizeof(Key))));
    std::vector<Key> keys;
    if (!core::try_reserve(keys, static_cast<std::size_t>(largest))) {
        return core::fail(core::other_error("insufficient memory for model measures"));
    }
    for (const std::uint64_t m : contacts) {
        TOVEK_TRY(auto positions, distinct_positions(vertices_of(models[m]), keys, held));
        out.positions_.emplace_back(m, std::move(positions));
    }
    out.charge_ = std::make_shared<const world::LoadingReservation>(std::move(held));
    return out;
}

core::Result<ModelMeasures> ModelMeasures::of(std::span<const PreparedModel> models,
                                              std::span<const std::uint64_t> contact_models,
                                              world::LoadingLedger& ledger) {
    return measure(models, contact_models, ledger);
}

core::Result<ModelMeasures> ModelMeasures::of(std::span<const mesh::ChunkMesh> models,
                                              std::span<const std::uint64_t> contact_models,
                                              world::LoadingLedger& ledger) {
    return measure(models, contact_models, ledger);
}

std::optional<std::uint8_t> ModelMeasures::brightest(std::uint64_t model) const noexcept {
    return model < brightest_.size() ? brightest_[model] : std::nullopt;
}

std::span<const ModelMeasures::Position> ModelMeasures::positions(std::uint64_t model) const noexcept {
    const auto at = std::lower_bound(positions_.begin(), positions_.end(), model,
                                     [](const Positions& p, std::uint64_t m) { return p.first < m; });
    if (at == positions_.end() || at->first != model) return {};
    return at->second;
}

}  // namespace tovek::present
