// Encoding: records commands and checks them against what the pass holds,
// keeping the first mistake for finish().

#include "platform/gpu/commands.hpp"

#include "core/assert.hpp"
#include "platform/gpu/detail.hpp"

namespace tovek::gpu {

namespace {

using detail::invalid_or_destroyed;
using detail::num;

// Compares layouts by content, so a group made from one layout fits a pipeline made from another
// with equal entries. Walking both lists by index relies on create_bind_group_layout() having
// sorted the entries by binding.
bool same_layout(const detail::BindGroupLayoutState& a, const detail::BindGroupLayoutState& b) {
    if (&a == &b) return true;
    if (a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const auto& x = a.entries[i];
        const auto& y = b.entries[i];
        if (x.binding != y.binding || x.visibility != y.visibility || x.kind != y.kind) return false;
        // Only the settings that belong to the entry's kind are compared; x and y have the same
        // kind by now, so one test of x.kind covers both.
        if (x.kind == BindingKind::UniformBuffer && x.buffer.min_binding_size != y.buffer.min_binding_size)
            return false;
        if (x.kind == BindingKind::Texture &&
            (x.texture.sample_type != y.texture.sample_type || x.texture.view_dimension != y.texture.view_dimension))
            return false;
        if (x.kind == BindingKind::Sampler && x.sampler.type != y.sampler.type) return false;
    }
    return true;
}

// Checks that may only be made at a draw: what the pipeline needs is bound.
void check_draw(detail::EncoderState& s, bool indexed) {
    // Each failed check returns at once, because the later ones dereference what the earlier ones
    // established, the pipeline first of all.
    if (!s.in_pass) return s.fail("A draw outside a render pass.");
    if (!s.pipeline) return s.fail("A draw without a pipeline.");
    const auto& p = s.pipeline->descriptor;
    const auto& layouts = p.layout.state()->layouts;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        // The loop runs over the groups the pipeline's layout names, so a group bound beyond them
        // is ignored. The null test must precede the layout comparison, which reads through the
        // group.
        if (!s.groups[i]) return s.fail("A draw without bind group " + num(i) + ".");
        if (!same_layout(*s.groups[i]->layout, *layouts[i]))
            return s.fail("Bind group " + num(i) + " \"" + s.groups[i]->label +
                          "\" does not match the pipeline's layout.");
    }
    // Bit i stands for slot i. With three buffers and slots 0 and 2 set, the mask is 5 and the
    // loop fails at slot 1.
    for (std::size_t i = 0; i < p.vertex.buffers.size(); ++i)
        if (!(s.vertex_slots_set >> i & 1)) return s.fail("A draw without vertex buffer " + num(i) + ".");
    if (indexed && !s.index_set) return s.fail("An indexed draw without an index buffer.");
}

}  // namespace

// Mistakes are noted but do not stop the pass from opening: the caller still gets a usable handle
// and the error surfaces in finish(). All passes of an encoder share its one state, so the checks
// below start by resetting it.
RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& d) {
    TOVEK_ASSERT(state_ != nullptr, "encoder made by no device");
    auto& s = *state_;
    if (s.finished) s.fail("The encoder is already finished.");
    if (s.in_pass) s.fail("A render pass begins inside another.");
    s.in_pass = true;
    // Nothing bound in an earlier pass carries over. Without this reset a draw could pass
    // check_draw() on the strength of a pipeline or buffer set before this pass began.
    s.color_formats.clear();
    s.depth_format.reset();
    s.depth_read_only = false;
    s.pipeline.reset();
    s.groups = {};
    s.vertex_slots_set = 0;
    s.index_set = false;
    const auto& limits = s.device->limits;
    if (d.color_attachments.size() > limits.max_color_attachments)
        s.fail(num(d.color_attachments.size()) + " colour attachments exceed the limit of " +
               num(limits.max_color_attachments) + ".");
    std::optional<Extent3d> size;
    // Answers false only when the view or its texture cannot be used. A wrong usage or size is
    // noted but still answers true, so the format is recorded and set_pipeline() can compare
    // against it.
    auto attach = [&](const TextureView& view, const char* what) -> bool {
        if (const char* why = invalid_or_destroyed(view)) {
            s.fail(std::string("Render pass \"") + d.label + "\": the " + what + " attachment " + why + ".");
            return false;
        }
        const auto tex = view.texture();
        // The view has its own state, so its texture's destruction is tested separately.
        if (tex.state()->destroyed) {
            s.fail(std::string("Render pass \"") + d.label + "\": the " + what + " attachment is destroyed.");
            return false;
        }
        if (!has_any(tex.usage(), TextureUsage::RenderAttachment))
            s.fail(std::string("Render pass \"") + d.label + "\": the " + what +
                   " texture has no render-attachment usage.");
        if (size && *size != tex.size())
            s.fail(std::string("Render pass \"") + d.label + "\": attachments differ in size.");
        size = tex.size();
        return true;
    };
    for (const auto& a : d.color_attachments) {
        if (attach(a.view, "colour")) {
            if (is_depth(a.view.texture().format()))
                s.fail("Render pass \"" + d.label + "\": a depth texture as colour attachment.");
            // Formats are appended in attachment order, since set_pipeline() matches them to the
            // fragment targets by index.
            s.color_formats.push_back(a.view.texture().format());
        }
    }
    if (d.depth_stencil_attachment) {
        const auto& a = *d.depth_stencil_attachment;
        if (attach(a.view, "depth")) {
            if (!is_depth(a.view.texture().format()))
                s.fail("Render pass \"" + d.label + "\": the depth attachment has no depth format.");
            s.depth_format = a.view.texture().format();
        }
        s.depth_read_only = a.depth_read_only;
    }
    if (d.color_attachments.empty() && !d.depth_stencil_attachment)
        s.fail("Render pass \"" + d.label + "\" has no attachment.");
    // Keeps the bounds that set_scissor_rect() checks against. If no attachment was usable they
    // fall back to 1x1x1, and the pass has already failed by then.
    s.attachment_size = size.value_or(Extent3d{1, 1, 1});
    // The descriptor is copied, so the caller's own may go away before the commands run.
    s.commands.emplace_back(cmd::BeginRenderPass{std::make_shared<const RenderPassDescriptor>(d)});
    return RenderPass(state_);
}

// Hands over the recorded commands and reports the error kept during encoding, if there is one. A
// buffer is returned in either case, marked invalid after an error; a second call also fails and
// yields an invalid buffer.
CommandBuffer CommandEncoder::finish() {
    TOVEK_ASSERT(state_ != nullptr, "encoder made by no device");
    auto& s = *state_;
    CommandBuffer out;
    out.label_ = s.label;
    out.encoder_ = state_;
    if (s.finished) s.fail("The encoder is already finished.");
    if (s.in_pass) s.fail("The encoder is finished inside a render pass.");
    s.finished = true;
    out.commands_ = std::move(s.commands);
    // A moved-from vector is only guaranteed to be in some valid state, so clearing it makes it
    // certainly empty.
    s.commands.clear();
    auto& core = *s.device;
    const std::string source = detail::source_of("finish", s.label);
    // Asked even when encoding already failed, so an injected error is not hidden by an ordinary
    // one. A lost device silences the report below, but a recorded error still leaves the buffer
    // invalid.
    bool injected = core.raise_injected(s.label, source);
    if (s.error && !core.lost) core.report(Error{ErrorFilter::Validation, source, *s.error});
    out.valid_ = !s.error && !injected;
    return out;
}

// state_ is null after end() or after the handle was moved from, so neither case closes the pass
// again.
RenderPass::~RenderPass() {
    if (state_ && state_->in_pass) end();
}

void RenderPass::end() {
    if (!state_) return;
    auto& s = *state_;
    // Reached when another handle on the same encoder has closed the pass, as in_pass is shared. A
    // second end() on this handle returns at the null check above instead.
    if (!s.in_pass) {
        s.fail("A render pass ends twice.");
        return;
    }
    s.in_pass = false;
    s.commands.emplace_back(cmd::EndRenderPass{});
    // Dropping the state turns later calls through this handle into no-ops.
    state_.reset();
}

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
    if (!state_) return;
    auto& s = *state_;
    if (const char* why = invalid_or_destroyed(pipeline)) {
        s.fail("Pipeline \"" + pipeline.label() + "\" " + why + ".");
        return;
    }
    const auto& p = pipeline.state()->descriptor;
    // A pipeline without a fragment stage counts as having no targets, so it fits only a pass
    // without colour attachments.
    const std::size_t targets = p.fragment ? p.fragment->targets.size() : 0;
    bool fits = targets == s.color_formats.size();
    for (std::size_t i = 0; fits && i < targets; ++i) fits = p.fragment->targets[i].format == s.color_formats[i];
    if (!fits) s.fail("Pipeline \"" + pipeline.label() + "\" does not fit the pass's colour attachments.");
    // Comparing optionals covers both sides: formats must be equal, or both pipeline and pass must
    // have no depth.
    const auto depth = p.depth_stencil ? std::optional(p.depth_stencil->format) : std::nullopt;
    if (depth != s.depth_format) s.fail("Pipeline \"" + pipeline.label() + "\" does not fit the pass's depth attachment.");
    if (s.depth_read_only && p.depth_stencil && p.depth_stencil->depth_write_enabled)
        s.fail("Pipeline \"" + pipeline.label() + "\" writes depth in a pass whose depth is read only.");
    // Stored even after a mismatch, so later draws are checked against this pipeline instead of
    // the previous one.
    s.pipeline = pipeline.state();
    s.commands.emplace_back(cmd::SetPipeline{pipeline});
}

void RenderPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    if (!state_) return;
    auto& s = *state_;
    const Extent3d& a = s.attachment_size;
    // The sums are made in 64 bits because they could wrap in 32: x = 4294967295 with width 2
    // would become 1 and pass. A rectangle that ends exactly on the edge is accepted.
    if (std::uint64_t{x} + width > a.width || std::uint64_t{y} + height > a.height) {
        s.fail("Scissor rectangle (" + num(x) + ", " + num(y) + ", " + num(width) + ", " + num(height) +
               ") exceeds the attachments.");
        return;
    }
    s.commands.emplace_back(cmd::SetScissorRect{x, y, width, height});
}

void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group) {
    if (!state_) return;
    auto& s = *state_;
    // Two bounds apply: the device's limit, and the size of the array that is indexed below.
    if (index >= s.device->limits.max_bind_groups || index >= s.groups.size()) {
        s.fail("Bind group index " + num(index) + " exceeds the limit.");
        return;
    }
    if (const char* why = invalid_or_destroyed(group)) {
        s.fail("Bind group \"" + group.label() + "\" " + why + ".");
        return;
    }
    // The group is not compared with the pipeline here, so groups and pipeline may be set in
    // either order; check_draw() compares them.
    s.groups[index] = group.state();
    s.commands.emplace_back(cmd::SetBindGroup{index, group});
}

void RenderPass::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset,
                                   std::optional<std::uint64_t> size) {
    if (!state_) return;
    auto& s = *state_;
    if (slot >= s.device->limits.max_vertex_buffers) {
        s.fail("Vertex buffer slot " + num(slot) + " exceeds the limit.");
        return;
    }
    if (const char* why = invalid_or_destroyed(buffer)) {
        s.fail("Vertex buffer \"" + buffer.label() + "\" " + why + ".");
        return;
    }
    if (!has_any(buffer.usage(), BufferUsage::Vertex))
        s.fail("Buffer \"" + buffer.label() + "\" has no vertex usage.");
    const auto total = buffer.size();
    // In a 256-byte buffer, offset 64 without a size binds 192 bytes. An offset past the end gives
    // 0 here instead of wrapping, and the next check rejects it.
    const auto bound = size.value_or(offset <= total ? total - offset : 0);
    // Written as a subtraction so that a huge offset plus size cannot overflow; total - offset is
    // evaluated only once offset is known to be within total.
    if (offset > total || bound > total - offset) s.fail("Vertex buffer \"" + buffer.label() + "\": range outside the buffer.");
    s.vertex_slots_set |= 1u << slot;
    s.commands.emplace_back(cmd::SetVertexBuffer{slot, buffer, offset, bound});
}

void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset,
                                  std::optional<std::uint64_t> size) {
    if (!state_) return;
    auto& s = *state_;
    if (const char* why = invalid_or_destroyed(buffer)) {
        s.fail("Index buffer \"" + buffer.label() + "\" " + why + ".");
        return;
    }
    if (!has_any(buffer.usage(), BufferUsage::Index)) s.fail("Buffer \"" + buffer.label() + "\" has no index usage.");
    const auto total = buffer.size();
    const auto bound = size.value_or(offset <= total ? total - offset : 0);
    const std::uint64_t index_size = format == IndexFormat::Uint32 ? 4 : 2;
    if (offset > total || bound > total - offset) s.fail("Index buffer \"" + buffer.label() + "\": range outside the buffer.");
    if (offset % index_size != 0) s.fail("Index buffer offset " + num(offset) + " is not aligned to its format.");
    s.index_set = true;
    s.index_format = format;
    // Counts whole indices in the bound range, not in the buffer: 10 bytes of Uint32 give 2.
    // draw_indexed() checks its range against this.
    s.index_count = bound / index_size;
    s.commands.emplace_back(cmd::SetIndexBuffer{buffer, format, offset, bound});
}

void RenderPass::draw(Range vertices, Range instances) {
    if (!state_) return;
    auto& s = *state_;
    check_draw(s, false);
    // Equal ends are allowed and describe an empty draw.
    if (vertices.end < vertices.begin || instances.end < instances.begin) s.fail("A draw with a reversed range.");
    s.commands.emplace_back(cmd::Draw{vertices, instances});
}

void RenderPass::draw_indexed(Range indices, std::int32_t base_vertex, Range instances) {
    if (!state_) return;
    auto& s = *state_;
    check_draw(s, true);
    if (indices.end < indices.begin || instances.end < instances.begin) s.fail("A draw with a reversed range.");
    // index_count is not reset between passes, so it means something only while index_set is true.
    // The end is exclusive: with 6 indices bound, a range ending at 6 is accepted.
    if (s.index_set && indices.end > s.index_count)
        s.fail("Indices up to " + num(indices.end) + " exceed the index buffer's " + num(s.index_count) + ".");
    s.commands.emplace_back(cmd::DrawIndexed{indices, base_vertex, instances});
}

}  // namespace tovek::gpu
