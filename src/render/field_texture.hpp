#pragma once
// A 2-D texture that carries a flat array of fixed-size texels (packed data,
// not an image) row by row in a near-square rectangle within the device's
// limits. It is replaced only when its size must change, created as a checked
// candidate that is polled once per frame, and filled by writing whole rows.
// Running out of memory is an outcome, so the owner can ask for less.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "render/allocation_check.hpp"
#include "render/owned_texture.hpp"
#include "render/retirement_tally.hpp"
#include "render/size2.hpp"
#include "sim/duration.hpp"

namespace tovek::render {

inline constexpr const char* kFieldLimitsText = "Field exceeds graphics texture limits.";
inline constexpr const char* kFieldFailedText = "Graphics field preparation failed.";
inline constexpr const char* kFieldNotReadyText = "Field texture is not ready.";
inline constexpr const char* kFieldInvalidUploadText = "Invalid graphics field upload.";
inline constexpr const char* kFieldTooLargeText = "Graphics field is too large.";
inline constexpr const char* kFieldUploadMemoryText = "Not enough memory for graphics field upload.";

struct FieldPrepareOutcome {
    sim::Duration elapsed;  // from the candidate's start to its resolution; zero when nothing resolved
    std::uint64_t released_bytes = 0;  // the admitted texture given up after running out of memory
    bool ready = false;                // a texture of the requested size is admitted now
    bool out_of_memory = false;
    bool smaller_than_last_failure = false;
};

class FieldTexture {
public:
    // texel_bytes must match the format: 1, 4 or 16.
    FieldTexture(std::string label, gpu::TextureFormat format, std::uint32_t texel_bytes,
                 ReportSink sink = write_report_to_stderr);

    // The size for `texels`: the admitted or pending size while it is large
    // enough, else a near-square rectangle with width ≥ height.
    core::Result<Size2> fits_limits(std::uint64_t texels, std::uint32_t max_dimension) const;
    // Once per frame while the owner waits; never blocks. A candidate's
    // time to resolve is measured on `clock`.
    core::Result<FieldPrepareOutcome> prepare(gpu::Device& device, Size2 size, RetirementTally& tally,
                                              const os::Clock& clock);

    // Gives up both the admitted texture (its bytes retire into the tally,
    // and the change is noted) and the candidate; returns the retired bytes
    // plus the dropped candidate's.
    std::uint64_t release(RetirementTally& tally);

    // Pad the array in place to whole rows and write them with one texture
    // write; rows beyond keep their contents.
    core::Status<> stage_texels16(gpu::Queue& queue, std::vector<std::array<std::uint32_t, 4>>& texels);
    core::Status<> stage_texels4(gpu::Queue& queue, std::vector<std::uint32_t>& texels);
    core::Status<> stage_texels1(gpu::Queue& queue, std::vector<std::uint8_t>& texels);

    // Only after a prepare that reported ready.
    const gpu::TextureView& view() const;
    const gpu::Texture& texture() const;
    bool has_admitted() const noexcept { return admitted_.has_value(); }
    std::optional<Size2> admitted_size() const;
    bool has_candidate() const noexcept { return candidate_.has_value(); }
    // The last prepare replaced or dropped the admitted texture: bind groups
    // holding its view need rebuilding.
    bool changed() const noexcept { return changed_; }
    std::uint64_t live_bytes() const;
    std::uint64_t pending_bytes() const;
    const std::string& label() const noexcept { return label_; }

private:
    struct Admitted {
        Size2 size;
        ViewedTexture texture;
    };
    struct Candidate {
        BoxedAllocation allocation;
        os::MonotonicTime started{};
        Size2 size;
        OwnedTexture texture;  // destroyed at once when the candidate is dropped
    };

    template <class T>
    core::Status<> stage(gpu::Queue& queue, std::vector<T>& texels);

    std::string label_;
    gpu::TextureFormat format_;
    std::uint32_t texel_bytes_;
    std::optional<Admitted> admitted_;
    std::optional<Candidate> candidate_;
    std::optional<std::uint64_t> failed_request_bytes_;
    bool changed_ = false;
    ReportSink sink_;
};

}  // namespace tovek::render
