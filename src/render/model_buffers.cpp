/*
 * Manages the GPU buffers behind a model's geometry and behind a stream of rows, and replaces them
 * while an allocation may still be pending. Both prepare methods run the same loop: settle a
 * candidate allocation, use the current buffer if it is large enough, otherwise start a candidate
 * and poll it at once. A pending candidate is kept between calls, so the caller has to call
 * prepare again to have it installed. ModelBuffer allocates a vertex and index pair of exact size,
 * while StreamBuffer doubles its capacity to leave room for growth.
 */
#include "render/model_buffers.hpp"

#include <algorithm>

#include "core/numeric.hpp"

namespace tovek::render {

namespace {

// CopyDst is added to every usage because the contents arrive through queue.write_buffer, which
// requires it.
gpu::Buffer create(gpu::Device& device, const std::string& label, std::uint64_t size, gpu::BufferUsage usage) {
    gpu::BufferDescriptor d;
    d.label = label;
    d.size = size;
    d.usage = usage | gpu::BufferUsage::CopyDst;
    return device.create_buffer(d);
}

sim::Duration elapsed_since(const os::Clock& clock, os::MonotonicTime start) {
    const auto d = clock.now_monotonic() - start;
    // A zero or negative difference becomes zero before the cast, since a negative count would
    // turn into a huge unsigned value.
    return d.count() <= 0 ? sim::Duration{} : sim::Duration::from_nanos(static_cast<core::u128>(d.count()));
}

}  // namespace

// The two buffers are set and dropped as a pair, so testing the vertex buffer is enough. The
// capacities are summed before they are zeroed, and a second call finds no buffer and returns 0.
std::uint64_t ModelBuffer::retire_current(RetirementTally& tally) {
    if (!vertex_buffer_) return 0;
    const std::uint64_t bytes = core::saturating_add(vertex_capacity_, index_capacity_);
    tally.retire(bytes);
    vertex_buffer_.reset();
    index_buffer_.reset();
    vertex_capacity_ = 0;
    index_capacity_ = 0;
    return bytes;
}

// Returns false without writing when there is no pair or either buffer is too small. Data shorter
// than the capacity leaves old bytes behind it, and index_count_ keeps draws from reaching them.
bool ModelBuffer::write(gpu::Queue& queue, std::span<const mesh::MeshVertex> vertices,
                        std::span<const std::uint32_t> indices, std::uint32_t water_index_count) {
    if (indices.empty()) {
        vertex_buffer_.reset();
        index_buffer_.reset();
        vertex_capacity_ = index_capacity_ = 0;
        index_count_ = water_index_count_ = 0;
        return true;
    }
    if (!vertex_buffer_ || vertex_capacity_ < vertices.size_bytes() || index_capacity_ < indices.size_bytes())
        return false;
    queue.write_buffer(*vertex_buffer_, 0, as_bytes(vertices));
    queue.write_buffer(*index_buffer_, 0, as_bytes(indices));
    index_count_ = static_cast<std::uint32_t>(indices.size());
    water_index_count_ = water_index_count;
    return true;
}

core::Result<PrepareReport> ModelBuffer::prepare(gpu::Device& device, gpu::Queue& queue, const mesh::ChunkMesh& mesh,
                                                 const ModelLabel& label, RetirementTally& tally,
                                                 const os::Clock& clock, const ReportSink& sink) {
    PrepareReport report;
    if (mesh.indices.empty()) {
        report.freed = retire_current(tally);
        if (candidate_) report.freed += candidate_->vertex_capacity + candidate_->index_capacity;
        candidate_.reset();
        // The buffer is not drawable, yet the report says ready because an empty mesh leaves
        // nothing to wait for.
        ready_ = false;
        report.ready = true;
        return report;
    }
    const std::uint64_t max = device.limits().max_buffer_size;
    // The products are formed in 128 bits so that they cannot wrap before being compared with the
    // device limit; only then are they narrowed.
    const core::u128 vertex_bytes = core::u128{mesh.vertices.size()} * sizeof(mesh::MeshVertex);
    const core::u128 index_bytes = core::u128{mesh.indices.size()} * 4;
    if (vertex_bytes > max || mesh.indices.size() > 0xFFFFFFFFu || index_bytes > max)
        return core::fail(core::other_error(kModelTooLargeText));
    const auto vb = static_cast<std::uint64_t>(vertex_bytes);
    const auto ib = static_cast<std::uint64_t>(index_bytes);
    bool replaced = false;
    bool oom = false;
    // A new candidate goes round the loop once more, so an allocation that settles at once is
    // installed in the same call. A settled candidate that is too small for the present mesh leads
    // to another one.
    for (;;) {
        if (candidate_) {
            const AllocationOutcome outcome = poll_allocation_check(*candidate_->allocation, sink);
            if (outcome != AllocationOutcome::Pending) {
                // Moved out and cleared first, so each outcome, including the error return, leaves
                // no settled candidate behind to be polled again.
                Candidate c = std::move(*candidate_);
                candidate_.reset();
                report.elapsed = elapsed_since(clock, c.started);
                if (outcome == AllocationOutcome::Failed) return core::fail(core::other_error(kModelFailedText));
                if (outcome == AllocationOutcome::OutOfMemory) {
                    // The mesh can shrink while its allocation is pending. If 9000 + 6000 bytes
                    // were requested and 6000 + 3000 are needed now, the failed request counts as
                    // oversized.
                    report.oversized = c.vertex_capacity >= vb && c.index_capacity >= ib &&
                                       vb + ib < c.vertex_capacity + c.index_capacity;
                    oom = true;
                } else {
                    // Has to run before the capacities are overwritten, because it tallies the old
                    // pair by them.
                    retire_current(tally);
                    vertex_buffer_ = std::move(c.vertices);
                    index_buffer_ = std::move(c.indices);
                    vertex_capacity_ = c.vertex_capacity;
                    index_capacity_ = c.index_capacity;
                    replaced = true;
                }
            }
        }
        // Both buffers must be large enough; a large vertex buffer beside a
        // small index buffer still needs a new pair.
        if (vertex_buffer_ && vertex_capacity_ >= vb && index_capacity_ >= ib) {
            ready_ = true;
            // New buffers are empty and need the geometry even when the label says it is
            // unchanged. The instance batches pass true, so their geometry is written once per
            // installed pair.
            if (replaced || !label.unchanged)
                write(queue, mesh.vertices, mesh.indices, mesh.water_index_count);
            report.ready = true;
            // Can be set together with ready: the candidate failed, but the pair already held is
            // large enough for this mesh.
            report.out_of_memory = oom;
            return report;
        }
        // The old pair may still be held here, but it does not fit the new mesh, so the model
        // counts as not drawable until a candidate is installed.
        ready_ = false;
        if (oom) {
            // The old pair is too small for this mesh and is given up as well; the next call
            // starts a fresh attempt.
            report.freed = retire_current(tally);
            candidate_.reset();
            report.out_of_memory = true;
            return report;
        }
        if (candidate_) return report;
        Candidate c;
        c.started = clock.now_monotonic();
        // Both buffers are created between the push and the pop, so one check covers them and they
        // are accepted or rejected as a pair.
        push_allocation_scopes(device);
        c.vertices = create(device, label.text, vb, gpu::BufferUsage::Vertex);
        c.indices = create(device, label.text, ib, gpu::BufferUsage::Index);
        c.allocation = pop_allocation_scopes(device, label.text);
        c.vertex_capacity = vb;
        c.index_capacity = ib;
        candidate_ = std::move(c);
    }
}

std::uint64_t ModelBuffer::release(RetirementTally& tally) {
    std::uint64_t freed = retire_current(tally);
    // The candidate's bytes are added to the result but not to the tally, which receives only the
    // current pair.
    if (candidate_) freed += candidate_->vertex_capacity + candidate_->index_capacity;
    candidate_.reset();
    ready_ = false;
    return freed;
}

core::Result<PrepareReport> StreamBuffer::prepare(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                  std::span<const std::uint8_t> data, RetirementTally& tally,
                                                  const os::Clock& clock, const ReportSink& sink) {
    PrepareReport report;
    const std::uint64_t length = data.size();
    if (length == 0) {
        if (candidate_) report.freed = candidate_->capacity;
        // Only the candidate is dropped; the current buffer and its capacity stay for rows that
        // return in a later frame.
        candidate_.reset();
        ready_ = false;
        written_ = 0;
        report.ready = true;
        return report;
    }
    const std::uint64_t max = device.limits().max_buffer_size;
    if (length > max) return core::fail(core::other_error(kStreamTooLargeText));
    bool oom = false;
    for (;;) {
        if (candidate_) {
            const AllocationOutcome outcome = poll_allocation_check(*candidate_->allocation, sink);
            if (outcome != AllocationOutcome::Pending) {
                Candidate c = std::move(*candidate_);
                candidate_.reset();
                report.elapsed = elapsed_since(clock, c.started);
                if (outcome == AllocationOutcome::Failed) return core::fail(core::other_error(kStreamFailedText));
                if (outcome == AllocationOutcome::OutOfMemory) {
                    // Because of the doubling below, a request can exceed the data, so a smaller
                    // one might still succeed.
                    report.oversized = length < c.capacity;
                    oom = true;
                } else {
                    if (buffer_) tally.retire(capacity_);
                    buffer_ = std::move(c.buffer);
                    capacity_ = c.capacity;
                    // The new buffer holds no rows yet, and a stale length would let a draw read
                    // past what was written.
                    written_ = 0;
                }
            }
        }
        ready_ = buffer_.has_value() && capacity_ >= length;
        if (ready_) {
            queue.write_buffer(*buffer_, 0, data);
            written_ = length;
            report.ready = true;
            report.out_of_memory = oom;
            return report;
        }
        if (oom) {
            if (buffer_) {
                tally.retire(capacity_);
                report.freed = capacity_;
            }
            // Dropping the buffer also ends the doubling, so the next attempt asks for exactly the
            // length of its data.
            buffer_.reset();
            capacity_ = 0;
            candidate_.reset();
            written_ = 0;
            report.out_of_memory = true;
            return report;
        }
        if (candidate_) return report;
        Candidate c;
        c.started = clock.now_monotonic();
        // With a capacity of 4800 bytes and 4848 needed, 9600 are requested. Without a buffer the
        // request equals the length, and the device limit caps it; length was checked against that
        // limit above, so the result still holds the data.
        c.capacity = std::min(std::max(length, core::saturating_mul<std::uint64_t>(2, buffer_ ? capacity_ : 0)), max);
        push_allocation_scopes(device);
        c.buffer = create(device, label, c.capacity, gpu::BufferUsage::Vertex);
        c.allocation = pop_allocation_scopes(device, label);
        candidate_ = std::move(c);
    }
}

// Fills the current buffer with as much as fits while a larger one is pending. The written length
// follows even when it is 0, and ready_ is left alone because the full data is not there.
void StreamBuffer::write_prefix(gpu::Queue& queue, std::span<const std::uint8_t> data) {
    if (!buffer_) return;
    const std::uint64_t n = std::min<std::uint64_t>(data.size(), capacity_);
    if (n > 0) queue.write_buffer(*buffer_, 0, data.first(n));
    written_ = n;
}

// Empties the slot completely and returns the bytes of the current buffer plus those of a pending
// candidate; only the former enter the tally. Calling it on an empty slot returns 0.
std::uint64_t release_gpu_slot(StreamBuffer& slot, RetirementTally& ledger) {
    std::uint64_t bytes = 0;
    if (slot.buffer_) {
        ledger.retire(slot.capacity_);
        bytes = slot.capacity_;
    }
    if (slot.candidate_) bytes = core::saturating_add(bytes, slot.candidate_->capacity);
    slot.buffer_.reset();
    slot.candidate_.reset();
    slot.capacity_ = 0;
    slot.written_ = 0;
    slot.ready_ = false;
    return bytes;
}

}  // namespace tovek::render
