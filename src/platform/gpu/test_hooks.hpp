#pragma once
// Knobs that tests turn to reach the rare branches no software rasteriser
// produces on demand: acquisition outcomes, device loss, a refused device,
// errors tied to an object's label, other limits and surface formats, and
// (fake backend) scope results that stay pending and work that stays
// unfinished. An instance owns one set; its adapters, devices and surfaces
// share it.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/limits.hpp"
#include "platform/gpu/types.hpp"

namespace tovek::gpu {

enum class AcquireStatus : std::uint8_t { Acquired, Timeout, Occluded, Outdated, Lost, Validation };
const char* acquire_status_name(AcquireStatus status) noexcept;

struct InjectedAcquire {
    AcquireStatus status = AcquireStatus::Acquired;
    bool suboptimal = false;  // with Acquired
};

struct TestHooks {
    // Limits the adapter reports instead of the backend's own.
    std::optional<Limits> adapter_limits;
    // Per-stage limits the adapter reports instead of the driver's own.
    std::optional<StageLimits> stage_limits;
    // Formats the surface capabilities list instead of the backend's own.
    std::optional<std::vector<TextureFormat>> surface_formats;
    // When set, request_device fails with this text.
    std::optional<std::string> request_device_failure;
    // Errors that the creation of an object with the label (or a queue write
    // to it, or a surface configuration of that label) raises, in order; the
    // object is then invalid. Removed once raised.
    std::map<std::string, std::vector<ErrorFilter>, std::less<>> errors_by_label;
    // The device is reported lost (reason Unknown) when an object with this
    // label is created, before the creation. Cleared once raised.
    std::optional<std::string> lose_device_at_label;
    // Outcomes the next surface acquisitions give, before the real ones.
    std::deque<InjectedAcquire> acquire_outcomes;
    // Fake backend: how many polls of a popped scope's result answer pending
    // before its result.
    std::uint32_t scope_pending_polls = 0;
    // Fake backend: submitted work stays unfinished until released.
    bool hold_submitted_work = false;
    // Fake backend: buffers keep their bytes and the device lists what the
    // queue and surfaces saw. Benchmarks clear it, so that they time their
    // caller rather than copies kept for tests; writes are still validated.
    bool record_fake_contents = true;
    // Fake backend: the context reports a reset, as a driver does after a
    // hung or removed GPU.
    bool reset_context = false;
};

}  // namespace tovek::gpu
