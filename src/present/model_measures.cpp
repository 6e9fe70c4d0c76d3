#include "present/model_measures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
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

// A 30-bit Morton code of the position within the box (ten bits an axis);
// a coordinate that is not a number takes cell 0.
std::uint32_t morton(const ModelMeasures::Position& q, const ModelMeasures::Position& low,
                     const ModelMeasures::Position& high) noexcept {
    std::uint32_t code = 0;
    std::uint32_t cells[3]{};
    for (int a = 0; a < 3; ++a) {
        const double span = static_cast<double>(high[a]) - static_cast<double>(low[a]);
        const double t = span > 0.0 ? (static_cast<double>(q[a]) - static_cast<double>(low[a])) / span : 0.0;
        cells[a] = t >= 0.0 && t <= 1.0 ? static_cast<std::uint32_t>(t * 1023.0) : 0u;
    }
    for (int bit = 9; bit >= 0; --bit) {
        for (int a = 0; a < 3; ++a) code = (code << 1) | ((cells[a] >> bit) & 1u);
    }
    return code;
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
    const std::uint64_t runs = (distinct + ModelMeasures::kRun - 1) / ModelMeasures::kRun;
    TOVEK_TRY_STATUS(held.grow_to(core::saturating_add<std::uint64_t>(
        held.reserved(), core::saturating_add<std::uint64_t>(
                             core::saturating_mul<std::uint64_t>(distinct, sizeof(ModelMeasures::Position)),
                             core::saturating_mul<std::uint64_t>(runs, 2 * sizeof(ModelMeasures::Position))))));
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
        TOVEK_TRY(auto first_seen, distinct_positions(vertices_of(models[m]), keys, held));
        // Near positions together, so each run's box is small: ordered along
        // a Morton curve over the model's box, each remembering its place in
        // first-seen order. The charge for the places is taken first.
        TOVEK_TRY_STATUS(held.grow_to(core::saturating_add<std::uint64_t>(
            held.reserved(), core::saturating_mul<std::uint64_t>(first_seen.size(), sizeof(std::uint32_t)))));
        Contact c;
        if (!core::try_reserve(c.first_seen, first_seen.size())) {
            return core::fail(core::other_error("insufficient memory for model measures"));
        }
        Position low{}, high{};
        for (std::size_t i = 0; i < first_seen.size(); ++i) {
            for (int a = 0; a < 3; ++a) {
                low[a] = i == 0 ? first_seen[i][a] : std::min(low[a], first_seen[i][a]);
                high[a] = i == 0 ? first_seen[i][a] : std::max(high[a], first_seen[i][a]);
            }
        }
        keys.resize(first_seen.size());
        for (std::size_t i = 0; i < first_seen.size(); ++i) {
            keys[i] = {{morton(first_seen[i], low, high), 0, 0}, static_cast<std::uint32_t>(i)};
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.bits[0] != b.bits[0] ? a.bits[0] < b.bits[0] : a.vertex < b.vertex;
        });
        std::vector<Position> positions;
        if (!core::try_reserve(positions, first_seen.size())) {
            return core::fail(core::other_error("insufficient memory for model measures"));
        }
        for (const Key& k : keys) {
            positions.push_back(first_seen[k.vertex]);
            c.first_seen.push_back(k.vertex);
        }
        first_seen = {};
        c.low = low;
        c.high = high;
        for (const Position& q : positions) {
            for (int a = 0; a < 3; ++a) {
                if (q[a] != 0.0f && std::fabs(q[a]) < 0x1p-60f) c.tiny[a] = true;
            }
        }
        // The first-seen order, walked by place.
        for (int a = 0; a < 3; ++a) {
            std::uint32_t first = std::numeric_limits<std::uint32_t>::max();
            for (std::size_t k = 0; k < positions.size(); ++k) {
                const Position& q = positions[k];
                if (q[a] != 0.0f || c.first_seen[k] >= first) continue;
                first = c.first_seen[k];
                c.zero_signs[a] = static_cast<std::uint8_t>((std::signbit(q[0]) ? 1u : 0u) |
                                                            (std::signbit(q[1]) ? 2u : 0u) |
                                                            (std::signbit(q[2]) ? 4u : 0u));
            }
        }
        const std::size_t runs = (positions.size() + kRun - 1) / kRun;
        if (!core::try_reserve(c.runs, runs)) return core::fail(core::other_error("insufficient memory for model measures"));
        for (std::size_t first = 0; first < positions.size(); first += kRun) {
            RunBox box{positions[first], positions[first]};
            for (std::size_t i = first; i < std::min(positions.size(), first + kRun); ++i) {
                for (int a = 0; a < 3; ++a) {
                    box.low[a] = std::min(box.low[a], positions[i][a]);
                    box.high[a] = std::max(box.high[a], positions[i][a]);
                    c.largest[a] = std::max(c.largest[a], std::fabs(positions[i][a]));
                    if (!std::isfinite(positions[i][a])) c.finite = false;
                }
            }
            c.runs.push_back(box);
        }
        c.positions = std::move(positions);
        out.positions_.emplace_back(m, std::move(c));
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

const ModelMeasures::Contact* ModelMeasures::contact(std::uint64_t model) const noexcept {
    const auto at = std::lower_bound(positions_.begin(), positions_.end(), model,
                                     [](const Positions& p, std::uint64_t m) { return p.first < m; });
    if (at == positions_.end() || at->first != model) return nullptr;
    return &at->second;
}

namespace {

// The term as the frame writes it: three products summed left to right.
inline float along(const ModelMeasures::Position& row, const ModelMeasures::Position& q) noexcept {
    return row[0] * q[0] + row[1] * q[1] + row[2] * q[2];
}

// The least value with the first-seen place of the position that gave it:
// the walk in first-seen order keeps the first of equal values, which tells
// only between the two zeros.
struct Least {
    float value = std::numeric_limits<float>::infinity();
    std::uint32_t first_seen = std::numeric_limits<std::uint32_t>::max();
    void take(float v, std::uint32_t place) noexcept {
        if (v < value || (v == value && place < first_seen)) value = v, first_seen = place;
    }
};

}  // namespace

float ModelMeasures::least_along(std::uint64_t model, const Position& row) const noexcept {
    const Contact* c = contact(model);
    if (c == nullptr || c->positions.empty()) return std::numeric_limits<float>::infinity();
    const std::span<const Position> all = c->positions;
    // The most any position's three products add up to in magnitude: the
    // rounding of the float sum is within 3 * 2^-24 of it.
    double most = 0.0;
    for (int a = 0; a < 3; ++a) most += std::fabs(static_cast<double>(row[a])) * static_cast<double>(c->largest[a]);
    Least m;
    const auto walk = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) m.take(along(row, all[i]), c->first_seen[i]);
    };
    if (!c->finite || !std::isfinite(most) || most > 1e30) {
        walk(0, all.size());
        return m.value;
    }
    // A row along one axis (a projectile at rest on its side or upright)
    // ties every position of a face: each term is then that axis's product
    // alone, least at the axis's least or largest coordinate. A zero, whose
    // sign the other terms decide, is left to the walk.
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3, d = (a + 2) % 3;
        if (row[b] != 0.0f || row[d] != 0.0f || !(std::fabs(row[a]) >= 0x1p-60f) || c->tiny[a]) continue;
        const float v = row[a] * (row[a] > 0.0f ? c->low[a] : c->high[a]);
        if (v != 0.0f) return v;
        // Least at zero, on the face where the axis's coordinate is zero; the
        // first of those is kept, and its sum is -0 only when all three
        // products are: each coordinate's sign opposite its row entry's.
        if (c->zero_signs[a] > 7) break;
        const unsigned opposite = (std::signbit(row[0]) ? 0u : 1u) | (std::signbit(row[1]) ? 0u : 2u) |
                                  (std::signbit(row[2]) ? 0u : 4u);
        return c->zero_signs[a] == opposite ? -0.0f : 0.0f;
    }
    // Each run's least exact value (the products are exact in doubles).
    const auto lowest = [&](const RunBox& b) {
        double v = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double r = row[a];
            v += std::min(r * b.low[a], r * b.high[a]);
        }
        return v;
    };
    std::size_t best = 0;
    double best_low = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < c->runs.size(); ++i) {
        const double v = lowest(c->runs[i]);
        if (v < best_low) best_low = v, best = i;
    }
    // An exact value some position has: the least is at most this.
    double reached = std::numeric_limits<double>::infinity();
    for (std::size_t i = best * kRun; i < std::min(all.size(), (best + 1) * kRun); ++i) {
        const auto& q = all[i];
        reached = std::min(reached, static_cast<double>(row[0]) * q[0] + static_cast<double>(row[1]) * q[1] +
                                        static_cast<double>(row[2]) * q[2]);
    }
    // A run whose least exact value is further above it than twice the
    // rounding (with room to spare, and for values near the smallest
    // floats) cannot hold the least float.
    const double room = 16.0 * 0x1p-24 * most + 1e-37;
    for (std::size_t i = 0; i < c->runs.size(); ++i) {
        if (lowest(c->runs[i]) <= reached + room) walk(i * kRun, std::min(all.size(), (i + 1) * kRun));
    }
    return m.value;
}

}  // namespace tovek::present
