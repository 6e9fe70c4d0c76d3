/*
 * Draws the visible smoke fields in one composite pass, from a metadata atlas of four texels a
 * field and an atlas of packed densities. Each frame upload_fields selects the fields in view,
 * repacks the staged lists if the selection or an age changed, patches in the camera-relative
 * values and uploads; draw then covers the union of the fields' rectangles. field_count_ links the
 * two: it stays zero until everything is ready, and draw does nothing at zero. Dirty flags carry
 * unfinished work over to later frames.
 */
#include "render/smoke/smoke_renderer.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include <glm/matrix.hpp>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "render/shader_sources.hpp"

namespace tovek::render {

namespace {

core::Error failure(const char* text) { return core::other_error(text); }

// The metadata atlas holds unsigned integers, so floats travel as their bit patterns: 1.0f becomes
// 0x3F800000.
std::uint32_t bits(float f) noexcept { return std::bit_cast<std::uint32_t>(f); }

std::uint32_t saturated_pixel(float v) noexcept { return core::saturating_cast<std::uint32_t>(v); }

}  // namespace

// The count is later narrowed to 32 bits for field_count_ and the camera block, so a larger one
// has to fail first.
core::Status<> check_smoke_field_count(std::uint64_t drawn) {
    if (drawn > 0xFFFFFFFFu) return core::fail(failure(kSmokeMetadataText));
    return core::ok_unit;
}

core::Status<> add_smoke_words(std::uint64_t& total, std::uint64_t density_bytes) {
    // Rounds up through the remainder, since adding 3 first could overflow near the top of the
    // range: 5 bytes add 2 words. On failure `total` keeps its old value.
    const auto sum = core::checked_add<std::uint64_t>(total, density_bytes / 4 + (density_bytes % 4 != 0 ? 1 : 0));
    if (!sum) return core::fail(failure(kSmokeTooLargeText));
    total = *sum;
    return core::ok_unit;
}

// Reserves all that repack will append, so running out of memory comes back as an error here and
// not as an exception halfway through packing. Both lists are empty afterwards, whether it
// succeeds or fails.
core::Status<> reserve_smoke_staging(std::vector<std::array<std::uint32_t, 4>>& metadata,
                                     std::vector<std::uint32_t>& density, std::uint64_t fields, std::uint64_t words) {
    const auto out_of_memory = [] {
        return core::fail(core::Error(core::ErrorKind::OutOfMemory, kSmokeStagingMemoryText));
    };
    metadata.clear();
    density.clear();
    const auto texels = core::checked_mul<std::uint64_t>(fields, 4);
    if (!texels || *texels > metadata.max_size() || words > density.max_size()) return out_of_memory();
    try {
        metadata.reserve(static_cast<std::size_t>(*texels));
        density.reserve(static_cast<std::size_t>(words));
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (const std::length_error&) {
        return out_of_memory();
    }
    return core::ok_unit;
}

// The atlases take sink_ because the argument has already been moved from, so sink_ must be
// declared before them in the class.
SmokeRenderer::SmokeRenderer(gpu::Device& device, gpu::TextureFormat colour_format,
                             const gpu::BindGroupLayout& camera_layout, const os::Clock& clock, ReportSink sink)
    : created_(clock.now_monotonic()),
      clock_(&clock),
      sink_(std::move(sink)),
      metadata_atlas_("smoke metadata atlas", gpu::TextureFormat::Rgba32Uint, 16, sink_),
      field_atlas_("smoke field atlas", gpu::TextureFormat::R32Uint, 4, sink_) {
    using gpu::BindGroupLayoutEntry;
    using gpu::ShaderStage;
    using gpu::TextureSampleType;
    // The scopes enclose each GPU object made below; popping them yields the check that
    // upload_fields polls before it uses any of these objects.
    push_allocation_scopes(device);
    layout_ = device.create_bind_group_layout(
        {"smoke resources",
         {BindGroupLayoutEntry::uniform(0, ShaderStage::Fragment, sizeof(SmokeCameraBlock)),
          BindGroupLayoutEntry::sampled_texture(1, ShaderStage::Fragment, TextureSampleType::Uint),
          BindGroupLayoutEntry::sampled_texture(2, ShaderStage::Fragment, TextureSampleType::Uint),
          BindGroupLayoutEntry::sampled_texture(3, ShaderStage::Fragment, TextureSampleType::FloatUnfilterable)}});
    camera_ = device.create_buffer(
        {"smoke camera", sizeof(SmokeCameraBlock), gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    module_ = device.create_shader_module({"tactical smoke", kSmokeModuleSource});
    // The order fixes the group indices that draw must use: the camera at 0, the smoke resources
    // at 1.
    pipeline_layout_ = device.create_pipeline_layout({"smoke pipeline layout", {camera_layout, layout_}});
    gpu::RenderPipelineDescriptor d;
    d.label = "smoke composite";
    d.layout = pipeline_layout_;
    d.vertex = {module_, "smoke_vertex", {}};
    d.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Ccw, gpu::CullMode::None};
    d.fragment = gpu::FragmentState{
        module_, "smoke_fragment", {gpu::ColorTargetState{colour_format, gpu::BlendState::alpha_blending(), gpu::ColorWrite::All}}};
    pipeline_ = device.create_render_pipeline(d);
    pending_ = pop_allocation_scopes(device, "smoke renderer");
}

// Rebuilds both staged lists in the order of drawn_, so that field i owns metadata texels 4i to 4i
// + 3. The total is counted first to reserve once. The new keys are recorded only at the end,
// after every field has been packed.
core::Status<> SmokeRenderer::repack(gpu::Device& device, std::span<const sim::SmokeField> fields,
                                     std::span<const defs::WeaponDef> weapons) {
    (void)device;
    std::uint64_t total = 0;
    for (const Drawn& d : drawn_) TOVEK_TRY_STATUS(add_smoke_words(total, fields[d.field].density.size()));
    TOVEK_TRY_STATUS(reserve_smoke_staging(metadata_, words_, drawn_.size(), total));
    for (const Drawn& d : drawn_) {
        const sim::SmokeField& f = fields[d.field];
        if (f.weapon >= weapons.size() || !weapons[f.weapon].smoke) return core::fail(failure(kSmokeWeaponText));
        const defs::SmokeDef& def = *weapons[f.weapon].smoke;
        // Widened before multiplying, so the product is not cut to 32 bits.
        const std::uint64_t cells = std::uint64_t{f.dims[0]} * f.dims[1] * f.dims[2];
        // The shader indexes the densities by the dimensions: a list of
        // another length would read past the field or leave bytes unread.
        const std::uint64_t base = words_.size();
        if (cells > (std::uint64_t{1} << 32) || f.density.size() != cells || base > 0xFFFFFFFFu)
            return core::fail(failure(kSmokeAddressingText));
        const auto colour = linear_rgb_from_packed(std::uint32_t{def.color[0]} | std::uint32_t{def.color[1]} << 8 |
                                                   std::uint32_t{def.color[2]} << 16);
        // The zeros here and in the fourth texel are places for the camera-relative corner and the
        // screen rectangle, which upload_fields writes each frame. The base in the second texel
        // counts words, not bytes: after a first field of 27 cells, which fills 7 words, the next
        // base is 7.
        metadata_.push_back({0, 0, 0, bits(smoke_density_scale(def, f.age_ticks))});
        metadata_.push_back({f.dims[0], f.dims[1], f.dims[2], static_cast<std::uint32_t>(base)});
        metadata_.push_back({bits(colour[0]), bits(colour[1]), bits(colour[2]), bits(smoke_noise_time(f.id, f.age_ticks))});
        metadata_.push_back({0, 0, 0, 0});
        append_density_words(f.density, words_);
    }
    // Stays set until the words are staged, even if the atlases need several more frames to become
    // ready.
    fields_dirty_ = true;
    repacks_ += 1;
    previous_keys_ = keys_;
    keys_valid_ = true;
    return core::ok_unit;
}

core::Result<SmokeReport> SmokeRenderer::upload_fields(gpu::Device& device, gpu::Queue& queue,
                                                       const SmokeFrameCamera& camera,
                                                       std::span<const sim::SmokeField> fields,
                                                       std::span<const defs::WeaponDef> weapons,
                                                       const gpu::TextureView& world_depth, RetirementTally& tally) {
    SmokeReport report;
    // Cleared first so that each early return below leaves draw with nothing to do.
    field_count_ = 0;
    if (pending_) {
        const AllocationOutcome outcome = poll_boxed_check(pending_, sink_);
        if (outcome == AllocationOutcome::Pending) return report;
        // Clamped at zero because a negative count would turn into a huge unsigned one.
        report.preparation = sim::Duration::from_nanos(static_cast<std::uint64_t>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(clock_->now_monotonic() - created_).count())));
        if (outcome == AllocationOutcome::OutOfMemory) {
            out_of_memory_ = true;
            report.out_of_memory = true;
            return report;
        }
        if (outcome == AllocationOutcome::Failed) return core::fail(failure(kSmokePreparationText));
    }
    if (fields.empty()) return report;

    // Selection: the fields whose box reaches into the view.
    drawn_.clear();
    keys_.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const sim::SmokeField& f = fields[i];
        // The subtraction is done in integers before the conversion to float: a corner at
        // 4000000003 with the camera at 4000000000 gives 3, while as floats both would read
        // 4000000000.
        std::array<float, 3> low{};
        for (int a = 0; a < 3; ++a)
            low[a] = static_cast<float>(core::i128_to_double(core::i128{f.corner[a]} - core::i128{camera.cell[a]}));
        const auto bounds = smoke_screen_bounds(camera.view_projection, low, f.dims, camera.width, camera.height);
        if (!bounds) continue;
        drawn_.push_back({i, *bounds});
        // The id fills the low 32 bits and the age the high ones: id 7 at age 1 gives 4294967303.
        // Comparing the lists in order notices a field that enters, leaves, moves in the order or
        // ages; densities that change under the same id and age are not noticed.
        keys_.push_back(std::uint64_t{f.id} | std::uint64_t{f.age_ticks} << 32);
    }
    TOVEK_TRY_STATUS(check_smoke_field_count(drawn_.size()));
    if (!keys_valid_ || keys_ != previous_keys_) TOVEK_TRY_STATUS(repack(device, fields, weapons));

    // Every frame: positions and rectangles follow the camera.
    std::array<float, 4> scissor{static_cast<float>(camera.width), static_cast<float>(camera.height), 0.0f, 0.0f};
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        const sim::SmokeField& f = fields[drawn_[i].field];
        // Camera movement leaves the keys alone, so these values are patched into the staged list
        // without a repack. Only x, y and z are written; the fourth word keeps the density scale.
        auto& low = metadata_[4 * i];
        for (int a = 0; a < 3; ++a)
            low[a] = bits(static_cast<float>(core::i128_to_double(core::i128{f.corner[a]} - core::i128{camera.cell[a]})));
        const SmokeBounds& b = drawn_[i].bounds;
        metadata_[4 * i + 3] = {bits(b[0]), bits(b[1]), bits(b[2]), bits(b[3])};
        // The start value is inside out, so the first rectangle replaces it. Rectangles 10, 20,
        // 50, 60 and 40, 5, 90, 30 join to 10, 5, 90, 60.
        scissor = {std::min(scissor[0], b[0]), std::min(scissor[1], b[1]), std::max(scissor[2], b[2]),
                   std::max(scissor[3], b[3])};
    }
    if (drawn_.empty()) scissor = {0.0f, 0.0f, 0.0f, 0.0f};
    scissor_ = {saturated_pixel(scissor[0]), saturated_pixel(scissor[1]), saturated_pixel(scissor[2]),
                saturated_pixel(scissor[3])};

    // The atlases at the sizes the staged lists need.
    const std::uint32_t largest = device.limits().max_texture_dimension_2d;
    // At least one texel is asked for, so the atlases have a valid size even with no field in
    // view.
    TOVEK_TRY(const Size2 meta_size, metadata_atlas_.fits_limits(std::max<std::uint64_t>(metadata_.size(), 1), largest));
    TOVEK_TRY(const Size2 word_size, field_atlas_.fits_limits(std::max<std::uint64_t>(words_.size(), 1), largest));
    TOVEK_TRY(const FieldPrepareOutcome meta_ready, metadata_atlas_.prepare(device, meta_size, tally, *clock_));
    const bool meta_changed = metadata_atlas_.changed();
    TOVEK_TRY(const FieldPrepareOutcome words_ready, field_atlas_.prepare(device, word_size, tally, *clock_));
    const bool words_changed = field_atlas_.changed();
    report.out_of_memory = meta_ready.out_of_memory || words_ready.out_of_memory;
    // The group holds views of both atlases and a new texture lacks the old contents, so a change
    // in either calls for a new group and a full upload of the words.
    if (meta_changed || words_changed) {
        group_dirty_ = true;
        fields_dirty_ = true;
    }
    report.repacked = repacks_ > 0 && fields_dirty_;
    report.field_words = words_.size();
    // field_count_ is still zero here, so this frame draws no smoke; the dirty flags remain for
    // the next one.
    if (!meta_ready.ready || !words_ready.ready) {
        report.ready = false;
        return report;
    }

    field_count_ = static_cast<std::uint32_t>(drawn_.size());
    report.drawn = field_count_;
    // A different world_depth does not set group_dirty_ by itself: until rebuild_group runs with
    // the new view, the group keeps the old one.
    if (group_dirty_) rebuild_group(device, world_depth);
    if (fields_dirty_) {
        // Staging pads the list to whole rows; the padding is not kept.
        const std::size_t words = words_.size();
        auto staged = field_atlas_.stage_texels4(queue, words_);
        words_.resize(words);
        if (!staged) return core::fail(staged.error());
        fields_dirty_ = false;
    }
    const std::size_t texels = metadata_.size();
    auto staged = metadata_atlas_.stage_texels16(queue, metadata_);
    // Cut back before the error check, so the list holds four texels a field again even when
    // staging failed.
    metadata_.resize(texels);
    if (!staged) return core::fail(staged.error());

    // Taken from the same matrix as the bounds, so the shader's way back from screen to space
    // agrees with the scissor.
    const glm::mat4 inverse = glm::inverse(camera.view_projection);
    std::memcpy(camera_block_.inverse.data(), &inverse[0][0], sizeof(float) * 16);
    camera_block_.screen = {camera.width, camera.height, field_count_, 0};
    queue.write_buffer(camera_, 0,
                       std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&camera_block_),
                                                     sizeof camera_block_));
    return report;
}

void SmokeRenderer::rebuild_group(gpu::Device& device, const gpu::TextureView& world_depth) {
    // Set before the early return, so a group that cannot be built yet is tried again by a later
    // upload.
    group_dirty_ = true;
    if (field_count_ == 0 || !metadata_atlas_.has_admitted() || !field_atlas_.has_admitted()) return;
    using gpu::BindGroupEntry;
    group_ = device.create_bind_group({"smoke group",
                                       layout_,
                                       {BindGroupEntry::of(0, camera_), BindGroupEntry::of(1, metadata_atlas_.view()),
                                        BindGroupEntry::of(2, field_atlas_.view()), BindGroupEntry::of(3, world_depth)}});
    group_dirty_ = false;
}

void SmokeRenderer::draw(gpu::CommandEncoder& encoder, const gpu::TextureView& colour,
                         const gpu::BindGroup& camera_group) const {
    if (field_count_ == 0) return;
    TOVEK_ASSERT(group_.has_value(), "admitted smoke group");
    gpu::RenderPassDescriptor d;
    d.label = "tactical smoke";
    d.color_attachments.push_back({colour, gpu::LoadOp::Load, {}, gpu::StoreOp::Store});
    gpu::RenderPass pass = encoder.begin_render_pass(d);
    // The subtracted start is capped at the end, so an inverted range gives size 0 and does not
    // wrap: 10 to 90 gives 80, 90 to 10 gives 0.
    pass.set_scissor_rect(scissor_[0], scissor_[1], scissor_[2] - std::min(scissor_[0], scissor_[2]),
                          scissor_[3] - std::min(scissor_[1], scissor_[3]));
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, camera_group);
    pass.set_bind_group(1, *group_);
    // One triangle serves all fields; the shader gets their number from the camera block.
    pass.draw({0, 3}, {0, 1});
    pass.end();
}

const gpu::BindGroup& SmokeRenderer::group() const {
    TOVEK_ASSERT(group_.has_value(), "admitted smoke group");
    return *group_;
}

// Returns the bytes given up by both atlases. Clearing keys_valid_ makes the next upload with
// fields repack and send everything again, and the zero count keeps draw away from the group that
// was just dropped.
std::uint64_t SmokeRenderer::release(RetirementTally& tally) {
    const std::uint64_t bytes = metadata_atlas_.release(tally) + field_atlas_.release(tally);
    group_.reset();
    group_dirty_ = true;
    keys_valid_ = false;
    field_count_ = 0;
    return bytes;
}

}  // namespace tovek::render
