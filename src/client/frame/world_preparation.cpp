#include "client/frame/world_preparation.hpp"

#include <algorithm>
#include <cmath>

#include "client/instant.hpp"
#include "core/numeric.hpp"
#include "net/session/session_record.hpp"
#include "present/camera_placement.hpp"

namespace tovek::client {

bool update_view_context(ViewContext& context, const ViewSubject& current) noexcept {
    const ViewSubject& s = context.subject;
    const bool with_id = current.kind != ViewKind::None;
    // A view of nobody (the overview before the player has a team) is one
    // subject too: once prepared it stays prepared, so the game's keys and
    // the selection screens are not held back by a view that restarts
    // every frame.
    const bool same = s.kind == current.kind && s.epoch == current.epoch &&
                      (!with_id || (s.id == current.id && s.life == current.life));
    if (same) return false;
    context.subject = current;
    context.view_prepared = false;
    return true;
}

SubjectChange subject_change(const ViewSubject& before, const ViewSubject& after) noexcept {
    if (before.kind != after.kind || before.id != after.id) return SubjectChange::Subject;
    if (after.kind == ViewKind::OwnPlayer && before.life != after.life) return SubjectChange::OwnLife;
    return SubjectChange::None;
}

float render_scale(float quality, bool quality_applies) noexcept {
    if (!quality_applies || std::isnan(quality)) return 1.0f;
    return std::clamp(quality, 0.5f, 1.0f);
}

SurfaceSize scaled_surface_size(float scale, SurfaceSize window) noexcept {
    const auto side = [scale](std::uint32_t n) {
        const double v = std::round(static_cast<double>(scale) * static_cast<double>(n));
        return std::max<std::uint32_t>(1, core::saturating_cast<std::uint32_t>(v));
    };
    return {side(window.width), side(window.height)};
}

CameraParameters camera_parameters(float fov_degrees, std::uint32_t width, std::uint32_t height) noexcept {
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max<std::uint32_t>(height, 1));
    const present::CameraClearance c = present::camera_clearance(fov_degrees, aspect);
    return {c.near, c.radius};
}

namespace {

// The longest reach of the melee and building tools seen so far.
struct ToolReach {
    float longest = 0.0f;
    bool any = false;
    void add(const defs::WeaponDef* w) noexcept {
        if (w == nullptr) return;
        if (w->mechanism == defs::WeaponMechanism::Melee) {
            longest = std::max(longest, static_cast<float>(w->range));
            any = true;
        } else if (w->mechanism == defs::WeaponMechanism::Build) {
            longest = std::max(longest, std::min(static_cast<float>(w->range), 6.0f));
            any = true;
        }
    }
    float anchor() const noexcept { return any ? 2.7739863f + longest : 0.0f; }
};

}  // namespace

float anchor_reach(std::span<const defs::WeaponDef* const> weapons) noexcept {
    ToolReach reach;
    for (const defs::WeaponDef* w : weapons) reach.add(w);
    return reach.anchor();
}

float anchor_reach(const net::SessionContent* content) noexcept {
    ToolReach reach;
    if (content != nullptr) {
        const std::size_t n = content->weapons();
        for (std::size_t i = 0; i < n; ++i) reach.add(content->weapon(i));
    }
    return reach.anchor();
}

float AnchorReach::of(const net::SessionRecord& r) noexcept {
    const net::SessionContent* content = r.content ? &*r.content : nullptr;
    // Only installed content is known by the identity: while a new
    // manifest loads, the identity already names it and the content is
    // still the one before.
    if (content == nullptr || !r.content_installed || !r.content_identity) return anchor_reach(content);
    if (identity_ != r.content_identity) {
        reach_ = anchor_reach(content);
        identity_ = r.content_identity;
    }
    return reach_;
}

SlotLoop run_work_slots(const os::Clock& clock, sim::Duration budget, std::uint32_t slot_count, std::uint64_t frames,
                        bool view_prepared, WorkSlots& slots) {
    SlotLoop out;
    const Instant start = clock.now_monotonic();
    for (std::uint32_t i = 0; i < slot_count; ++i) {
        const sim::Duration elapsed = sim::saturating_add(span_between(start, clock.now_monotonic()), out.storm_charge);
        const sim::Duration remaining = sim::saturating_sub(budget, elapsed);
        const std::uint32_t slot = static_cast<std::uint32_t>((frames % slot_count + i) % slot_count);
        sim::Duration share = remaining;
        if (view_prepared) {
            share = sim::Duration::from_nanos(remaining.total_nanos() / (slot_count - i));
        } else if (slot > kMeshingSlot) {
            continue;  // until the view is prepared only the overview and meshing run
        }
        if (share == sim::Duration{} && slot != kStormSlot && slot != kMeshingSlot) continue;
        sim::Duration charge;
        out.failure = slots.run(slot, share, charge);
        if (out.failure) break;
        out.storm_charge = sim::saturating_add(out.storm_charge, charge);
    }
    out.loop_time = span_between(start, clock.now_monotonic());
    return out;
}

}  // namespace tovek::client
