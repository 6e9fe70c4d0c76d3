#pragma once
// Command encoders and render passes. Encoding only records: the commands run
// when their command buffer is submitted, after every queue write issued
// before that submission (so a write made while a pass was being encoded is
// seen by the pass). Mistakes in encoding (a draw without a pipeline, an
// invalid object) are reported as validation errors when the encoder is
// finished.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/gpu/descriptors.hpp"
#include "platform/gpu/resources.hpp"

namespace tovek::gpu {

namespace detail {
struct EncoderState;
}

namespace cmd {
// The pass's descriptor is held out of line so that every command stays
// small: a frame records tens of thousands of them.
struct BeginRenderPass {
    std::shared_ptr<const RenderPassDescriptor> pass;
    const RenderPassDescriptor& descriptor() const { return *pass; }
};
struct EndRenderPass {};
struct SetPipeline {
    RenderPipeline pipeline;
};
struct SetBindGroup {
    std::uint32_t index = 0;
    BindGroup group;
};
struct SetVertexBuffer {
    std::uint32_t slot = 0;
    Buffer buffer;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // resolved at encoding: the rest of the buffer when not given
};
struct SetIndexBuffer {
    Buffer buffer;
    IndexFormat format = IndexFormat::Uint32;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};
struct Draw {
    Range vertices;
    Range instances;
};
// Pixels outside the rectangle (top-left origin) are left untouched until
// the pass ends.
struct SetScissorRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct DrawIndexed {
    Range indices;
    std::int32_t base_vertex = 0;
    Range instances;
};
}  // namespace cmd

using Command = std::variant<cmd::BeginRenderPass, cmd::EndRenderPass, cmd::SetPipeline, cmd::SetBindGroup,
                             cmd::SetVertexBuffer, cmd::SetIndexBuffer, cmd::Draw, cmd::DrawIndexed,
                             cmd::SetScissorRect>;

// A finished, submittable list of commands. Submitting it twice is a
// validation error.
class CommandBuffer {
public:
    CommandBuffer() = default;
    const std::string& label() const noexcept { return label_; }
    const std::vector<Command>& commands() const noexcept { return commands_; }
    bool is_valid() const noexcept { return valid_; }

private:
    friend class CommandEncoder;
    friend class Queue;
    std::string label_;
    std::vector<Command> commands_;
    std::shared_ptr<detail::EncoderState> encoder_;  // shared with the device that made it
    bool valid_ = false;
    bool submitted_ = false;
};

class RenderPass;

class CommandEncoder {
public:
    CommandEncoder() = default;
    explicit CommandEncoder(std::shared_ptr<detail::EncoderState> state) : state_(std::move(state)) {}

    // Begins a pass; the encoder takes no other command until the pass ends.
    RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
    CommandBuffer finish();

    const std::shared_ptr<detail::EncoderState>& state() const noexcept { return state_; }

private:
    std::shared_ptr<detail::EncoderState> state_;
};

class RenderPass {
public:
    RenderPass() = default;
    explicit RenderPass(std::shared_ptr<detail::EncoderState> state) : state_(std::move(state)) {}
    RenderPass(RenderPass&&) noexcept = default;
    RenderPass& operator=(RenderPass&&) noexcept = default;
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;
    // A pass still open when its handle goes away is ended.
    ~RenderPass();

    void set_pipeline(const RenderPipeline& pipeline);
    void set_bind_group(std::uint32_t index, const BindGroup& group);
    // size none: from offset to the end of the buffer.
    void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0,
                           std::optional<std::uint64_t> size = std::nullopt);
    void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0,
                          std::optional<std::uint64_t> size = std::nullopt);
    void draw(Range vertices, Range instances = {0, 1});
    // The rectangle must lie inside the attachments; it holds for the rest
    // of the pass.
    void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    // base_vertex is added to every index before the vertex is fetched; it
    // may be negative.
    void draw_indexed(Range indices, std::int32_t base_vertex = 0, Range instances = {0, 1});
    void end();

private:
    std::shared_ptr<detail::EncoderState> state_;
};

}  // namespace tovek::gpu
