// Object creation: the checks every backend shares (limits, usages, the
// memory budget, injected errors), then the backend's own object.

#include <algorithm>
#include <set>

#include "platform/gpu/detail.hpp"
#include "platform/gpu/device.hpp"

namespace tovek::gpu {

namespace {

using detail::DeviceCore;
using detail::num;

// Reports a validation error; answers false so checks read as
// `if (bad) return fail(...)`.
struct Checker {
    DeviceCore& core;
    std::string source;
    // Cleared by fail(), and directly by the creators for injected errors and refused
    // reservations, which do not come through fail(). The backend is called only while it is still
    // true.
    bool ok = true;
    void fail(std::string description) {
        if (!ok) return;  // one error per creation, the first found
        ok = false;
        core.report(Error{ErrorFilter::Validation, source, std::move(description)});
    }
};

// Label and device are set before any check runs, so an object that turns out invalid can still be
// named in later messages. The creators decide valid themselves.
template <class State>
std::shared_ptr<State> new_state(const std::shared_ptr<DeviceCore>& core, std::string label) {
    auto s = std::make_shared<State>();
    s->label = std::move(label);
    s->device = core;
    return s;
}

using detail::invalid_or_destroyed;

// Widening the first factor makes the whole product 64-bit: 1024 x 1024 x 1 at 4 bytes gives
// 4194304. A format without a block copy size is counted at 4 bytes per texel.
std::uint64_t texture_bytes(const TextureDescriptor& d) {
    return std::uint64_t(d.size.width) * d.size.height * d.size.depth_or_array_layers *
           block_copy_size(d.format).value_or(4);
}

}  // namespace

// A handle comes back in every case; failure shows in the state's valid flag and in the reported
// error. The order is descriptor checks, injected error, budget, backend, so a rejected descriptor
// neither reserves memory nor reaches the backend.
Buffer Device::create_buffer(const BufferDescriptor& d) {
    auto& core = *this->core();
    auto s = new_state<detail::BufferState>(this->core(), d.label);
    s->size = d.size;
    s->usage = d.usage;
    Checker check{core, detail::source_of("create_buffer", d.label)};
    // On a lost device the buffer is simply invalid: no check runs, so no validation error is
    // reported and no memory is reserved.
    if (core.lost) {
        s->valid = false;
        return Buffer(s);
    }
    if (d.usage == BufferUsage::None) check.fail("A buffer needs at least one usage.");
    if (d.mapped_at_creation) check.fail("Buffers mapped at creation are not offered.");
    if (d.size > core.limits.max_buffer_size)
        check.fail("Buffer size " + num(d.size) + " exceeds the limit of " + num(core.limits.max_buffer_size) +
                   " bytes.");
    // Asked even if a check has failed already, so an injected error does not depend on the
    // descriptor being valid.
    if (core.raise_injected(d.label, check.source)) check.ok = false;
    // The test of check.ok comes first, so nothing is reserved for a buffer that was already
    // refused.
    if (check.ok && !core.reserve(d.size, check.source)) check.ok = false;
    // Set only once the reservation has succeeded and before the backend is called, so the state
    // holds the reserved amount even if the backend then gives no object.
    if (check.ok) s->counted_bytes = d.size;
    if (check.ok) s->native = core.backend->create_buffer(*s, {});
    // A null native object means the backend failed, which makes the buffer invalid although all
    // checks passed.
    s->valid = check.ok && s->native != nullptr;
    return Buffer(s);
}

// Follows the same steps as create_buffer(), but takes the size from the contents and hands them
// to the backend, so the buffer needs no separate write to be filled.
Buffer Device::create_buffer_init(std::string label, std::span<const std::uint8_t> contents, BufferUsage usage) {
    auto& core = *this->core();
    auto s = new_state<detail::BufferState>(this->core(), label);
    s->size = contents.size();
    s->usage = usage;
    Checker check{core, detail::source_of("create_buffer_init", label)};
    if (core.lost) {
        s->valid = false;
        return Buffer(s);
    }
    if (usage == BufferUsage::None) check.fail("A buffer needs at least one usage.");
    if (contents.size() > core.limits.max_buffer_size)
        check.fail("Buffer size " + num(contents.size()) + " exceeds the limit of " +
                   num(core.limits.max_buffer_size) + " bytes.");
    if (core.raise_injected(label, check.source)) check.ok = false;
    // The budget is charged for the contents' length, the same value that became the buffer's size
    // above.
    if (check.ok && !core.reserve(contents.size(), check.source)) check.ok = false;
    if (check.ok) s->counted_bytes = contents.size();
    if (check.ok) s->native = core.backend->create_buffer(*s, contents);
    s->valid = check.ok && s->native != nullptr;
    return Buffer(s);
}

// Keeps a copy of the whole descriptor, then checks it by dimension: the third extent is a layer
// count for 2-D textures and a depth for 3-D ones, so it is bounded differently in each branch.
Texture Device::create_texture(const TextureDescriptor& d) {
    auto& core = *this->core();
    auto s = new_state<detail::TextureState>(this->core(), d.label);
    s->descriptor = d;
    Checker check{core, detail::source_of("create_texture", d.label)};
    if (core.lost) {
        s->valid = false;
        return Texture(s);
    }
    const auto& e = d.size;
    if (e.width == 0 || e.height == 0 || e.depth_or_array_layers == 0)
        check.fail("Texture size " + num(e.width) + "x" + num(e.height) + "x" + num(e.depth_or_array_layers) +
                   " has a zero side.");
    if (d.dimension == TextureDimension::D2) {
        const auto max = core.limits.max_texture_dimension_2d;
        if (e.width > max) check.fail("Texture width " + num(e.width) + " exceeds the limit of " + num(max) + ".");
        if (e.height > max)
            check.fail("Texture height " + num(e.height) + " exceeds the limit of " + num(max) + ".");
        if (e.depth_or_array_layers > 1) check.fail("Texture arrays are not offered.");
    } else {
        const auto max = core.limits.max_texture_dimension_3d;
        // One limit covers all three sides, so testing the largest is enough: 64x64x4096 is
        // refused under a limit of 2048 because of its depth.
        if (std::max({e.width, e.height, e.depth_or_array_layers}) > max)
            check.fail("Texture size " + num(e.width) + "x" + num(e.height) + "x" + num(e.depth_or_array_layers) +
                       " exceeds the 3-D limit of " + num(max) + ".");
        if (has_any(d.usage, TextureUsage::RenderAttachment))
            check.fail("A 3-D texture cannot be a render attachment.");
        if (is_depth(d.format)) check.fail("A depth texture must be 2-D.");
    }
    if (d.mip_level_count != 1) check.fail("Only one mip level is offered.");
    if (d.sample_count != 1) check.fail("Only one sample per texel is offered.");
    if (d.usage == TextureUsage::None) check.fail("A texture needs at least one usage.");
    if (is_depth(d.format) && has_any(d.usage, TextureUsage::CopyDst))
        check.fail("A depth texture cannot be a copy destination.");
    if (core.raise_injected(d.label, check.source)) check.ok = false;
    // Computed for a refused descriptor too, but used only if check.ok still holds, which means
    // the sides have been checked against the limits.
    const auto bytes = texture_bytes(d);
    if (check.ok && !core.reserve(bytes, check.source)) check.ok = false;
    if (check.ok) s->counted_bytes = bytes;
    if (check.ok) s->native = core.backend->create_texture(*s);
    s->valid = check.ok && s->native != nullptr;
    return Texture(s);
}

// Samplers hold no counted memory, so there is no budget step; otherwise the order is that of
// create_buffer().
Sampler Device::create_sampler(const SamplerDescriptor& d) {
    auto& core = *this->core();
    auto s = new_state<detail::SamplerState>(this->core(), d.label);
    s->descriptor = d;
    Checker check{core, detail::source_of("create_sampler", d.label)};
    if (core.lost) {
        s->valid = false;
        return Sampler(s);
    }
    // The comparisons are negated on purpose: a NaN clamp makes any >= false, so the negated form
    // rejects it, where d.lod_min_clamp < 0 would let it through. Equal clamps are accepted.
    if (!(d.lod_min_clamp >= 0.0f) || !(d.lod_max_clamp >= d.lod_min_clamp))
        check.fail("The level-of-detail clamp must satisfy 0 <= min <= max.");
    if (d.max_anisotropy != 1) check.fail("Anisotropic filtering is not offered.");
    if (core.raise_injected(d.label, check.source)) check.ok = false;
    if (check.ok) s->native = core.backend->create_sampler(*s);
    s->valid = check.ok && s->native != nullptr;
    return Sampler(s);
}

// Has no native object, so validity rests on the checks and on the device not being lost. The
// entries are kept even when the layout is invalid.
BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& d) {
    auto& core = *this->core();
    auto s = new_state<detail::BindGroupLayoutState>(this->core(), d.label);
    s->entries = d.entries;
    // Sorting serves two readers: the duplicate test below looks only at neighbours, and
    // same_layout() compares two layouts by index, whatever order their callers listed the entries
    // in.
    std::sort(s->entries.begin(), s->entries.end(),
              [](const auto& a, const auto& b) { return a.binding < b.binding; });
    Checker check{core, detail::source_of("create_bind_group_layout", d.label)};
    std::uint32_t textures = 0, samplers = 0, uniforms = 0;
    for (std::size_t i = 0; i < s->entries.size(); ++i) {
        const auto& e = s->entries[i];
        // The OpenGL backend gives each group eight texture units and uniform
        // slots; the same bound holds everywhere.
        if (e.binding > 7) check.fail("Binding " + num(e.binding) + " is beyond the largest binding, 7.");
        // Bindings 2, 0, 2 are sorted to 0, 2, 2, and the repeat is found at i = 2.
        if (i > 0 && s->entries[i - 1].binding == e.binding) check.fail("Binding " + num(e.binding) + " is repeated.");
        if (e.visibility == ShaderStage::None) check.fail("Binding " + num(e.binding) + " is visible to no stage.");
        // Each comparison adds 0 or 1. The counts cover the whole group whatever stage sees an
        // entry, although the limits are per stage; create_pipeline_layout() counts images by
        // stage.
        textures += e.kind == BindingKind::Texture;
        samplers += e.kind == BindingKind::Sampler;
        uniforms += e.kind == BindingKind::UniformBuffer;
    }
    if (textures > core.limits.max_sampled_textures_per_shader_stage)
        check.fail("Too many sampled textures: " + num(textures) + ".");
    if (samplers > core.limits.max_samplers_per_shader_stage) check.fail("Too many samplers: " + num(samplers) + ".");
    if (uniforms > core.limits.max_uniform_buffers_per_shader_stage)
        check.fail("Too many uniform buffers: " + num(uniforms) + ".");
    if (core.raise_injected(d.label, check.source)) check.ok = false;
    s->valid = check.ok && !core.lost;
    return BindGroupLayout(s);
}

// Matches the given resources against the layout, entry by entry. The group keeps the layout's
// state, because check_draw() later compares it with the layout the pipeline expects.
BindGroup Device::create_bind_group(const BindGroupDescriptor& d) {
    auto& core = *this->core();
    auto s = new_state<detail::BindGroupState>(this->core(), d.label);
    s->layout = d.layout.state();
    s->entries = d.entries;
    std::sort(s->entries.begin(), s->entries.end(),
              [](const auto& a, const auto& b) { return a.binding < b.binding; });
    Checker check{core, detail::source_of("create_bind_group", d.label)};
    // An unusable layout ends the checking here, since all further checks read its entries.
    if (const char* why = invalid_or_destroyed(d.layout)) {
        check.fail(std::string("The bind group layout ") + why + ".");
    } else {
        const auto& layout = *d.layout.state();
        if (layout.entries.size() != s->entries.size())
            check.fail("The layout has " + num(layout.entries.size()) + " entries, the group " +
                       num(s->entries.size()) + ".");
        for (const auto& entry : s->entries) {
            const auto* le = layout.entry(entry.binding);
            const std::string b = "Binding " + num(entry.binding);
            if (!le) {
                check.fail(b + " is not in the layout.");
                // le is dereferenced below, so an unknown binding must skip the rest of the loop
                // body.
                continue;
            }
            switch (le->kind) {
                case BindingKind::UniformBuffer: {
                    if (const char* why = invalid_or_destroyed(entry.buffer)) {
                        check.fail(b + ": the buffer " + why + ".");
                        // Leaves only the switch: the loop goes on to the next entry, though
                        // Checker reports just the first error found.
                        break;
                    }
                    const auto size = entry.buffer.size();
                    // Without a size the binding runs to the end of the buffer: size 1024 and
                    // offset 256 bind 768 bytes. An offset past the end gives 0 here instead of
                    // wrapping.
                    const auto bound = entry.size.value_or(entry.offset <= size ? size - entry.offset : 0);
                    if (!has_any(entry.buffer.usage(), BufferUsage::Uniform))
                        check.fail(b + ": the buffer has no uniform usage.");
                    if (entry.offset % core.limits.min_uniform_buffer_offset_alignment != 0)
                        check.fail(b + ": offset " + num(entry.offset) + " is not a multiple of " +
                                   num(core.limits.min_uniform_buffer_offset_alignment) + ".");
                    // The subtraction avoids overflow in offset plus size. An empty range is
                    // refused too, so an offset equal to the buffer's size fails when no size is
                    // given.
                    if (entry.offset > size || bound > size - entry.offset || bound == 0)
                        check.fail(b + ": the range is outside the buffer.");
                    if (bound > core.limits.max_uniform_buffer_binding_size)
                        check.fail(b + ": binding size " + num(bound) + " exceeds the limit of " +
                                   num(core.limits.max_uniform_buffer_binding_size) + ".");
                    // Uses the resolved size, so a binding that runs to the buffer's end is held
                    // to the layout's minimum as well.
                    if (bound < le->buffer.min_binding_size)
                        check.fail(b + ": binding size " + num(bound) + " is below the minimum of " +
                                   num(le->buffer.min_binding_size) + ".");
                    break;
                }
                case BindingKind::Texture: {
                    if (const char* why = invalid_or_destroyed(entry.texture_view)) {
                        check.fail(b + ": the texture view " + why + ".");
                        break;
                    }
                    const auto tex = entry.texture_view.texture();
                    if (!has_any(tex.usage(), TextureUsage::TextureBinding))
                        check.fail(b + ": the texture has no texture-binding usage.");
                    const auto f = tex.format();
                    bool fits = false;
                    switch (le->texture.sample_type) {
                        case TextureSampleType::FloatFilterable: fits = !is_integer(f) && !is_depth(f); break;
                        // Unfilterable float accepts depth formats as well, while the filterable
                        // case above excludes them; integer formats fit only Uint.
                        case TextureSampleType::FloatUnfilterable: fits = !is_integer(f); break;
                        case TextureSampleType::Uint: fits = is_integer(f); break;
                        case TextureSampleType::Depth: fits = is_depth(f); break;
                    }
                    if (!fits) check.fail(b + ": format " + format_name(f) + " does not fit the layout's sample type.");
                    const bool three_d = tex.dimension() == TextureDimension::D3;
                    // Compares two yes-or-no answers: texture and layout must both be 3-D or both
                    // not.
                    if (three_d != (le->texture.view_dimension == TextureViewDimension::D3))
                        check.fail(b + ": the view dimension does not match the layout.");
                    break;
                }
                case BindingKind::Sampler:
                    if (const char* why = invalid_or_destroyed(entry.sampler)) check.fail(b + ": the sampler " + why + ".");
                    break;
            }
        }
    }
    if (core.raise_injected(d.label, check.source)) check.ok = false;
    s->valid = check.ok && !core.lost;
    return BindGroup(s);
}

// Collects the group layouts in order; their position is the bind group index that
// set_bind_group() and check_draw() use.
PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& d) {
    auto& core = *this->core();
    auto s = new_state<detail::PipelineLayoutState>(this->core(), d.label);
    Checker check{core, detail::source_of("create_pipeline_layout", d.label)};
    if (d.bind_group_layouts.size() > core.limits.max_bind_groups)
        check.fail(num(d.bind_group_layouts.size()) + " bind groups exceed the limit of " +
                   num(core.limits.max_bind_groups) + ".");
    for (std::size_t i = 0; i < d.bind_group_layouts.size(); ++i) {
        if (const char* why = invalid_or_destroyed(d.bind_group_layouts[i]))
            check.fail("Bind group layout " + num(i) + " " + why + ".");
        // Pushed even after a failed check, so positions still match the group indices. The entry
        // may therefore be null, which the loop below skips.
        s->layouts.push_back(d.bind_group_layouts[i].state());
    }
    // Images count against the stages that see them: a driver at the
    // minimums lets the fragment stage read a few and the vertex stage none.
    std::uint32_t vertex_images = 0, fragment_images = 0;
    for (const auto& layout : s->layouts) {
        if (!layout) continue;
        for (const auto& e : layout->entries) {
            if (!e.read_as_image()) continue;
            // An entry visible to both stages counts once in each. Two images seen by both and one
            // seen by the fragment stage alone give 2 vertex and 3 fragment images.
            vertex_images += (e.visibility & ShaderStage::Vertex) != ShaderStage::None;
            fragment_images += (e.visibility & ShaderStage::Fragment) != ShaderStage::None;
        }
    }
    // These bounds come from stage_limits, separate from core.limits, and apply to the sum over
    // all groups of the layout. Groups that are fine on their own can therefore fail together.
    const auto& stages = core.stage_limits;
    if (vertex_images > stages.max_vertex_images)
        check.fail("Images visible to the vertex stage (" + num(vertex_images) + ") exceed the driver's limit of " +
                   num(stages.max_vertex_images) + ".");
    if (fragment_images > stages.max_fragment_images)
        check.fail("Images visible to the fragment stage (" + num(fragment_images) +
                   ") exceed the driver's limit of " + num(stages.max_fragment_images) + ".");
    if (core.raise_injected(d.label, check.source)) check.ok = false;
    s->valid = check.ok && !core.lost;
    return PipelineLayout(s);
}

// Only stores the text; no backend call is made here, so a mistake in the shader's code does not
// show at this point. Entry points are looked up in the stored source when a pipeline is created.
ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& d) {
    auto& core = *this->core();
    auto s = new_state<detail::ShaderModuleState>(this->core(), d.label);
    s->source = d.source;
    Checker check{core, detail::source_of("create_shader_module", d.label)};
    if (d.source.find("#version") != std::string::npos)
        check.fail("A module's source carries no #version line; the layer adds it.");
    if (core.raise_injected(d.label, check.source)) check.ok = false;
    s->valid = check.ok && !core.lost;
    return ShaderModule(s);
}

namespace {
// Looks for the entry's marker as plain text: entry "main" needs "ENTRY_main" somewhere in the
// source. An empty name is refused first, as the bare prefix would match any marker. The module
// must have a state, so callers test it with invalid_or_destroyed() before.
bool has_entry(const ShaderModule& m, const std::string& entry) {
    return !entry.empty() && m.state()->source.find("ENTRY_" + entry) != std::string::npos;
}
}  // namespace

// Checks layout, vertex stage, depth state and fragment stage in that order, and only then asks
// the backend. Whether the pipeline fits a pass is left to set_pipeline(), which compares the
// descriptor kept here with the pass's formats.
RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& d) {
    auto& core = *this->core();
    auto s = new_state<detail::RenderPipelineState>(this->core(), d.label);
    s->descriptor = d;
    Checker check{core, detail::source_of("create_render_pipeline", d.label)};
    const auto& limits = core.limits;
    if (const char* why = invalid_or_destroyed(d.layout)) check.fail(std::string("The pipeline layout ") + why + ".");
    if (const char* why = invalid_or_destroyed(d.vertex.module)) {
        check.fail(std::string("The vertex module ") + why + ".");
    } else if (!has_entry(d.vertex.module, d.vertex.entry_point)) {
        check.fail("Entry point \"" + d.vertex.entry_point + "\" is not in module \"" + d.vertex.module.label() + "\".");
    }
    if (d.vertex.buffers.size() > limits.max_vertex_buffers)
        check.fail(num(d.vertex.buffers.size()) + " vertex buffers exceed the limit of " +
                   num(limits.max_vertex_buffers) + ".");
    // The layout may have been found missing above, so it is tested before its state is read.
    if (d.layout && d.layout.state()->layouts.size() + d.vertex.buffers.size() >
                        limits.max_bind_groups_plus_vertex_buffers)
        check.fail("Bind groups plus vertex buffers exceed the limit of " +
                   num(limits.max_bind_groups_plus_vertex_buffers) + ".");
    // Declared outside the loop because shader locations are shared by all vertex buffers:
    // location 0 in two different buffers is a repeat.
    std::set<std::uint32_t> locations;
    std::size_t attributes = 0;
    for (std::size_t i = 0; i < d.vertex.buffers.size(); ++i) {
        const auto& b = d.vertex.buffers[i];
        if (b.array_stride > limits.max_vertex_buffer_array_stride)
            check.fail("Vertex buffer " + num(i) + " stride " + num(b.array_stride) + " exceeds the limit of " +
                       num(limits.max_vertex_buffer_array_stride) + ".");
        if (b.array_stride % 4 != 0) check.fail("Vertex buffer " + num(i) + " stride is not a multiple of 4.");
        for (const auto& a : b.attributes) {
            ++attributes;
            // Locations count from 0, so with a limit of 16 the highest is 15, which is the number
            // the message gives.
            if (a.shader_location >= limits.max_vertex_attributes)
                check.fail("Shader location " + num(a.shader_location) + " exceeds the limit of " +
                           num(limits.max_vertex_attributes - 1) + ".");
            // insert() answers false in second when the location was already in the set.
            if (!locations.insert(a.shader_location).second)
                check.fail("Shader location " + num(a.shader_location) + " is used twice.");
            if (a.offset % 4 != 0) check.fail("Attribute offset " + num(a.offset) + " is not a multiple of 4.");
            // An attribute must end within its stride: a 12-byte format at offset 8 needs a stride
            // of at least 20. A stride of 0 leaves no step between vertices to run past, so the
            // test is skipped.
            if (b.array_stride != 0 && a.offset + vertex_format_size(a.format) > b.array_stride)
                check.fail("Attribute at offset " + num(a.offset) + " runs past stride " + num(b.array_stride) + ".");
        }
    }
    // Totals the attributes of all buffers, so several buffers within the limit can exceed it
    // together.
    if (attributes > limits.max_vertex_attributes)
        check.fail(num(attributes) + " vertex attributes exceed the limit of " + num(limits.max_vertex_attributes) +
                   ".");
    if (d.depth_stencil && !is_depth(d.depth_stencil->format))
        check.fail(std::string("Depth format ") + format_name(d.depth_stencil->format) + " is not a depth format.");
    // The fragment stage is optional; a pipeline without one is accepted if it has a depth state,
    // as checked at the end.
    if (d.fragment) {
        if (const char* why = invalid_or_destroyed(d.fragment->module)) {
            check.fail(std::string("The fragment module ") + why + ".");
        } else if (!has_entry(d.fragment->module, d.fragment->entry_point)) {
            check.fail("Entry point \"" + d.fragment->entry_point + "\" is not in module \"" +
                       d.fragment->module.label() + "\".");
        }
        if (d.fragment->targets.size() > limits.max_color_attachments)
            check.fail(num(d.fragment->targets.size()) + " colour targets exceed the limit of " +
                       num(limits.max_color_attachments) + ".");
        for (const auto& t : d.fragment->targets) {
            if (is_depth(t.format)) check.fail(std::string("Colour target format ") + format_name(t.format) + " is a depth format.");
            // Blending mixes fractional values, so it is refused on integer targets; the same
            // target without a blend state is accepted.
            if (t.blend && is_integer(t.format))
                check.fail(std::string("Colour target format ") + format_name(t.format) + " cannot blend.");
        }
    }
    if (!d.fragment && !d.depth_stencil) check.fail("A pipeline needs a fragment stage or a depth state.");
    if (core.raise_injected(d.label, check.source)) check.ok = false;
    // On a lost device native stays null, which makes the pipeline invalid below without a
    // separate test of lost.
    if (check.ok && !core.lost) s->native = core.backend->create_render_pipeline(*s);
    s->valid = check.ok && s->native != nullptr;
    return RenderPipeline(s);
}

// Makes no checks and reports nothing; mistakes made while encoding come out in finish().
CommandEncoder Device::create_command_encoder(std::string label) {
    auto s = std::make_shared<detail::EncoderState>();
    s->device = core();
    s->label = std::move(label);
    // Takes over the device's spare vector to reuse its allocation, which matters with many
    // commands per frame. clear() drops any old commands but keeps the capacity. An encoder made
    // before a vector is put back simply starts without that capacity.
    s->commands = std::move(core()->spare_commands);
    s->commands.clear();
    return CommandEncoder(std::move(s));
}

}  // namespace tovek::gpu
