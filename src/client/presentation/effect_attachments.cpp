/*
 * Drains queued weapon effect requests within a time budget and supplies the geometry to place
 * them. run_effect_attachments takes requests from the front, filters them and passes the rest to
 * the emitter, while the learned cost in the pacing carries over to the next call. anchor_origin
 * picks a point on the model and place_anchor carries it through the model's frame; both can
 * answer none, which callers must handle.
 */
#include "client/presentation/effect_attachments.hpp"

#include <algorithm>
#include <cmath>

#include "client/instant.hpp"
#include "core/printed_form.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {

namespace {

// The printed form of an anchor kind is its name as the content writes it,
// capitalised: "Muzzle".
std::string printed_anchor(defs::BurstAnchor anchor) {
    std::string out(defs::name(anchor));
    // Changes only an ASCII lowercase first letter; an empty name or another first character
    // passes through unchanged.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

}  // namespace

AttachmentStep run_effect_attachments(std::vector<render::EffectEvent>& queue, std::uint64_t generation,
                                      AttachmentPacing& pacing, sim::Duration budget, const os::Clock& clock,
                                      AttachmentEmitter& emitter) {
    AttachmentStep step;
    if (queue.empty()) return step;
    const Instant start = clock.now_monotonic();
    const sim::Duration unit = sim::seconds_to_duration_min1(pacing.cost);
    const std::uint64_t n = sim::units_within_budget(pacing.clock, unit, budget, queue.size());
    // The first request runs even if the clock already exceeds the budget, so a single slow
    // request cannot stall the queue once n is at least 1.
    for (std::uint64_t k = 0; k < n && k < queue.size(); ++k) {
        // A long request must not starve submission: from the second one on
        // the step stops once the budget is spent.
        if (k > 0 && span_between(start, clock.now_monotonic()) >= budget) break;
        // A copy, so it stays valid even if emitting appends to the queue and moves its storage.
        const render::EffectEvent request = queue[k];
        // Counted before the filters, so dropped requests leave the queue too and use up part of
        // n.
        ++step.taken;
        // Checked ahead of the weapon, so a stale request does not raise the unknown weapon count.
        if (request.step != generation) continue;
        if (request.byte >= emitter.weapon_count()) {
            ++pacing.dropped_unknown_weapon;
            continue;
        }
        const Instant t0 = clock.now_monotonic();
        emitter.emit_anchors(request);
        // Only emitted requests teach the cost; the near-free drops would pull the estimate down
        // and let later frames take too many.
        pacing.cost.observe(span_between(t0, clock.now_monotonic()).as_seconds());
    }
    // The taken requests leave the front at once; the queue keeps its storage.
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(step.taken));
    // Measured after the erase, so the caller is also charged for moving the remaining requests
    // forward.
    step.time = span_between(start, clock.now_monotonic());
    return step;
}

std::optional<Point3> anchor_origin(defs::BurstAnchor kind, bool local, float aim_progress, const Point3& definition_point,
                                    const std::optional<Point3>& model_point,
                                    const std::optional<Point3>& sight_point) noexcept {
    switch (kind) {
        case defs::BurstAnchor::Event: return std::nullopt;
        case defs::BurstAnchor::Grip: return definition_point;
        case defs::BurstAnchor::Muzzle:
            if (model_point) {
                // The sight point counts only beside a model point: at aim_progress 0.5 a local
                // request uses it, at 0.49 it uses the model point.
                if (local && aim_progress >= 0.5f && sight_point) return sight_point;
                return model_point;
            }
            return definition_point;
    }
    return std::nullopt;
}

std::optional<PlacedAnchor> place_anchor(const ModelFrame& frame, const Point3& point) noexcept {
    PlacedAnchor placed;
    for (int i = 0; i < 3; ++i) {
        // Uses the axes with their scale: origin (1,1,1), point (0,0,2) and a z axis of (0,0,0.5)
        // give (1,1,2).
        placed.offset[i] = frame.origin[i] + point[0] * frame.axes[0][i] + point[1] * frame.axes[1][i] +
                           point[2] * frame.axes[2][i];
    }
    for (int j = 0; j < 3; ++j) {
        const Point3& a = frame.axes[j];
        const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        // A zero or broken scale leaves no direction to emit along.
        if (!(length > 0.0f) || !std::isfinite(length)) return std::nullopt;
        // Dividing by the length removes the scale, so a model drawn at half size still emits
        // along unit directions.
        for (int i = 0; i < 3; ++i) placed.basis[j][i] = a[i] / length;
    }
    placed.forward = placed.basis[2];
    return placed;
}

std::string particle_attachment_line(std::uint8_t weapon, std::uint64_t actor, bool local, defs::BurstAnchor anchor,
                                     const world::Position& position, const Point3& forward,
                                     const world::Position& eye) {
    std::string out = "particle_attachment weapon=" + std::to_string(weapon) + " actor=" + std::to_string(actor) +
                      " local=" + (local ? "true" : "false") + " anchor=" + printed_anchor(anchor) +
                      " position=" + world::to_string(position) + " forward=";
    core::append_printed_list(out, forward, [](std::string& o, float v) { core::append_printed(o, v); });
    out += " eye=" + world::to_string(eye);
    return out;
}

}  // namespace tovek::client
