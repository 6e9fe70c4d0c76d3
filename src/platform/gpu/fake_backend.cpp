// The recording backend for unit tests: it keeps buffer and texture bytes
// in memory, applies clears so readbacks show them, logs what the queue saw
// (in the device's event list) and finishes work at once unless a test
// holds it back. It draws nothing.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/detail.hpp"

namespace tovek::gpu::detail {

namespace {

struct FakeBytes final : NativeObject {
    std::vector<std::uint8_t> bytes;
};
struct FakeObject final : NativeObject {};

// Maps 0..1 to 0..255, rounding to nearest, with input outside the range clamped and NaN taken as
// 0: 0.5 gives 127.5, which lround takes to 128.
std::uint8_t unorm8(double v) {
    v = std::isnan(v) ? 0.0 : std::min(1.0, std::max(0.0, v));
    return std::uint8_t(std::lround(v * 255.0));
}

// Applies the sRGB transfer curve to a linear value, with the same clamp as unorm8: 0.5 gives
// about 0.735, which unorm8 then stores as 188.
double srgb_encode(double v) {
    v = std::isnan(v) ? 0.0 : std::min(1.0, std::max(0.0, v));
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// One texel of the clear colour in the texture's format.
std::vector<std::uint8_t> clear_texel(TextureFormat f, const Color& c) {
    // Stays empty for a format outside the switch, which fill takes as nothing to do.
    std::vector<std::uint8_t> t;
    // Appends the value's four bytes in the host's own byte order.
    auto put32 = [&](std::uint32_t v) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        t.insert(t.end(), b, b + 4);
    };
    switch (f) {
        case TextureFormat::R8Unorm: t = {unorm8(c.r)}; break;
        case TextureFormat::Rgba8Unorm: t = {unorm8(c.r), unorm8(c.g), unorm8(c.b), unorm8(c.a)}; break;
        case TextureFormat::Rgba8UnormSrgb:
            // Alpha is stored as it is: sRGB encoding applies to the three colour channels.
            t = {unorm8(srgb_encode(c.r)), unorm8(srgb_encode(c.g)), unorm8(srgb_encode(c.b)), unorm8(c.a)};
            break;
        case TextureFormat::Rgba32Uint:
            // The clear colour carries integers as doubles; the conversion drops a fraction, so
            // 7.9 is stored as 7.
            for (double v : {c.r, c.g, c.b, c.a}) put32(std::uint32_t(v));
            break;
        case TextureFormat::R32Uint: put32(std::uint32_t(c.r)); break;
        // Depth travels in the red channel, which is where execute puts its depth clear value.
        case TextureFormat::Depth32Float: {
            float d = float(c.r);
            std::uint32_t bits;
            std::memcpy(&bits, &d, 4);
            put32(bits);
            break;
        }
    }
    return t;
}

void fill(const TextureState& tex, const std::vector<std::uint8_t>& texel) {
    auto& bytes = static_cast<FakeBytes&>(*tex.native).bytes;
    // Rounded down to whole texels; an empty texel or a texture without bytes gives 0 and ends the
    // call before the first memcpy.
    const std::size_t whole = texel.empty() ? 0 : bytes.size() / texel.size() * texel.size();
    if (whole == 0) return;
    // One texel, then the filled part copied onto the rest, doubling: a
    // clear of a full-screen target is a few large copies, not a copy per
    // texel.
    std::memcpy(bytes.data(), texel.data(), texel.size());
    // For 4-byte texels and 40 bytes the filled length goes 4, 8, 16, 32, 40, with the min
    // trimming the last copy to 8. Source and target never overlap, because n is at most filled.
    for (std::size_t filled = texel.size(); filled < whole;) {
        const std::size_t n = std::min(filled, whole - filled);
        std::memcpy(bytes.data() + filled, bytes.data(), n);
        filled += n;
    }
}

class FakeBackend final : public Backend {
public:
    BackendKind kind() const override { return BackendKind::Fake; }

    std::unique_ptr<NativeObject> create_buffer(const BufferState& b, std::span<const std::uint8_t> contents) override {
        auto n = std::make_unique<FakeBytes>();
        // Nothing reads a buffer back on this backend except tests; without
        // the record a buffer keeps no bytes and its writes copy nothing.
        if (device_ && device_->hooks && !device_->hooks->record_fake_contents) return n;
        // The buffer's size decides the storage: shorter contents leave zeros behind them, longer
        // ones are cut.
        n->bytes.assign(b.size, 0);
        if (!contents.empty())
            std::memcpy(n->bytes.data(), contents.data(), std::min<std::size_t>(contents.size(), b.size));
        return n;
    }
    std::unique_ptr<NativeObject> create_texture(const TextureState& t) override {
        auto n = std::make_unique<FakeBytes>();
        const auto& s = t.descriptor.size;
        // A format without a block copy size counts as four bytes a texel, the same fallback
        // write_texture uses, so both agree on where a texel lies. The first factor is widened so
        // that the product is computed in size_t.
        n->bytes.assign(std::size_t(s.width) * s.height * s.depth_or_array_layers *
                            block_copy_size(t.descriptor.format).value_or(4),
                        0);
        return n;
    }
    std::unique_ptr<NativeObject> create_sampler(const SamplerState&) override {
        return std::make_unique<FakeObject>();
    }
    std::unique_ptr<NativeObject> create_render_pipeline(const RenderPipelineState&) override {
        return std::make_unique<FakeObject>();
    }

    void write_buffer(const BufferState& b, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        auto& dst = static_cast<FakeBytes&>(*b.native).bytes;
        if (dst.size() < offset + bytes.size()) return;  // kept without bytes
        std::memcpy(dst.data() + offset, bytes.data(), bytes.size());
    }

    // Copies rows from the caller's layout into tightly packed storage, where texel (x, y, z)
    // starts at ((z * height + y) * width + x) * texel bytes.
    void write_texture(const TextureState& t, Origin3d o, std::span<const std::uint8_t> bytes,
                       const TexelCopyBufferLayout& layout, Extent3d size) override {
        auto& dst = static_cast<FakeBytes&>(*t.native).bytes;
        const auto& full = t.descriptor.size;
        const std::size_t texel = block_copy_size(t.descriptor.format).value_or(4);
        const std::size_t row = texel * size.width;
        // Missing layout values mean tight packing: rows of ten 4-byte texels default to 40 bytes,
        // and an image to the pitch times the copy's height.
        const std::size_t pitch = layout.bytes_per_row.value_or(std::uint32_t(row));
        const std::size_t image = pitch * layout.rows_per_image.value_or(size.height);
        // One copy is right only when the target rows have no gaps (full width from x 0) and the
        // source rows have none either (pitch equals row).
        if (size.depth_or_array_layers == 1 && o.x == 0 && size.width == full.width && pitch == row) {
            // Whole rows given back to back: one copy.
            const std::size_t to = (std::size_t(o.z) * full.height + o.y) * full.width * texel;
            std::memcpy(dst.data() + to, bytes.data() + layout.offset, row * size.height);
            return;
        }
        for (std::uint32_t z = 0; z < size.depth_or_array_layers; ++z)
            for (std::uint32_t y = 0; y < size.height; ++y) {
                // With a pitch of 256 and 3 rows per image, row 1 of layer 1 is read from
                // layout.offset + 768 + 256; padding after a row is skipped.
                const std::size_t from = layout.offset + z * image + y * pitch;
                const std::size_t to = ((std::size_t(o.z + z) * full.height + o.y + y) * full.width + o.x) * texel;
                std::memcpy(dst.data() + to, bytes.data() + from, row);
            }
    }

    // Only the clears at the start of a pass change anything: attachments with another load
    // operation keep their bytes, and draws are passed over.
    void execute(const CommandBuffer& commands) override {
        for (const auto& c : commands.commands()) {
            const auto* begin = std::get_if<cmd::BeginRenderPass>(&c);
            if (!begin) continue;
            for (const auto& a : begin->descriptor().color_attachments) {
                if (a.load != LoadOp::Clear) continue;
                const auto& tex = *a.view.state()->texture;
                fill(tex, clear_texel(tex.descriptor.format, a.clear_value));
            }
            if (const auto& d = begin->descriptor().depth_stencil_attachment;
                d && !d->depth_read_only && d->depth_load == LoadOp::Clear) {
                const auto& tex = *d->view.state()->texture;
                fill(tex, clear_texel(TextureFormat::Depth32Float, Color{d->depth_clear_value, 0, 0, 0}));
            }
        }
    }

    // Serials start at 1 and rise by one a call. Held work leaves completed_ behind, so finished
    // stays false for it until release_held_work, or until a later signal made without the hold.
    std::uint64_t signal() override {
        ++serial_;
        if (!(device_ && device_->hooks && device_->hooks->hold_submitted_work)) completed_ = serial_;
        return serial_;
    }
    bool finished(std::uint64_t serial) override { return serial <= completed_; }
    // Waiting does not let held work go, so finished still returns false for it afterwards.
    void wait(std::uint64_t) override {}
    void release_held_work() override { completed_ = serial_; }
    bool context_reset() override { return device_ && device_->hooks && device_->hooks->reset_context; }

    core::Result<std::vector<std::uint8_t>> read_texture(const TextureState& t) override {
        return static_cast<const FakeBytes&>(*t.native).bytes;
    }
    void present(SurfaceCore&, const TextureState&) override {}

private:
    std::uint64_t serial_ = 0;
    std::uint64_t completed_ = 0;
};

}  // namespace

// Describes a fixed adapter, so its limits do not vary with the machine the tests run on. Each
// call of make_backend gives a new backend with its own serial count.
core::Result<std::shared_ptr<AdapterCore>> open_fake_adapter(const InstanceCore& instance) {
    auto a = std::make_shared<AdapterCore>();
    a->info.name = "Tovek recording adapter";
    a->info.vendor = "Tovek";
    a->info.device_type = "Cpu";
    a->info.driver = "fake";
    a->info.driver_info = "records commands, draws nothing";
    a->info.backend = BackendKind::Fake;
    Limits l;
    l.max_texture_dimension_1d = 16384;
    l.max_texture_dimension_2d = 16384;
    l.max_texture_dimension_3d = 2048;
    l.max_buffer_size = std::uint64_t(1) << 30;
    l.max_vertex_buffer_array_stride = 2048;
    l.max_uniform_buffer_binding_size = 65536;
    a->limits = l;
    // A desktop driver's room, like a software rasteriser's; tests that need
    // the minimums set them by hook.
    a->stage_limits = {8, 8, 32};
    a->hooks = instance.hooks;
    a->budget = instance.descriptor.memory_budget;
    a->make_backend = []() -> core::Result<std::unique_ptr<Backend>> {
        return std::unique_ptr<Backend>(std::make_unique<FakeBackend>());
    };
    return a;
}

}  // namespace tovek::gpu::detail
