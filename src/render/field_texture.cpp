/*
 * Keeps one admitted texture in use while a candidate of another size is checked over several
 * calls. The owner gets a size from fits_limits, repeats prepare until it reports ready, then
 * stages texels into the admitted texture. A successful candidate replaces the admitted one, and
 * running out of memory gives up both. The changed flag tells the owner when views it holds have
 * gone stale.
 */
#include "render/field_texture.hpp"

#include <cmath>
#include <limits>
#include <new>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::render {

namespace {

std::uint64_t bytes_of(Size2 size, std::uint32_t texel_bytes) noexcept {
    return core::saturating_mul<std::uint64_t>(size.texels(), texel_bytes);
}

}  // namespace

FieldTexture::FieldTexture(std::string label, gpu::TextureFormat format, std::uint32_t texel_bytes, ReportSink sink)
    : label_(std::move(label)), format_(format), texel_bytes_(texel_bytes), sink_(std::move(sink)) {}

// An existing size that is large enough is returned as it is, so a shrinking request does not
// cause a new texture. Otherwise 10 texels give a width of 4, the root rounded up, and a height of
// (10 + 3) / 4 = 3. Zero texels count as one and give 1 by 1.
core::Result<Size2> FieldTexture::fits_limits(std::uint64_t texels, std::uint32_t max_dimension) const {
    if (admitted_ && admitted_->size.texels() >= texels) return admitted_->size;
    if (candidate_ && candidate_->size.texels() >= texels) return candidate_->size;
    const std::uint64_t n = std::max<std::uint64_t>(texels, 1);
    if (n > std::uint64_t(max_dimension) * max_dimension) return core::fail(core::invalid_input(kFieldLimitsText));
    std::uint32_t width = core::saturating_cast<std::uint32_t>(std::ceil(std::sqrt(double(n))));
    width = std::max<std::uint32_t>(1, std::min(width, max_dimension));
    const std::uint64_t height = (n + width - 1) / width;
    if (height > std::numeric_limits<std::uint32_t>::max()) return core::fail(core::invalid_input(kFieldLimitsText));
    return Size2{width, static_cast<std::uint32_t>(height)};
}

core::Result<FieldPrepareOutcome> FieldTexture::prepare(gpu::Device& device, Size2 size, RetirementTally& tally,
                                                        const os::Clock& clock) {
    // The flag describes one call, so the owner must read it before calling prepare again.
    changed_ = false;
    if (admitted_ && admitted_->size == size) {
        candidate_.reset();
        return FieldPrepareOutcome{{}, 0, true, false, false};
    }
    // Asking for another size drops the pending candidate and starts over. The size must therefore
    // hold steady between calls for a candidate to resolve.
    if (!candidate_ || candidate_->size != size) {
        candidate_.reset();
        Candidate c;
        c.started = clock.now_monotonic();
        c.size = size;
        gpu::TextureDescriptor d;
        d.label = label_;
        d.size = {size.width, size.height, 1};
        d.format = format_;
        d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
        // The scopes have to enclose the creation, so that its allocation errors are tied to this
        // candidate.
        push_allocation_scopes(device);
        c.texture = OwnedTexture::create(device, d);
        c.allocation = pop_allocation_scopes(device, label_);
        candidate_ = std::move(c);
    }

    const AllocationOutcome outcome = poll_boxed_check(candidate_->allocation, sink_);
    // The candidate stays for the next call, and an admitted texture of the old size remains
    // usable meanwhile.
    if (outcome == AllocationOutcome::Pending) return FieldPrepareOutcome{};

    TOVEK_ASSERT(candidate_.has_value(), "field candidate");
    // Moved out before the outcome is handled, so each resolved case leaves no candidate behind
    // and a later prepare can start a new one.
    Candidate c = std::move(*candidate_);
    candidate_.reset();
    FieldPrepareOutcome result;
    const auto elapsed = clock.now_monotonic() - c.started;
    result.elapsed = sim::Duration::from_nanos(static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count())));

    switch (outcome) {
        case AllocationOutcome::Success:
            // The old texture's bytes retire here, when its replacement is ready, and not when the
            // candidate was started.
            if (admitted_) tally.retire(bytes_of(admitted_->size, texel_bytes_));
            admitted_ = Admitted{c.size, take_owned_texture_view(c.texture)};
            failed_request_bytes_.reset();
            changed_ = true;
            result.ready = true;
            return result;
        // An error other than lack of memory leaves the admitted texture in place and changed
        // unset.
        case AllocationOutcome::Failed:
            c.texture.release();
            return core::fail(core::other_error(kFieldFailedText));
        case AllocationOutcome::OutOfMemory:
        case AllocationOutcome::Pending:
            break;
    }
    const std::uint64_t requested = bytes_of(c.size, texel_bytes_);
    // Compares with the previous failure before overwriting it: 4096 bytes failing after 8192 sets
    // the flag, while a first failure does not. A success forgets the figure.
    result.smaller_than_last_failure = failed_request_bytes_ && requested < *failed_request_bytes_;
    failed_request_bytes_ = requested;
    // The admitted texture is given up as well, so staging fails and view asserts until a later
    // prepare succeeds.
    if (admitted_) {
        result.released_bytes = bytes_of(admitted_->size, texel_bytes_);
        tally.retire(result.released_bytes);
        admitted_.reset();
        changed_ = true;
    }
    c.texture.release();
    result.out_of_memory = true;
    return result;
}

template <class T>
core::Status<> FieldTexture::stage(gpu::Queue& queue, std::vector<T>& texels) {
    if (!admitted_) return core::fail(core::other_error(kFieldNotReadyText));
    const Size2 size = admitted_->size;
    // The element size must equal the texel size, because the row length below is computed from
    // texel_bytes_ and the data length from T.
    if (texel_bytes_ != sizeof(T) || texels.size() > size.texels()) {
        return core::fail(core::invalid_input(kFieldInvalidUploadText));
    }
    // Five texels at width 4 take (5 + 3) / 4 = 2 rows, so the array grows to 8 with three zero
    // texels. An empty array still writes one row of zeros.
    const std::uint64_t count = std::max<std::uint64_t>(texels.size(), 1);
    const std::uint64_t rows = (count + size.width - 1) / size.width;
    const auto padded = core::checked_mul<std::uint64_t>(rows, size.width);
    // Checking against max_size first leaves running out of memory as the failure the resize has
    // to handle.
    if (!padded || *padded > texels.max_size()) return core::fail(core::invalid_input(kFieldTooLargeText));
    try {
        texels.resize(static_cast<std::size_t>(*padded), T{});
    } catch (const std::bad_alloc&) {
        return core::fail(core::Error(core::ErrorKind::OutOfMemory, kFieldUploadMemoryText));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(texels.data());
    gpu::TexelCopyBufferLayout layout;
    layout.offset = 0;
    layout.bytes_per_row = size.width * texel_bytes_;
    layout.rows_per_image = static_cast<std::uint32_t>(rows);
    queue.write_texture({admitted_->texture.texture, 0, {0, 0, 0}}, {bytes, texels.size() * sizeof(T)}, layout,
                        {size.width, static_cast<std::uint32_t>(rows), 1});
    return core::ok_unit;
}

// Each of these three fixes the element type; one that does not fit the texture's texel size fails
// at run time in stage.
core::Status<> FieldTexture::stage_texels16(gpu::Queue& queue, std::vector<std::array<std::uint32_t, 4>>& texels) {
    return stage(queue, texels);
}
core::Status<> FieldTexture::stage_texels4(gpu::Queue& queue, std::vector<std::uint32_t>& texels) {
    return stage(queue, texels);
}
core::Status<> FieldTexture::stage_texels1(gpu::Queue& queue, std::vector<std::uint8_t>& texels) {
    return stage(queue, texels);
}

const gpu::Texture& FieldTexture::texture() const {
    TOVEK_ASSERT(admitted_.has_value(), "admitted field texture");
    return admitted_->texture.texture;
}

const gpu::TextureView& FieldTexture::view() const {
    TOVEK_ASSERT(admitted_.has_value(), "admitted field texture");
    return admitted_->texture.view;
}

std::uint64_t FieldTexture::release(RetirementTally& tally) {
    std::uint64_t bytes = 0;
    if (admitted_) {
        const std::uint64_t admitted = bytes_of(admitted_->size, texel_bytes_);
        tally.retire(admitted);
        bytes += admitted;
        admitted_.reset();
        changed_ = true;
    }
    // A dropped candidate counts towards the returned bytes but is not retired in the tally, and
    // does not set changed.
    if (candidate_) {
        bytes += bytes_of(candidate_->size, texel_bytes_);
        candidate_.reset();
    }
    return bytes;
}

std::optional<Size2> FieldTexture::admitted_size() const {
    if (!admitted_) return std::nullopt;
    return admitted_->size;
}

// While a replacement is pending both textures exist, so the memory held is the sum of live and
// pending bytes.
std::uint64_t FieldTexture::live_bytes() const { return admitted_ ? bytes_of(admitted_->size, texel_bytes_) : 0; }
std::uint64_t FieldTexture::pending_bytes() const {
    return candidate_ ? bytes_of(candidate_->size, texel_bytes_) : 0;
}

}  // namespace tovek::render
