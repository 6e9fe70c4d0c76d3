#pragma once
// GPU buffers for data the CPU produces: the geometry of one model (a vertex
// and an index buffer sized exactly) and per-frame streams (one buffer grown
// by doubling). A larger buffer is allocated as a checked candidate beside
// the one in use and replaces it only once it exists; running out of memory
// is reported, never an error, and a preparation never waits for the GPU.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "render/allocation_check.hpp"
#include "render/retirement_tally.hpp"
#include "sim/duration.hpp"

namespace tovek::render {

inline constexpr const char* kModelTooLargeText = "Visible model geometry exceeds this graphics device's buffer size.";
inline constexpr const char* kModelFailedText = "Model buffer preparation failed.";
inline constexpr const char* kStreamTooLargeText = "Visible geometry exceeds this graphics device's buffer size.";
inline constexpr const char* kStreamFailedText = "Graphics stream preparation failed.";

// The bytes of a list of rows, as the uploads take them.
template <class T>
std::span<const std::uint8_t> as_bytes(std::span<const T> v) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size_bytes()};
}

struct PrepareReport {
    sim::Duration elapsed;  // from an allocation's start to its outcome seen in this call
    std::uint64_t freed = 0;
    bool ready = false;
    bool out_of_memory = false;
    bool oversized = false;  // the allocation that ran out was larger than needed
};

struct ModelLabel {
    std::string text;
    bool unchanged = false;  // the mesh is the one already written
};

class ModelBuffer {
public:
    core::Result<PrepareReport> prepare(gpu::Device& device, gpu::Queue& queue, const mesh::ChunkMesh& mesh,
                                        const ModelLabel& label, RetirementTally& tally, const os::Clock& clock,
                                        const ReportSink& sink = write_report_to_stderr);
    std::uint64_t release(RetirementTally& tally);
    // With an index count of 0 drops the buffers; otherwise writes when both
    // buffers are large enough.
    bool write(gpu::Queue& queue, std::span<const mesh::MeshVertex> vertices, std::span<const std::uint32_t> indices,
               std::uint32_t water_index_count);

    std::uint64_t vertex_capacity() const noexcept { return vertex_capacity_; }
    std::uint64_t index_capacity() const noexcept { return index_capacity_; }
    std::uint32_t index_count() const noexcept { return index_count_; }
    std::uint32_t water_index_count() const noexcept { return water_index_count_; }
    bool has_candidate() const noexcept { return candidate_.has_value(); }
    bool ready() const noexcept { return ready_; }
    const gpu::Buffer* vertex_buffer() const noexcept { return vertex_buffer_ ? &*vertex_buffer_ : nullptr; }
    const gpu::Buffer* index_buffer() const noexcept { return index_buffer_ ? &*index_buffer_ : nullptr; }

private:
    struct Candidate {
        BoxedAllocation allocation;
        gpu::Buffer vertices;
        std::uint64_t vertex_capacity = 0;
        gpu::Buffer indices;
        std::uint64_t index_capacity = 0;
        os::MonotonicTime started;
    };
    std::uint64_t retire_current(RetirementTally& tally);

    std::optional<gpu::Buffer> vertex_buffer_;
    std::uint64_t vertex_capacity_ = 0;
    std::optional<gpu::Buffer> index_buffer_;
    std::uint64_t index_capacity_ = 0;
    std::uint32_t index_count_ = 0;
    std::uint32_t water_index_count_ = 0;
    std::optional<Candidate> candidate_;
    bool ready_ = false;
};

class StreamBuffer {
public:
    core::Result<PrepareReport> prepare(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                        std::span<const std::uint8_t> data, RetirementTally& tally,
                                        const os::Clock& clock, const ReportSink& sink = write_report_to_stderr);
    // While a larger buffer is pending: the rows that fit the current one.
    void write_prefix(gpu::Queue& queue, std::span<const std::uint8_t> data);
    friend std::uint64_t release_gpu_slot(StreamBuffer& slot, RetirementTally& ledger);

    bool has_buffer() const noexcept { return buffer_.has_value(); }
    std::uint64_t capacity() const noexcept { return capacity_; }
    std::uint64_t written() const noexcept { return written_; }
    bool has_candidate() const noexcept { return candidate_.has_value(); }
    std::uint64_t candidate_capacity() const noexcept { return candidate_ ? candidate_->capacity : 0; }
    bool ready() const noexcept { return ready_; }
    const gpu::Buffer* buffer() const noexcept { return buffer_ ? &*buffer_ : nullptr; }

private:
    struct Candidate {
        BoxedAllocation allocation;
        gpu::Buffer buffer;
        std::uint64_t capacity = 0;
        os::MonotonicTime started;
    };

    std::optional<gpu::Buffer> buffer_;
    std::uint64_t capacity_ = 0;
    std::uint64_t written_ = 0;
    std::optional<Candidate> candidate_;
    bool ready_ = false;
};

// Empties a stream's slot: the buffer's bytes retire into the ledger and a
// pending candidate is abandoned (its bytes were never admitted, so only the
// caller accounts for them). Returns the bytes of both.
std::uint64_t release_gpu_slot(StreamBuffer& slot, RetirementTally& ledger);

}  // namespace tovek::render
