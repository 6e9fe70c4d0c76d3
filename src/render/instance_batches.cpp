/*
 * Collects per-instance rows by model key and turns each batch into one instanced draw. The push
 * functions near the end pack a placement into a row and hand it to push, which finds the batch
 * through a hash index over the batch list. A frame runs begin_frame, the pushes, prepare and then
 * draw; prepare sends geometry and rows to the GPU, and draw skips batches that have nothing
 * usable there yet. When push runs out of memory it sets a flag that refuses further rows until
 * prepare releases everything or the next begin_frame clears it.
 */
#include "render/instance_batches.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"
#include "core/reserve.hpp"

namespace tovek::render {

namespace {

// Makes room for one more element and reports failure as false, so the push_back or emplace_back
// that follows stays within capacity and cannot reallocate. It asks for 4 elements, then 8, 16 and
// so on.
template <class T>
bool grow_for_one(std::vector<T>& list) noexcept {
    if (list.size() < list.capacity()) return true;
    return core::try_reserve(list, std::max<std::size_t>(4, 2 * list.size()));
}

// Model keys are dense table indices; the mix spreads them over the slots.
std::uint64_t mixed(std::uint64_t key) noexcept {
    // Each step is reversible, so distinct keys keep distinct values; they can meet only once the
    // mask cuts the value down to a slot number.
    key ^= key >> 30;
    key *= 0xbf58476d1ce4e5b9ull;
    key ^= key >> 27;
    key *= 0x94d049bb133111ebull;
    return key ^ (key >> 31);
}

// The translation goes into the fourth component of each group. An identity basis with t = {5, 6,
// 7} gives {1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}.
ModelInstance placement(const Translation& t, const Basis& a) {
    return {{a[0], a[1], a[2], t[0]}, {a[3], a[4], a[5], t[1]}, {a[6], a[7], a[8], t[2]}};
}

}  // namespace

template <class Row>
void InstanceBatches<Row>::begin_frame() noexcept {
    failed = false;
    uploaded = false;
    for (auto& b : batches) b.rows.clear();
}

template <class Row>
void InstanceBatches<Row>::push(std::uint64_t model_key, const Row& row) {
    if (failed) return;
    InstanceBatch<Row>* batch = find(model_key);
    if (batch == nullptr) {
        // The index stores a position plus one in 32 bits, so the last position allowed is
        // 0xFFFFFFFE, stored as 0xFFFFFFFF.
        if (!grow_for_one(batches) || batches.size() >= 0xFFFFFFFFull) {
            failed = true;
            return;
        }
        batches.emplace_back();
        batches.back().model_key = model_key;
        // Growing the list can move the batches, so the pointer is taken only afterwards. Growing
        // the rows further down does not move the batch itself.
        batch = &batches.back();
        // The batch has to be in the list first, because index_batch reads its key from there. On
        // failure it stays behind without rows, and the flag makes prepare drop the whole list.
        if (!index_batch(batches.size() - 1)) {
            failed = true;
            return;
        }
    }
    if (!grow_for_one(batch->rows)) {
        failed = true;
        return;
    }
    batch->rows.push_back(row);
}

template <class Row>
InstanceBatch<Row>* InstanceBatches<Row>::find(std::uint64_t model_key) noexcept {
    if (indexed_ != batches.size() && !rebuild_index()) {
        // Without memory for the index the list is searched as it stands.
        auto it = std::find_if(batches.begin(), batches.end(), [&](const auto& b) { return b.model_key == model_key; });
        return it == batches.end() ? nullptr : &*it;
    }
    // An empty list matches indexed_ = 0 before any slots exist, and the mask below needs at least
    // one slot.
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    // Linear probing stops at the key or at an empty slot. The table is at most half full, so an
    // empty slot is always reached.
    for (std::size_t i = mixed(model_key) & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0) return nullptr;
        if (batches[slot - 1].model_key == model_key) return &batches[slot - 1];
    }
}

template <class Row>
bool InstanceBatches<Row>::index_batch(std::size_t position) noexcept {
    // Adding a single entry is valid only when the index covers exactly the batches before this
    // one; after a failed rebuild it does not, and everything is indexed anew.
    if (indexed_ != position) return rebuild_index();
    // Keeps the table at most half full: 16 slots serve 8 batches, and the ninth gives 18 > 16, so
    // the rebuild picks 32.
    if (2 * (position + 1) > slots_.size()) return rebuild_index();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = mixed(batches[position].model_key) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(position + 1);
    indexed_ = position + 1;
    return true;
}

template <class Row>
bool InstanceBatches<Row>::rebuild_index() noexcept {
    // Stays zero until the rebuild succeeds, so after a failure the next find on a non-empty list
    // tries again.
    indexed_ = 0;
    std::size_t size = 16;
    while (size < 2 * batches.size()) size *= 2;
    std::vector<std::uint32_t> slots;
    if (!core::try_reserve(slots, size)) {
        slots_ = {};
        return false;
    }
    slots.resize(size, 0);
    slots_ = std::move(slots);
    const std::size_t mask = size - 1;
    // The first batch of a key is the one found, as a search of the list
    // would find it.
    for (std::size_t position = 0; position < batches.size(); ++position) {
        std::size_t i = mixed(batches[position].model_key) & mask;
        bool seen = false;
        while (slots_[i] != 0 && !seen) {
            seen = batches[slots_[i] - 1].model_key == batches[position].model_key;
            i = (i + 1) & mask;
        }
        // With keys 7, 9, 7 the third batch meets the first one's slot and is not stored, yet
        // indexed_ still counts all three.
        if (!seen) slots_[i] = static_cast<std::uint32_t>(position + 1);
    }
    indexed_ = batches.size();
    return true;
}

template <class Row>
core::Result<PrepareReport> InstanceBatches<Row>::prepare(gpu::Device& device, gpu::Queue& queue,
                                                          std::span<const mesh::ChunkMesh> models,
                                                          RetirementTally& tally, const os::Clock& clock,
                                                          const ReportSink& sink) {
    constexpr std::uint64_t r = sizeof(Row);
    PrepareReport total;
    if (failed) {
        // Releasing also clears the failed flag. The rows pushed this frame are lost, and later
        // pushes build the batches from nothing.
        total.freed = release(tally);
        total.ready = true;
        total.out_of_memory = true;
        return total;
    }
    total.ready = true;
    bool all_ready = true;
    for (auto& b : batches) {
        // The draw call takes a 32-bit instance count, so a larger batch is an error rather than a
        // truncated draw.
        if (b.rows.size() > 0xFFFFFFFFull) return core::fail(core::other_error(kInstanceRangeText));
        if (!b.rows.empty() && b.model_key >= models.size()) {
            // A model the table does not hold: the batch is left out, never
            // drawn, and counted.
            unknown_models += 1;
            // Without rows the batch takes the empty path of StreamBuffer::prepare, which sets the
            // written length to 0, and draw passes over it.
            b.rows.clear();
        }
        // A batch without rows has no geometry to prepare: only its row
        // buffer's report counts.
        PrepareReport report;
        report.ready = true;
        if (!b.rows.empty()) {
            TOVEK_TRY(report, b.model.prepare(device, queue, models[b.model_key], ModelLabel{"instanced model", true},
                                              tally, clock, sink));
        }
        TOVEK_TRY(const PrepareReport rows,
                  b.placements.prepare(device, queue, "model placements", as_bytes(std::span<const Row>(b.rows)),
                                       tally, clock, sink));
        if (!rows.ready && !rows.out_of_memory && b.placements.has_buffer()) {
            // While a larger buffer is pending the old one shows a prefix.
            const std::uint64_t n = std::min<std::uint64_t>(b.rows.size(), b.placements.capacity() / r);
            b.placements.write_prefix(queue, as_bytes(std::span<const Row>(b.rows.data(), n)));
        }
        for (const PrepareReport& p : {report, rows}) {
            total.elapsed = std::max(total.elapsed, p.elapsed);
            total.freed = core::saturating_add(total.freed, p.freed);
            total.out_of_memory = total.out_of_memory || p.out_of_memory;
            total.oversized = total.oversized || p.oversized;
            all_ready = all_ready && p.ready;
        }
    }
    // Buffers that are merely pending leave ready true, and their batches are drawn later or in
    // part. Only when memory ran out does ready depend on every single report.
    if (total.out_of_memory) total.ready = all_ready;
    // An error return above, or the out-of-memory path at the top, leaves this as begin_frame set
    // it.
    uploaded = true;
    return total;
}

template <class Row>
void InstanceBatches<Row>::draw(gpu::RenderPass& pass) const {
    constexpr std::uint64_t r = sizeof(Row);
    for (const auto& b : batches) {
        if (!b.model.vertex_buffer() || !b.model.ready() || !b.placements.buffer() || b.placements.written() == 0)
            continue;
        pass.set_vertex_buffer(0, *b.model.vertex_buffer());
        pass.set_vertex_buffer(1, *b.placements.buffer());
        pass.set_index_buffer(*b.model.index_buffer(), gpu::IndexFormat::Uint32);
        // The instance count comes from the bytes written, not from the rows collected, because a
        // pending larger buffer may leave only a prefix. With 48-byte rows, 4800 bytes written
        // draw 100 instances even if 150 were pushed.
        pass.draw_indexed({0, b.model.index_count()}, 0, {0, static_cast<std::uint32_t>(b.placements.written() / r)});
    }
}

template <class Row>
std::uint64_t InstanceBatches<Row>::release(RetirementTally& tally) {
    std::uint64_t bytes = 0;
    for (auto& b : batches) {
        bytes = core::saturating_add(bytes, b.model.release(tally));
        bytes = core::saturating_add(bytes, release_gpu_slot(b.placements, tally));
    }
    batches.clear();
    batches.shrink_to_fit();
    // The index describes the list, so both are emptied together; with indexed_ at 0, find answers
    // none without a rebuild.
    slots_ = {};
    indexed_ = 0;
    failed = false;
    return bytes;
}

template <class Row>
bool InstanceBatches<Row>::any_rows() const noexcept {
    return std::any_of(batches.begin(), batches.end(), [](const auto& b) { return !b.rows.empty(); });
}

template <class Row>
std::uint64_t InstanceBatches<Row>::row_count() const noexcept {
    std::uint64_t n = 0;
    for (const auto& b : batches) n += b.rows.size();
    return n;
}

// Sums whole capacities, so the spare room of a row buffer that has grown counts as well.
template <class Row>
std::uint64_t InstanceBatches<Row>::gpu_bytes() const noexcept {
    std::uint64_t n = 0;
    for (const auto& b : batches)
        n = core::saturating_add(n, core::saturating_add(b.placements.capacity(),
                                                         core::saturating_add(b.model.vertex_capacity(),
                                                                              b.model.index_capacity())));
    return n;
}

template class InstanceBatches<TintedModelInstance>;
template class InstanceBatches<ModelInstance>;

void push_model_rows(TintedBatches& batches, std::uint64_t model_key, const Translation& t, const Basis& basis,
                     const RowTint& tint) {
    // The fourth component is the keyed flag here but the opacity in push_tinted_rows, so a row
    // alone does not tell which one it carries.
    batches.push(model_key, {placement(t, basis), {tint.r, tint.g, tint.b, tint.keyed ? 1.0f : 0.0f}});
}

void push_tinted_rows(TintedBatches& batches, std::uint64_t model_key, const Translation& t, const Basis& basis,
                      const std::array<float, 3>& colour, float alpha) {
    // Whole steps of 1/255, halves away from zero; NaN gives 0.
    const float q = std::isnan(alpha) ? 0.0f : std::clamp(std::round(alpha * 255.0f), 0.0f, 255.0f);
    // An alpha of 0.5 becomes 127.5, rounds to 128 and is stored as 128 / 255, about 0.502; an
    // alpha of 2 is clamped to 255 and stored as 1.
    batches.push(model_key, {placement(t, basis), {colour[0], colour[1], colour[2], q / 255.0f}});
}

void push_weather_rows(WeatherBatches& batches, std::uint64_t model_key, const Translation& t, const Basis& basis) {
    batches.push(model_key, placement(t, basis));
}

mesh::ChunkMesh build_unit_cube() {
    mesh::ChunkMesh cube;
    for (const auto& face : mesh::TERRAIN_FACES)
        mesh::push_mesh_quad(cube, {-0.5f, -0.5f, -0.5f}, {1.0f, 1.0f, 1.0f}, face.corners, {1.0f, 1.0f, 1.0f}, 1.0f);
    return cube;
}

}  // namespace tovek::render
