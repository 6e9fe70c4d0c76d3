// Room for the smoke fields: their upload asks for GPU memory that the
// renderer frees from its caches, its farthest chunk or its scene targets.

#include "render/chunk_renderer.hpp"
#include "render/scene_targets.hpp"

namespace tovek::render {

SmokeTargetOutcome ChunkRenderer::prepare_smoke_target(const SmokeUploadReport& upload,
                                                       const std::function<std::uint64_t()>& drop_smoke) {
    SmokeTargetOutcome outcome;
    if (upload.needs_admission) {
        admission_events += 1;
        std::uint64_t released = drop_smoke ? drop_smoke() : 0;
        const bool pressure_before = memory_pressure;
        admit_dynamic_memory();
        released += shed_dynamic_resources();
        if (retiring_everywhere() == 0 && upload.bytes + released == 0 && pressure_before) {
            if (farthest_evictable_chunk(view)) {
                eviction_requested = true;
            } else if (!scene_targets_ || !scene_targets_->release_current()) {
                outcome.message = kSmokeMemoryText;
            }
        }
    }
    if (!upload.ready) {
        frame_suspended = true;
        drop_chunk_upload();
        (void)poll_device(true);
    }
    outcome.ready = upload.ready;
    return outcome;
}

}  // namespace tovek::render
