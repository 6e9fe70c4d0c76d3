// Queue writes apply at once, in order with submissions; submitted commands
// are checked for objects destroyed since encoding, then replayed.

#include "platform/gpu/detail.hpp"
#include "platform/gpu/device.hpp"

namespace tovek::gpu {

namespace {

using detail::num;

// Whether a recorded command still refers to only live objects.
struct LiveCheck {
    // Written only when a check fails, so a text that is still empty after the visits means that
    // no dead object was found.
    std::string* why;
    bool buffer(const Buffer& b) {
        if (b.state()->destroyed) *why = "Buffer \"" + b.label() + "\" was destroyed before submission.";
        return !b.state()->destroyed;
    }
    bool view(const TextureView& v) {
        // An absent view refers to no object, so it passes.
        if (!v) return true;
        // The texture behind the view decides: destroying it stops every recorded pass or bind
        // group that reaches it through a view.
        const auto& t = v.state()->texture;
        if (t->destroyed) *why = "Texture \"" + t->label + "\" was destroyed before submission.";
        return !t->destroyed;
    }
    bool group(const BindGroup& g) {
        // Slots an entry leaves empty are skipped. The first dead object ends the walk, so the
        // error names that one.
        for (const auto& e : g.state()->entries) {
            if (e.buffer && !buffer(e.buffer)) return false;
            if (e.texture_view && !view(e.texture_view)) return false;
        }
        return true;
    }
    bool operator()(const cmd::BeginRenderPass& c) {
        for (const auto& a : c.descriptor().color_attachments)
            if (!view(a.view)) return false;
        return !c.descriptor().depth_stencil_attachment || view(c.descriptor().depth_stencil_attachment->view);
    }
    bool operator()(const cmd::SetBindGroup& c) { return group(c.group); }
    bool operator()(const cmd::SetVertexBuffer& c) { return buffer(c.buffer); }
    bool operator()(const cmd::SetIndexBuffer& c) { return buffer(c.buffer); }
    // Overload resolution prefers the exact overloads above to this template. A new command that
    // holds a buffer, view or bind group needs its own overload, or it passes here unchecked.
    bool operator()(const auto&) { return true; }
};

}  // namespace

void Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    auto& core = *core_;
    // On a lost device the write is dropped without an error.
    if (core.lost) return;
    // Writes run every frame: the source's text is made only for an error.
    auto source = [&] { return detail::source_of("write_buffer", buffer.label()); };
    auto fail = [&](std::string why) { core.report(Error{ErrorFilter::Validation, source(), std::move(why)}); };
    // This test comes first because the ones below dereference the buffer's state.
    if (!buffer) return fail("The buffer is missing.");
    if (!buffer.state()->valid) return fail("The buffer is invalid.");
    if (buffer.state()->destroyed) return fail("The buffer is destroyed.");
    if (!has_any(buffer.usage(), BufferUsage::CopyDst)) return fail("The buffer has no copy-destination usage.");
    if (offset % 4 != 0 || bytes.size() % 4 != 0)
        return fail("Offset " + num(offset) + " and size " + num(bytes.size()) + " must be multiples of 4.");
    // The offset is tested first so that the subtraction cannot wrap, and subtracting avoids a sum
    // that could. With a 16-byte buffer and offset 12, 4 bytes remain, so a write of 8 is refused.
    if (offset > buffer.size() || bytes.size() > buffer.size() - offset)
        return fail("Writing " + num(bytes.size()) + " bytes at " + num(offset) + " overruns the buffer's " +
                    num(buffer.size()) + ".");
    if (core.injects(buffer.label()) && core.raise_injected(buffer.label(), source())) return;
    if (core.records_events())
        core.events.emplace_back(fake::BufferWrite{buffer.label(), offset, {bytes.begin(), bytes.end()}});
    // An empty write is still validated and recorded, but does not reach the backend.
    if (!bytes.empty()) core.backend->write_buffer(*buffer.state(), offset, bytes);
}

void Queue::write_texture(const TexelCopyTextureInfo& dst, std::span<const std::uint8_t> bytes,
                          const TexelCopyBufferLayout& layout, Extent3d size) {
    auto& core = *core_;
    if (core.lost) return;
    const auto& tex = dst.texture;
    auto source = [&] { return detail::source_of("write_texture", tex.label()); };
    auto fail = [&](std::string why) { core.report(Error{ErrorFilter::Validation, source(), std::move(why)}); };
    if (!tex) return fail("The texture is missing.");
    if (!tex.state()->valid) return fail("The texture is invalid.");
    if (tex.state()->destroyed) return fail("The texture is destroyed.");
    if (!has_any(tex.usage(), TextureUsage::CopyDst)) return fail("The texture has no copy-destination usage.");
    if (dst.mip_level != 0) return fail("Mip level " + num(dst.mip_level) + " does not exist.");
    const auto full = tex.size();
    const auto& o = dst.origin;
    // Widening to 64 bits before adding keeps the sum from wrapping: x = 4294967295 with width 2
    // gives 4294967297, not 1.
    if (std::uint64_t(o.x) + size.width > full.width || std::uint64_t(o.y) + size.height > full.height ||
        std::uint64_t(o.z) + size.depth_or_array_layers > full.depth_or_array_layers)
        return fail("The rectangle " + num(size.width) + "x" + num(size.height) + "x" + num(size.depth_or_array_layers) +
                    " at (" + num(o.x) + ", " + num(o.y) + ", " + num(o.z) + ") is outside the texture.");
    const std::uint64_t texel = block_copy_size(tex.format()).value_or(4);
    const std::uint64_t row = texel * size.width;
    // A single row needs no pitch; with more rows or layers the distance between row starts must
    // be given.
    if (size.height > 1 || size.depth_or_array_layers > 1) {
        if (!layout.bytes_per_row) return fail("Rows per copy need bytes_per_row.");
    }
    if (layout.bytes_per_row && *layout.bytes_per_row % texel != 0)
        return fail("bytes_per_row " + num(*layout.bytes_per_row) + " is not a multiple of the texel size " +
                    num(texel) + ".");
    if (layout.bytes_per_row && *layout.bytes_per_row < row)
        return fail("bytes_per_row " + num(*layout.bytes_per_row) + " is below the row's " + num(row) + " bytes.");
    if (size.depth_or_array_layers > 1) {
        if (!layout.rows_per_image) return fail("Several images per copy need rows_per_image.");
        if (*layout.rows_per_image < size.height) return fail("rows_per_image is below the copy's height.");
    }
    std::uint64_t needed = 0;
    if (size.width && size.height && size.depth_or_array_layers) {
        // The last row counts without its padding. An Rgba8Unorm copy of 3x2 with bytes_per_row 16
        // has 12-byte rows and needs 16 + 12 = 28 bytes, not 32. With two layers and
        // rows_per_image 4, an image spans 64 bytes and the need is 64 + 16 + 12 = 92.
        const std::uint64_t pitch = layout.bytes_per_row.value_or(row);
        const std::uint64_t image = pitch * layout.rows_per_image.value_or(size.height);
        needed = layout.offset + image * (size.depth_or_array_layers - 1) + pitch * (size.height - 1) + row;
    }
    if (needed > bytes.size())
        return fail("The copy needs " + num(needed) + " bytes, the data holds " + num(bytes.size()) + ".");
    if (core.injects(tex.label()) && core.raise_injected(tex.label(), source())) return;
    if (core.records_events())
        core.events.emplace_back(fake::TextureWrite{tex.label(), o, size, layout, bytes.size()});
    // A copy with a zero side needs no bytes and stops here, after validation and recording.
    if (needed) core.backend->write_texture(*tex.state(), o, bytes, layout, size);
}

// The parameter is owned by this call, so commands left in it are released on return.
void Queue::submit(CommandBuffer buffer) { submit(std::span<CommandBuffer>(&buffer, 1)); }

void Queue::submit(std::span<CommandBuffer> buffers) {
    auto& core = *core_;
    if (core.lost) return;
    for (auto& b : buffers) {
        std::string why;
        if (b.submitted_) why = "The command buffer was already submitted.";
        else if (!b.encoder_) why = "The command buffer was not made by an encoder.";
        else if (b.encoder_->device.get() != &core) why = "The command buffer belongs to another device.";
        else if (!b.valid_) why = "The command buffer is invalid.";
        else {
            // Encoding cannot settle this, since a buffer or texture may be destroyed between
            // encoding and submission.
            LiveCheck live{&why};
            for (const auto& c : b.commands_)
                if (!std::visit(live, c)) break;
        }
        // Set for refused buffers too: submitting one again reports that it was already submitted.
        b.submitted_ = true;
        if (!why.empty()) {
            core.report(Error{ErrorFilter::Validation, detail::source_of("submit", b.label()), why});
            // A refused buffer does not stop the others in the span.
            continue;
        }
        // The event copies the commands, so it must be made before they are cleared for reuse
        // below.
        if (core.records_events()) core.events.emplace_back(fake::Submission{b.label_, b.commands_});
        core.replaying = true;
        core.backend->execute(b);
        core.replaying = false;
        if (core.lost) return;
        // Keeps the larger of the two allocations for reuse. Clearing first drops the commands'
        // references to GPU objects but leaves the vector's capacity.
        if (b.commands_.capacity() > core.spare_commands.capacity()) {
            b.commands_.clear();
            core.spare_commands = std::move(b.commands_);
        }
    }
    // One signal covers the whole span. A device lost during replay returns earlier, so
    // last_serial then keeps its previous value.
    core.last_serial = core.backend->signal();
}

void Queue::on_submitted_work_done(std::function<void()> done) {
    auto& core = *core_;
    if (core.lost) return;
    // Tied to the latest signalled submission, so work submitted after this call does not delay
    // the callback.
    core.work_done.emplace_back(core.last_serial, std::move(done));
}

}  // namespace tovek::gpu
