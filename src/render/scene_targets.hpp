#pragma once
// The window-sized targets the world passes draw into: depth, the depth of
// the nearest water surface and, when the scene is drawn below window
// resolution, the scaled scene that the upscale stretches onto the surface.
//
// A new set is allocated as a candidate beside the live one, polled once per
// frame without blocking, and swapped in only once it is known to exist.
// After running out of memory a byte allowance limits the set: the scene
// resolution drops until the set fits, and a probe later tries larger again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "render/allocation_check.hpp"
#include "render/owned_texture.hpp"
#include "render/retirement_tally.hpp"
#include "render/size2.hpp"
#include "sim/work_budget.hpp"

namespace tovek::render {

inline constexpr const char* kSceneMemoryText = "Not enough graphics memory for the visible scene.";
inline constexpr const char* kTargetFailedText = "Graphics target preparation failed.";

// Bytes of a target set: two 4-byte depth textures per texel, plus the
// scaled scene's texel when there is one. Saturates.
std::uint64_t target_set_bytes(Size2 size, bool scaled, std::uint32_t surface_texel_bytes) noexcept;

struct TargetChoice {
    Size2 size;
    bool scaled = false;
    friend bool operator==(const TargetChoice&, const TargetChoice&) = default;
};
// The largest scene not above the requested one whose set fits in `limit`
// bytes (no limit: the requested scene). A reduced scene is always scaled.
core::Result<TargetChoice> choose_target_size(Size2 requested_window, Size2 requested_scene,
                                              std::optional<std::uint64_t> limit,
                                              std::uint32_t surface_texel_bytes);

struct TargetReport {
    std::uint64_t retired = 0;
    bool ready = false;
    bool replaced = false;
    bool out_of_memory = false;
    friend bool operator==(const TargetReport&, const TargetReport&) = default;
};

class SceneTargets {
public:
    SceneTargets(gpu::TextureFormat surface_format, Size2 window, Size2 scene,
                 ReportSink sink = write_report_to_stderr);

    // Once per frame before any pass; a candidate's time to resolve is
    // measured on `clock`.
    core::Result<TargetReport> prepare(gpu::Device& device, const os::Clock& clock);
    // After an out-of-memory report: lowers the allowance below the failed
    // candidate.
    core::Status<> shrink_after_failure();
    // Gives up the current set, lowering the allowance; false when it cannot
    // go lower.
    bool release_current();
    // A new window or scene size abandons the candidate.
    void resize(Size2 window, Size2 scene);

    // Views of the current set; default handles without one.
    const gpu::TextureView& depth_view() const;
    const gpu::TextureView& nearest_water_depth_view() const;
    const gpu::TextureView& scaled_scene_view() const;

    bool has_current() const noexcept { return current_.has_value(); }
    Size2 current_size() const;
    bool current_scaled() const;
    bool has_candidate() const noexcept { return candidate_.has_value(); }
    std::optional<std::uint64_t> allowance() const noexcept { return allowance_; }
    std::uint64_t failures() const noexcept { return failures_; }
    std::uint64_t live_bytes() const;
    std::uint64_t pending_bytes() const;
    RetirementTally& retiring() noexcept { return retiring_; }
    const RetirementTally& retiring() const noexcept { return retiring_; }
    // Charged with meshing time while an allowance is set; ready means a
    // growth probe is due.
    sim::WorkBudget& probe_budget() noexcept { return probe_; }
    std::uint32_t surface_texel_bytes() const noexcept { return surface_texel_bytes_; }

private:
    using Target = ViewedTexture;
    struct TargetSet {
        Size2 window;
        Size2 scene;
        std::optional<Target> scaled_scene;
        Target depth;
        Target nearest_water_depth;
        Size2 size;
        bool scaled = false;
    };
    struct TargetCandidate {
        BoxedAllocation allocation;
        os::MonotonicTime started{};
        // Destroyed at once when the candidate is abandoned.
        OwnedTexture scaled_scene;
        OwnedTexture depth;
        OwnedTexture nearest_water_depth;
        Size2 size;
        bool scaled = false;
        bool growth = false;
    };

    bool usable_current() const;
    std::uint64_t bytes_of(Size2 size, bool scaled) const noexcept;
    void lower_allowance(std::uint64_t limit);
    core::Result<TargetReport> poll_candidate(const os::Clock& clock);

    std::optional<std::uint64_t> allowance_;
    sim::WorkBudget probe_;  // enabled exactly while an allowance is set
    std::uint64_t failures_ = 0;
    std::optional<TargetSet> current_;
    std::optional<TargetCandidate> candidate_;
    RetirementTally retiring_;
    Size2 requested_window_;
    Size2 requested_scene_;
    gpu::TextureFormat surface_format_;
    std::optional<TargetChoice> failed_candidate_;
    std::uint32_t surface_texel_bytes_;
    ReportSink sink_;
};

}  // namespace tovek::render
