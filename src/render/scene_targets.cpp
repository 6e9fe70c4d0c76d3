/*
 * Keeps the textures the scene is drawn into and fits their size to the memory the device grants.
 * resize records a request; prepare picks a size for it, creates a candidate and polls it over
 * later calls until it becomes the current set or fails. Running out of memory lowers the
 * allowance, and shrink_after_failure then halves the failed size for the next attempt. Current
 * sets that are dropped go to the retirement tally, and prepare creates no new candidate until
 * that tally is zero.
 */
#include "render/scene_targets.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::render {

namespace {

constexpr std::uint64_t kDepthTexelBytes = 8;  // two Depth32Float textures

core::Error scene_memory_error() { return core::Error(core::ErrorKind::OutOfMemory, kSceneMemoryText); }

OwnedTexture create_target(gpu::Device& device, std::string label, Size2 size, gpu::TextureFormat format) {
    gpu::TextureDescriptor d;
    d.label = std::move(label);
    d.size = {size.width, size.height, 1};
    d.format = format;
    d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment;
    return OwnedTexture::create(device, d);
}

// Rounding down keeps the area within the budget; the minimum of 1 avoids a texture with an empty
// side.
std::uint32_t to_side(double v) noexcept {
    return std::max<std::uint32_t>(1, core::saturating_cast<std::uint32_t>(std::floor(v)));
}

}  // namespace

// With a 4-byte surface format, 100 × 100 texels cost 80,000 bytes unscaled and 120,000 scaled, as
// scaling adds a colour target.
std::uint64_t target_set_bytes(Size2 size, bool scaled, std::uint32_t surface_texel_bytes) noexcept {
    const std::uint64_t per_texel = kDepthTexelBytes + (scaled ? surface_texel_bytes : 0);
    return core::saturating_mul(size.texels(), per_texel);
}

// Keeps the requested scene size if it fits the limit or there is none; otherwise shrinks it,
// roughly keeping its proportions. Fails only when the limit cannot pay for one scaled texel.
core::Result<TargetChoice> choose_target_size(Size2 requested_window, Size2 requested_scene,
                                              std::optional<std::uint64_t> limit,
                                              std::uint32_t surface_texel_bytes) {
    Size2 chosen = requested_scene;
    if (limit && target_set_bytes(chosen, requested_scene != requested_window, surface_texel_bytes) > *limit) {
        // A reduced scene no longer matches the window, so it is priced with the extra colour
        // target even if the request was unscaled.
        const std::uint64_t scaled_texel = kDepthTexelBytes + surface_texel_bytes;
        if (*limit < scaled_texel) return core::fail(scene_memory_error());
        const std::uint64_t affordable = *limit / scaled_texel;
        if (affordable < chosen.texels()) {
            // The square root spreads the cut over both sides. With 4-byte texels, 1920 × 1080
            // under 8,294,400 bytes can afford 691,200 texels; the ratio is about 0.577 and the
            // result 1108 × 623.
            const double ratio = std::sqrt(double(affordable) / double(chosen.texels()));
            chosen = {to_side(chosen.width * ratio), to_side(chosen.height * ratio)};
            // For example, 1000 × 1 with 100 affordable texels first becomes 316 × 1, then 100 ×
            // 1.
            if (chosen.texels() > affordable) {
                // Rounding up to one texel overshot: keep the short side and
                // fit the long one to what is left.
                if (chosen.width < chosen.height) {
                    chosen.height = static_cast<std::uint32_t>(affordable / chosen.width);
                } else {
                    chosen.width = static_cast<std::uint32_t>(affordable / chosen.height);
                }
            }
        }
    }
    return TargetChoice{chosen, chosen != requested_window};
}

SceneTargets::SceneTargets(gpu::TextureFormat surface_format, Size2 window, Size2 scene, ReportSink sink)
    : requested_window_(window),
      requested_scene_(scene),
      surface_format_(surface_format),
      surface_texel_bytes_(gpu::block_copy_size(surface_format).value_or(4)),
      sink_(std::move(sink)) {}

std::uint64_t SceneTargets::bytes_of(Size2 size, bool scaled) const noexcept {
    return target_set_bytes(size, scaled, surface_texel_bytes_);
}

// An unscaled set fits only a window of its own size, while a scaled one can still serve after the
// window has changed.
bool SceneTargets::usable_current() const {
    return current_ && (current_->size == requested_window_ || current_->scaled);
}

// The allowance can only fall here. Clearing the credit and the ready flag cancels a growth probe
// that was already due.
void SceneTargets::lower_allowance(std::uint64_t limit) {
    allowance_ = allowance_ ? std::min(*allowance_, limit) : limit;
    probe_.enabled = 1;
    probe_.credit = {};
    probe_.ready = false;
}

// Call repeatedly: each call advances a waiting candidate or decides whether a new one is needed.
// The current set stays untouched until the candidate has been checked.
core::Result<TargetReport> SceneTargets::prepare(gpu::Device& device, const os::Clock& clock) {
    if (candidate_) return poll_candidate(clock);

    // The flag is consumed at once, so one ready signal permits at most one probe.
    const bool probe_due = probe_.ready;
    probe_.ready = false;
    std::optional<std::uint64_t> limit;
    if (current_ && current_->window == requested_window_ && current_->scene == requested_scene_) {
        const bool exact =
            current_->size == requested_scene_ && current_->scaled == (requested_scene_ != requested_window_);
        // An answered request is left alone unless a probe is due and the set is smaller than
        // asked for.
        if (!probe_due || exact) return TargetReport{0, true, false, false};
        // A probe may go past the allowance, but only to twice the bytes now held.
        limit = core::saturating_mul<std::uint64_t>(2, bytes_of(current_->size, current_->scaled));
    } else {
        limit = allowance_;
    }

    TOVEK_TRY(const TargetChoice choice,
                     choose_target_size(requested_window_, requested_scene_, limit, surface_texel_bytes_));

    // The choice is what already exists, so the set is marked as answering this request and
    // nothing is allocated.
    if (current_ && current_->size == choice.size && current_->scaled == choice.scaled) {
        current_->window = requested_window_;
        current_->scene = requested_scene_;
        return TargetReport{0, true, false, false};
    }
    // Memory given up earlier may still be in use: wait for it before
    // asking for more.
    if (retiring_.retiring() != 0) return TargetReport{0, usable_current(), false, false};

    TargetCandidate c;
    c.started = clock.now_monotonic();
    // The creations must stay between push and pop, so that their errors reach this candidate's
    // check.
    push_allocation_scopes(device);
    c.depth = create_target(device, "depth", choice.size, gpu::TextureFormat::Depth32Float);
    c.nearest_water_depth = create_target(device, "nearest water depth", choice.size, gpu::TextureFormat::Depth32Float);
    if (choice.scaled) c.scaled_scene = create_target(device, "scaled scene", choice.size, surface_format_);
    c.allocation = pop_allocation_scopes(device, "scene targets");
    c.size = choice.size;
    c.scaled = choice.scaled;
    // Growth means a smaller usable set exists to fall back on if this candidate runs out of
    // memory.
    c.growth = usable_current() && current_->size.texels() < choice.size.texels();
    candidate_ = std::move(c);
    return poll_candidate(clock);
}

core::Result<TargetReport> SceneTargets::poll_candidate(const os::Clock& clock) {
    const AllocationOutcome outcome = poll_boxed_check(candidate_->allocation, sink_);
    if (outcome == AllocationOutcome::Pending) return TargetReport{0, usable_current(), false, false};

    // Taken out before the outcome is handled, so every path below leaves no candidate waiting.
    TargetCandidate c = std::move(*candidate_);
    candidate_.reset();
    const auto elapsed = clock.now_monotonic() - c.started;
    probe_.cost.observe(std::chrono::duration<double>(elapsed).count());

    switch (outcome) {
        case AllocationOutcome::Success: {
            // Counted before current_ is overwritten, while the old set's size is still known.
            if (current_) retiring_.retire(bytes_of(current_->size, current_->scaled));
            TargetSet set;
            // The request is still the one this candidate was made for, because resize discards
            // the candidate whenever it changes.
            set.window = requested_window_;
            set.scene = requested_scene_;
            set.depth = take_owned_texture_view(c.depth);
            set.nearest_water_depth = take_owned_texture_view(c.nearest_water_depth);
            if (c.scaled_scene.holding()) set.scaled_scene = take_owned_texture_view(c.scaled_scene);
            set.size = c.size;
            set.scaled = c.scaled;
            current_ = std::move(set);
            // This size has proved to fit, so an existing allowance rises to cover it.
            if (allowance_) allowance_ = std::max(*allowance_, bytes_of(c.size, c.scaled));
            failed_candidate_.reset();
            return TargetReport{0, true, true, false};
        }
        case AllocationOutcome::Failed:
            return core::fail(core::other_error(kTargetFailedText));
        case AllocationOutcome::OutOfMemory:
        case AllocationOutcome::Pending:
            break;
    }

    failures_ += 1;
    // After a failed growth the allowance becomes what the current set uses; otherwise it is
    // capped at the size that failed, which shrink_after_failure then halves.
    lower_allowance(c.growth ? bytes_of(current_->size, current_->scaled) : bytes_of(c.size, c.scaled));
    failed_candidate_ = TargetChoice{c.size, c.scaled};
    // Marking the request as answered stops prepare from trying again on the next call; only a new
    // probe or a new request does.
    if (c.growth) {
        // A failed probe keeps the smaller scene that works.
        current_->window = requested_window_;
        current_->scene = requested_scene_;
        return TargetReport{0, true, false, false};
    }
    std::uint64_t retired = 0;
    if (current_) {
        retired = bytes_of(current_->size, current_->scaled);
        retiring_.retire(retired);
        current_.reset();
    }
    return TargetReport{retired, false, false, true};
}

// Call only after a candidate ran out of memory; the failed choice is used up, so a second call
// without a new failure asserts.
core::Status<> SceneTargets::shrink_after_failure() {
    TOVEK_ASSERT(failed_candidate_.has_value(), "failed target allocation");
    const TargetChoice failed_choice = *failed_candidate_;
    failed_candidate_.reset();
    const std::uint64_t failed = bytes_of(failed_choice.size, failed_choice.scaled);
    // The floor is the cheapest possible set: a 1 × 1 window can be drawn unscaled, any other
    // needs a scaled texel. With 4-byte texels a failed 24 bytes retries at 12, and a failed 12
    // gives the memory error.
    const std::uint64_t floor = requested_window_ == Size2{1, 1} ? kDepthTexelBytes
                                                                  : kDepthTexelBytes + surface_texel_bytes_;
    const std::uint64_t next = std::max(failed / 2, floor);
    if (next >= failed) return core::fail(scene_memory_error());
    lower_allowance(next);
    return core::ok_unit;
}

// Gives up the current set so that a later prepare builds one of about half the bytes. Returns
// false and changes nothing when there is no set or it is already at the floor.
bool SceneTargets::release_current() {
    const std::uint64_t c = current_ ? bytes_of(current_->size, current_->scaled) : 0;
    const std::uint64_t floor = requested_window_ == Size2{1, 1} ? kDepthTexelBytes
                                                                  : kDepthTexelBytes + surface_texel_bytes_;
    const std::uint64_t next = std::max(c / 2, floor);
    if (next >= c) return false;
    lower_allowance(next);
    candidate_.reset();
    retiring_.retire(c);
    current_.reset();
    failed_candidate_.reset();
    return true;
}

// Repeating the same sizes keeps a waiting candidate alive. A real change drops it but keeps the
// current set, which prepare replaces later.
void SceneTargets::resize(Size2 window, Size2 scene) {
    if (window == requested_window_ && scene == requested_scene_) return;
    requested_window_ = window;
    requested_scene_ = scene;
    candidate_.reset();
    failed_candidate_.reset();
}

// Without a current set this refers to a shared empty view. Otherwise the reference lasts only
// until the set is replaced or dropped, so fetch it again after prepare.
const gpu::TextureView& SceneTargets::depth_view() const {
    static const gpu::TextureView none;
    return current_ ? current_->depth.view : none;
}

const gpu::TextureView& SceneTargets::nearest_water_depth_view() const {
    static const gpu::TextureView none;
    return current_ ? current_->nearest_water_depth.view : none;
}

const gpu::TextureView& SceneTargets::scaled_scene_view() const {
    static const gpu::TextureView none;
    return current_ && current_->scaled_scene ? current_->scaled_scene->view : none;
}

Size2 SceneTargets::current_size() const { return current_ ? current_->size : Size2{0, 0}; }
bool SceneTargets::current_scaled() const { return current_ && current_->scaled; }
std::uint64_t SceneTargets::live_bytes() const { return current_ ? bytes_of(current_->size, current_->scaled) : 0; }
std::uint64_t SceneTargets::pending_bytes() const {
    return candidate_ ? bytes_of(candidate_->size, candidate_->scaled) : 0;
}

}  // namespace tovek::render
