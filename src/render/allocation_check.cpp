/*
 * Brackets GPU work with three error scopes and later turns their results into one outcome. The
 * caller pushes the scopes, issues its device calls, pops the scopes on the same device, and then
 * polls the returned allocation until the outcome is no longer Pending. Errors are held back until
 * all three results are in, then reported together.
 */
#include "render/allocation_check.hpp"

#include <cstdio>

#include "core/assert.hpp"

namespace tovek::render {

void write_report_to_stderr(std::string_view line) {
    // A string_view need not end in a zero byte, so the length is passed as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

GpuAllocation::GpuAllocation(gpu::ScopeResult validation, gpu::ScopeResult internal, gpu::ScopeResult out_of_memory,
                             std::string label)
    : validation_(std::move(validation)),
      internal_(std::move(internal)),
      out_of_memory_(std::move(out_of_memory)),
      label_(std::move(label)) {}

namespace {

void report(const ReportSink& sink, std::string_view kind, const std::string& label, const gpu::Error& error) {
    std::string line(kind);
    line += " allocation ";
    line += label;
    line += ": ";
    line += error.display_text();
    sink(line);
}

}  // namespace

AllocationOutcome GpuAllocation::poll(const ReportSink& sink) {
    TOVEK_ASSERT(state_ != State::Finished, "allocation check polled after it finished");
    // The stages fall through, so one call can pass all three when their results are ready. The
    // state survives a Pending return, and a stage already passed is not polled again.
    if (state_ == State::AwaitValidation) {
        if (!validation_.poll()) return AllocationOutcome::Pending;
        validation_error_ = validation_.error();
        state_ = State::AwaitInternal;
    }
    if (state_ == State::AwaitInternal) {
        if (!internal_.poll()) return AllocationOutcome::Pending;
        internal_error_ = internal_.error();
        state_ = State::AwaitOutOfMemory;
    }
    if (!out_of_memory_.poll()) return AllocationOutcome::Pending;
    const std::optional<gpu::Error>& oom = out_of_memory_.error();
    state_ = State::Finished;

    if (validation_error_) report(sink, "validation", label_, *validation_error_);
    if (internal_error_) report(sink, "internal", label_, *internal_error_);
    if (oom) report(sink, "out-of-memory", label_, *oom);
    // Validation and internal errors outrank out-of-memory: if both kinds occurred, both are
    // printed but the outcome is Failed.
    if (validation_error_ || internal_error_) return AllocationOutcome::Failed;
    if (oom) return AllocationOutcome::OutOfMemory;
    return AllocationOutcome::Success;
}

void push_allocation_scopes(gpu::Device& device) {
    device.push_error_scope(gpu::ErrorFilter::OutOfMemory);
    device.push_error_scope(gpu::ErrorFilter::Internal);
    device.push_error_scope(gpu::ErrorFilter::Validation);
}

BoxedAllocation pop_allocation_scopes(gpu::Device& device, std::string label) {
    // Scopes form a stack, so they come off in the reverse of the push order. Changing one order
    // without the other would put errors under the wrong kind.
    gpu::ScopeResult validation = device.pop_error_scope();
    gpu::ScopeResult internal = device.pop_error_scope();
    gpu::ScopeResult out_of_memory = device.pop_error_scope();
    return std::make_unique<GpuAllocation>(std::move(validation), std::move(internal), std::move(out_of_memory),
                                           std::move(label));
}

AllocationOutcome poll_allocation_check(GpuAllocation& allocation, const ReportSink& sink) {
    return allocation.poll(sink);
}

AllocationOutcome poll_boxed_check(BoxedAllocation& slot, const ReportSink& sink) {
    TOVEK_ASSERT(slot != nullptr, "allocation check polled with an empty slot");
    const AllocationOutcome outcome = slot->poll(sink);
    // Pending keeps the allocation for the next poll. After any other outcome the slot is empty,
    // and polling it again trips the assertion above.
    if (outcome != AllocationOutcome::Pending) slot.reset();
    return outcome;
}

BoxedAllocation configure_surface_checked(gpu::Surface& surface, gpu::Device& device,
                                          const gpu::SurfaceConfiguration& configuration) {
    push_allocation_scopes(device);
    surface.configure(device, configuration);
    return pop_allocation_scopes(device, "presentation surface");
}

}  // namespace tovek::render
