/*
 * Works through queued attachment requests within a time budget, and holds the rules for where an
 * anchor lies, which tick it is drawn at and how it is logged. The measured cost of earlier
 * requests sets how many a step may take, and each emitted request refines that estimate.
 */
#include "client/effect_attachments.hpp"

#include <algorithm>

#include "client/instant.hpp"
#include "core/printed_form.hpp"

namespace tovek::client {

AttachmentStep run_effect_attachments(AttachmentQueue& queue, sim::Duration budget, const os::Clock& clock,
                                      AttachmentEmitter& emitter) {
    AttachmentStep step;
    if (queue.pending.empty()) return step;
    const Instant start = clock.now_monotonic();
    const sim::Duration unit = sim::seconds_to_duration_min1(queue.cost);
    // This count is a forecast from the average cost; the clock test in the loop guards against
    // requests that run longer than forecast.
    const std::uint64_t n = sim::units_within_budget(queue.clock, unit, budget, queue.pending.size());
    for (std::uint64_t k = 0; k < n && !queue.pending.empty(); ++k) {
        // A long request must not starve submission: from the second one on
        // the step stops once the budget is spent.
        if (k > 0 && span_between(start, clock.now_monotonic()) >= budget) break;
        // Copied out because pop_front destroys the queued element.
        const AttachmentRequest request = queue.pending.front();
        queue.pending.pop_front();
        ++step.taken;
        // A request from another generation is discarded without being emitted. It still counts as
        // taken and uses up one of the `n` turns, but it leaves the cost estimate alone.
        if (request.generation != queue.generation) continue;
        if (request.weapon >= emitter.weapon_count()) {
            ++queue.dropped_unknown_weapon;
            continue;
        }
        const Instant t0 = clock.now_monotonic();
        emitter.emit_anchors(request);
        queue.cost.observe(span_between(t0, clock.now_monotonic()).as_seconds());
    }
    step.time = span_between(start, clock.now_monotonic());
    return step;
}

const char* anchor_kind_name(AnchorKind kind) noexcept {
    switch (kind) {
        case AnchorKind::Event: return "Event";
        case AnchorKind::Muzzle: return "Muzzle";
        case AnchorKind::Grip: return "Grip";
    }
    // Reached only by a value outside the enumerators.
    return "Event";
}

std::optional<Point3> anchor_origin(AnchorKind kind, bool local, float aim_progress, const Point3& definition_point,
                                    const std::optional<Point3>& model_point,
                                    const std::optional<Point3>& sight_point) noexcept {
    switch (kind) {
        case AnchorKind::Event: return std::nullopt;
        case AnchorKind::Grip: return definition_point;
        case AnchorKind::Muzzle:
            if (model_point) {
                // The sight point replaces the muzzle only for the local player at least halfway
                // into aiming: progress 0.5 uses it, 0.49 does not. Without a model point the
                // sight point is ignored and the definition's point is used.
                if (local && aim_progress >= 0.5f && sight_point) return sight_point;
                return model_point;
            }
            return definition_point;
    }
    return std::nullopt;
}

double attachment_render_tick(double base_relative_tick, float fraction, double newest) noexcept {
    // The result lies six ticks back and never past `newest`: base 100 with fraction 0.5 gives
    // 94.5 when newest is 100, but 90 when newest is 90. Near the start it can be as low as -6.
    // `newest` must not be below -6, since std::clamp needs ordered bounds.
    return std::clamp(base_relative_tick + static_cast<double>(fraction), 0.0, newest + 6.0) - 6.0;
}

std::string particle_attachment_line(std::uint8_t weapon, std::uint64_t actor, bool local, AnchorKind anchor,
                                     const world::Position& position, const Point3& forward,
                                     const world::Position& eye) {
    std::string out = "particle_attachment weapon=" + std::to_string(weapon) + " actor=" + std::to_string(actor) +
                      " local=" + (local ? "true" : "false") + " anchor=" + anchor_kind_name(anchor) +
                      " position=" + world::to_string(position) + " forward=";
    core::append_printed_list(out, forward, [](std::string& o, float v) { core::append_printed(o, v); });
    out += " eye=" + world::to_string(eye);
    return out;
}

}  // namespace tovek::client
