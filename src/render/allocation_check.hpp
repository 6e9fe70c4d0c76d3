#pragma once
// Every step that creates or fills GPU memory runs inside three error scopes;
// a GpuAllocation collects what they captured, reports each error on one line
// and classifies the step, so a failed allocation becomes a decision for its
// owner instead of a silent fault or an abort.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gpu/device.hpp"
#include "platform/gpu/surface.hpp"

namespace tovek::render {

// The numbers are those the renderer's statistics print.
enum class AllocationOutcome : std::uint8_t { OutOfMemory = 0, Failed = 1, Success = 2, Pending = 3 };

// Receives each report line, without its line break. The default writes the
// line to standard error, whatever the diagnostics setting.
using ReportSink = std::function<void(std::string_view line)>;
void write_report_to_stderr(std::string_view line);

class GpuAllocation {
public:
    GpuAllocation(gpu::ScopeResult validation, gpu::ScopeResult internal, gpu::ScopeResult out_of_memory,
                  std::string label);

    const std::string& label() const noexcept { return label_; }
    bool finished() const noexcept { return state_ == State::Finished; }

    // Advances through the three results in order without blocking; once all
    // are in, reports and classifies. Polling after it finished is a
    // programming error.
    AllocationOutcome poll(const ReportSink& sink);

private:
    enum class State : std::uint8_t { AwaitValidation, AwaitInternal, AwaitOutOfMemory, Finished };

    gpu::ScopeResult validation_;
    gpu::ScopeResult internal_;
    gpu::ScopeResult out_of_memory_;
    std::optional<gpu::Error> validation_error_;
    std::optional<gpu::Error> internal_error_;
    std::string label_;
    State state_ = State::AwaitValidation;
};

using BoxedAllocation = std::unique_ptr<GpuAllocation>;

// Pushes the out-of-memory, internal and validation scopes, in that order.
void push_allocation_scopes(gpu::Device& device);
// Pops the three scopes pushed by push_allocation_scopes and boxes their
// pending results under the label.
BoxedAllocation pop_allocation_scopes(gpu::Device& device, std::string label);

AllocationOutcome poll_allocation_check(GpuAllocation& allocation, const ReportSink& sink = write_report_to_stderr);
// Polls the allocation held in the slot and empties the slot once it has
// finished. An empty slot is a programming error.
AllocationOutcome poll_boxed_check(BoxedAllocation& slot, const ReportSink& sink = write_report_to_stderr);

// Configures the presentation surface inside the three scopes.
BoxedAllocation configure_surface_checked(gpu::Surface& surface, gpu::Device& device,
                                          const gpu::SurfaceConfiguration& configuration);

}  // namespace tovek::render
