#pragma once
// Tactical smoke drawn as lit volumes: each frame the fields in view are
// selected, their metadata (4 texels a field: low corner and density scale,
// size and first word, colour and noise clock, screen rectangle) and their
// densities (four bytes a word) go into two integer atlases, and one
// scissored full-screen pass composites them over the scene. Densities are
// repacked only when the drawn set or a drawn field's age changes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "core/result.hpp"
#include "defs/weapon.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "render/allocation_check.hpp"
#include "render/field_texture.hpp"
#include "render/retirement_tally.hpp"
#include "render/smoke/smoke_fields.hpp"
#include "sim/duration.hpp"
#include "sim/smoke_field.hpp"

namespace tovek::render {

inline constexpr const char* kSmokePreparationText = "Smoke renderer preparation failed.";
inline constexpr const char* kSmokeMetadataText = "Smoke metadata exceeds graphics limits.";
inline constexpr const char* kSmokeTooLargeText = "Smoke field is too large.";
inline constexpr const char* kSmokeStagingMemoryText = "Not enough memory to prepare smoke.";
inline constexpr const char* kSmokeWeaponText = "smoke weapon definition missing";
inline constexpr const char* kSmokeAddressingText = "Smoke field exceeds graphics addressing.";

// The repack's limits, apart from it so that their edges can be checked
// without the memory they describe.
// At most 2^32 − 1 drawn fields, so that a field's index fits 32 bits.
core::Status<> check_smoke_field_count(std::uint64_t drawn);
// Adds a field's words (its bytes four to a word, rounded up) to `total`.
core::Status<> add_smoke_words(std::uint64_t& total, std::uint64_t density_bytes);
// Empties both staging lists and reserves the four metadata texels of each
// field and `words` density words.
core::Status<> reserve_smoke_staging(std::vector<std::array<std::uint32_t, 4>>& metadata,
                                     std::vector<std::uint32_t>& density, std::uint64_t fields, std::uint64_t words);

// The frame's camera as the smoke needs it.
struct SmokeFrameCamera {
    glm::mat4 view_projection{1.0f};  // camera frame (the eye's cell) to clip space
    world::Cell3 cell{};              // the camera's cell
    std::uint32_t width = 1;          // target size in pixels
    std::uint32_t height = 1;
};

struct SmokeReport {
    std::optional<sim::Duration> preparation;  // on the call that saw the creation checks resolve
    std::uint32_t drawn = 0;
    std::uint64_t field_words = 0;
    bool repacked = false;
    bool ready = true;           // both atlases hold this frame's data
    bool out_of_memory = false;  // an atlas or the creation ran out of memory
};

class SmokeRenderer {
public:
    SmokeRenderer(gpu::Device& device, gpu::TextureFormat colour_format, const gpu::BindGroupLayout& camera_layout,
                  const os::Clock& clock, ReportSink sink = write_report_to_stderr);

    // Selects, packs and stages this frame's fields; nothing is drawn until
    // it returns with fields drawn and the atlases ready.
    core::Result<SmokeReport> upload_fields(gpu::Device& device, gpu::Queue& queue, const SmokeFrameCamera& camera,
                                            std::span<const sim::SmokeField> fields,
                                            std::span<const defs::WeaponDef> weapons,
                                            const gpu::TextureView& world_depth, RetirementTally& tally);
    void rebuild_group(gpu::Device& device, const gpu::TextureView& world_depth);
    // The pass "tactical smoke" over the scene colour, when any field is drawn.
    void draw(gpu::CommandEncoder& encoder, const gpu::TextureView& colour, const gpu::BindGroup& camera_group) const;

    // Gives the atlases back (memory admission); returns their bytes.
    std::uint64_t release(RetirementTally& tally);
    // Nothing is drawn until the next upload.
    void clear_draw() noexcept { field_count_ = 0; }
    // Bytes of atlases being allocated.
    std::uint64_t pending_bytes() const { return metadata_atlas_.pending_bytes() + field_atlas_.pending_bytes(); }

    std::uint32_t field_count() const noexcept { return field_count_; }
    // The bytes of the two atlases in use.
    std::uint64_t density_bytes() const { return metadata_atlas_.live_bytes() + field_atlas_.live_bytes(); }
    const std::array<std::uint32_t, 4>& scissor() const noexcept { return scissor_; }
    std::span<const std::array<std::uint32_t, 4>> metadata() const noexcept { return metadata_; }
    // The density atlas the shader samples, for checks of its words.
    const FieldTexture& field_atlas() const noexcept { return field_atlas_; }
    const gpu::BindGroupLayout& layout() const noexcept { return layout_; }
    // Only while fields are drawn.
    const gpu::BindGroup& group() const;

private:
    struct Drawn {
        std::size_t field = 0;
        SmokeBounds bounds{};
    };
    core::Status<> repack(gpu::Device& device, std::span<const sim::SmokeField> fields,
                          std::span<const defs::WeaponDef> weapons);

    gpu::BindGroupLayout layout_;
    gpu::Buffer camera_;
    gpu::ShaderModule module_;
    gpu::PipelineLayout pipeline_layout_;
    gpu::RenderPipeline pipeline_;
    std::optional<gpu::BindGroup> group_;
    BoxedAllocation pending_;
    os::MonotonicTime created_{};
    const os::Clock* clock_;
    ReportSink sink_;

    FieldTexture metadata_atlas_;
    FieldTexture field_atlas_;
    std::vector<std::array<std::uint32_t, 4>> metadata_;
    // The drawn fields' densities, four to a word, each field from its base
    // word on; kept until the next repack, as the atlas may need them again.
    std::vector<std::uint32_t> words_;
    std::vector<Drawn> drawn_;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint64_t> previous_keys_;
    bool keys_valid_ = false;
    std::array<std::uint32_t, 4> scissor_{};
    std::uint32_t field_count_ = 0;
    std::uint64_t repacks_ = 0;
    SmokeCameraBlock camera_block_{};
    bool out_of_memory_ = false;
    bool group_dirty_ = true;
    bool fields_dirty_ = false;
};

}  // namespace tovek::render
