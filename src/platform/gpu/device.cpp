/*
 * Keeps a device's shared bookkeeping: where errors go, how many bytes are live, when finished
 * work calls back, and how the device ends. Device is a thin handle: its methods reach one
 * DeviceCore through the DeviceOwner that copies of the handle share, and the owner's destructor
 * ends the device. Loss goes through DeviceCore::lose, whether it comes from destroy, a context
 * reset seen by poll, or a test injection. Work callbacks run only inside poll, so a caller that
 * stops polling gets none.
 */
#include "platform/gpu/device.hpp"

#include "platform/gpu/detail.hpp"

namespace tovek::gpu {

namespace detail {

// The search runs from the last pushed scope outwards and stops at the first filter match. With
// Validation pushed, then OutOfMemory, a validation error passes over the inner scope and lands in
// the outer one.
void DeviceCore::report(Error error) {
    if (!replaying) {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            if (it->first != error.type) continue;
            // A scope that already holds an error still absorbs later matches; they are dropped,
            // not handed to an outer scope or the handler.
            if (!it->second->error) it->second->error = std::move(error);
            return;
        }
    }
    report_uncaptured(error);
}

void DeviceCore::report_uncaptured(const Error& error) {
    // A copy, so a handler that replaces itself does not pull the callable
    // out from under the call.
    auto handler = uncaptured;
    if (handler) handler(error);
}

// Only looks: unlike raise_injected, it leaves the injections in place.
bool DeviceCore::injects(std::string_view label) const {
    if (!hooks) return false;
    if (hooks->lose_device_at_label && *hooks->lose_device_at_label == label) return true;
    return hooks->errors_by_label.find(label) != hooks->errors_by_label.end();
}

// Injections are used up by the first matching label. The result covers injected errors only, so a
// label that just loses the device gives false.
bool DeviceCore::raise_injected(std::string_view label, const std::string& source) {
    if (!hooks) return false;
    if (hooks->lose_device_at_label && *hooks->lose_device_at_label == label) {
        hooks->lose_device_at_label.reset();
        lose(DeviceLostReason::Unknown, "Injected device loss.");
    }
    auto it = hooks->errors_by_label.find(label);
    if (it == hooks->errors_by_label.end()) return false;
    // The list is taken out and its entry erased before reporting, because report may run a
    // handler that changes this map or creates another object with the same label.
    auto filters = std::move(it->second);
    hooks->errors_by_label.erase(it);
    for (ErrorFilter f : filters) {
        Error e{f, source, ""};
        if (f == ErrorFilter::OutOfMemory) e.description = "Injected out-of-memory error.";
        else if (f == ErrorFilter::Validation) e.description = "Injected validation error.";
        else e.description = "Injected internal error.";
        report(std::move(e));
    }
    return !filters.empty();
}

bool DeviceCore::reserve(std::uint64_t bytes, const std::string& source) {
    // Subtracting from the budget avoids overflow in live_bytes + bytes, and the first test keeps
    // the subtraction from wrapping. With a budget of 100 and 60 live, 40 more fits exactly (60 >
    // 60 is false), while 50 is refused (60 > 50).
    if (bytes > budget || live_bytes > budget - bytes) {
        report(Error{ErrorFilter::OutOfMemory, source,
                     "Creating " + std::to_string(bytes) + " bytes would exceed the memory budget (" +
                         std::to_string(live_bytes) + " of " + std::to_string(budget) + " bytes in use)."});
        return false;
    }
    live_bytes += bytes;
    return true;
}

// Clamped at zero, since an unsigned count would wrap: releasing 50 with 30 live leaves 0.
void DeviceCore::unreserve(std::uint64_t bytes) { live_bytes -= bytes <= live_bytes ? bytes : live_bytes; }

// The flag is set before the callback runs, so a nested loss returns at once and the first reason
// stands. Queued work callbacks are discarded without being run.
void DeviceCore::lose(DeviceLostReason reason, std::string message) {
    if (lost) return;
    lost = true;
    work_done.clear();
    auto callback = std::move(lost_callback);
    lost_callback = nullptr;
    if (callback) callback(reason, message);
}

DeviceOwner::~DeviceOwner() {
    if (!core) return;
    core->lose(DeviceLostReason::Destroyed, "Device was destroyed.");
    // The recording holds commands, and through them objects that hold the
    // device: drop it so that nothing keeps the device alive in a cycle.
    core->events.clear();
    // An already lost device makes lose return early, so the queue is emptied here as well.
    core->work_done.clear();
}

}  // namespace detail

// --- ScopeResult ---------------------------------------------------------------

bool ScopeResult::poll() {
    // A default-constructed result counts as ready and holds no error. With pending_polls at 2,
    // two calls answer false and the third true.
    if (!state_) return true;
    if (state_->pending_polls > 0) {
        --state_->pending_polls;
        return false;
    }
    return true;
}

const std::optional<Error>& ScopeResult::error() const {
    static const std::optional<Error> none;
    return state_ ? state_->error : none;
}

// --- Device ------------------------------------------------------------------------

Device::Device(std::shared_ptr<detail::DeviceOwner> owner) : owner_(std::move(owner)) {}

const std::shared_ptr<detail::DeviceCore>& Device::core() const noexcept { return owner_->core; }

BackendKind Device::backend() const { return core()->backend->kind(); }
const Limits& Device::limits() const { return core()->limits; }
const StageLimits& Device::stage_limits() const { return core()->stage_limits; }

void Device::set_device_lost_callback(DeviceLostCallback callback) { core()->lost_callback = std::move(callback); }
void Device::set_uncaptured_error_handler(UncapturedErrorHandler handler) { core()->uncaptured = std::move(handler); }

void Device::push_error_scope(ErrorFilter filter) {
    core()->scopes.emplace_back(filter, std::make_shared<detail::ScopeState>());
}

ScopeResult Device::pop_error_scope() {
    auto& c = *core();
    if (c.scopes.empty()) {
        auto s = std::make_shared<detail::ScopeState>();
        s->error = Error{ErrorFilter::Validation, "pop_error_scope", "No error scope is pushed."};
        return ScopeResult(std::move(s));
    }
    auto s = std::move(c.scopes.back().second);
    c.scopes.pop_back();
    // Only the fake backend delays a result, so tests can exercise callers that must poll more
    // than once.
    if (c.backend->kind() == BackendKind::Fake && c.hooks) s->pending_polls = c.hooks->scope_pending_polls;
    return ScopeResult(std::move(s));
}

core::Status<> Device::poll(bool wait) {
    auto& c = *core();
    if (c.lost) return core::fail(core::other_error("The graphics device is lost."));
    if (c.backend->context_reset()) {
        c.lose(DeviceLostReason::Unknown, "The graphics context was reset.");
        return core::fail(core::other_error("The graphics device is lost."));
    }
    if (wait && c.last_serial) c.backend->wait(c.last_serial);
    // Only the front entry is tested, which keeps submission order: finished work behind an
    // unfinished entry waits.
    while (!c.work_done.empty() && c.backend->finished(c.work_done.front().first)) {
        // Moved out and popped before the call, because the callback may queue more work or lose
        // the device, which clears this deque.
        auto done = std::move(c.work_done.front().second);
        c.work_done.pop_front();
        if (done) done();
        // This call still returns ok after such a loss; the next poll gives the error.
        if (c.lost) break;
    }
    return core::ok_unit;
}

void Device::destroy() { core()->lose(DeviceLostReason::Destroyed, "Device was destroyed."); }

std::uint64_t Device::live_bytes() const { return core()->live_bytes; }
std::uint64_t Device::memory_budget() const { return core()->budget; }

TestHooks& Device::test_hooks() { return *core()->hooks; }

void Device::simulate_device_lost(DeviceLostReason reason, std::string message) {
    core()->lose(reason, std::move(message));
}

void Device::release_submitted_work() { core()->backend->release_held_work(); }

core::Result<std::vector<std::uint8_t>> Device::read_texture(const Texture& texture) {
    if (!texture.is_valid()) return core::fail(core::invalid_input("The texture is invalid or destroyed."));
    if (core()->lost) return core::fail(core::other_error("The graphics device is lost."));
    return core()->backend->read_texture(*texture.state());
}

std::vector<std::pair<std::string, std::uint32_t>> Device::uniform_block_offsets(const RenderPipeline& pipeline,
                                                                                 std::string_view block) {
    if (!pipeline.is_valid() || core()->lost) return {};
    return core()->backend->uniform_block_offsets(*pipeline.state(), block);
}

// Refers to the live record, so later events can invalidate references to its elements.
const std::vector<fake::Event>& Device::fake_events() const { return core()->events; }

}  // namespace tovek::gpu
