#pragma once
// Weapon effects that start at a point of a weapon model (muzzle flashes,
// casings) are queued as attachment requests by the event feed; each frame
// turns as many as its remaining budget pays for, at the learned cost of
// one request, into particle emissions at the actor's weapon pose. Requests
// of an older effects generation, and requests naming a weapon outside the
// session's table (they come from server events), are dropped.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "defs/events.hpp"
#include "platform/os/clock.hpp"
#include "sim/clock.hpp"
#include "world/position.hpp"

namespace tovek::render {
struct EffectEvent;
}  // namespace tovek::render

namespace tovek::client {

// The attachment step's pacing, kept across frames: a queued request is a
// particle effects event (its value the actor's session id, its step the
// effects generation it was queued in, its byte the weapon index).
struct AttachmentPacing {
    sim::BudgetCarry clock;
    sim::CostEstimate cost;  // one request's handling
    std::uint64_t dropped_unknown_weapon = 0;
};

// Places and emits one request's effect anchors; nothing when the actor no
// longer holds the weapon or has no pose this frame.
class AttachmentEmitter {
public:
    virtual ~AttachmentEmitter() = default;
    virtual std::size_t weapon_count() const = 0;
    virtual void emit_anchors(const render::EffectEvent& request) = 0;
};

struct AttachmentStep {
    std::uint64_t taken = 0;  // requests taken off the queue
    sim::Duration time;       // charged to the frame's budgeted work
};

// Requests of another generation than `generation` are dropped unhandled.
AttachmentStep run_effect_attachments(std::vector<render::EffectEvent>& queue, std::uint64_t generation,
                                      AttachmentPacing& pacing, sim::Duration budget, const os::Clock& clock,
                                      AttachmentEmitter& emitter);

using Point3 = std::array<float, 3>;
// Where an anchor starts on the weapon: none for Event anchors; the grip at
// the definition's attachment point; the muzzle at the presentation model's
// point (its sight point for a local request aimed at least half way, when
// it has one), else the definition's point.
std::optional<Point3> anchor_origin(defs::BurstAnchor kind, bool local, float aim_progress, const Point3& definition_point,
                                    const std::optional<Point3>& model_point,
                                    const std::optional<Point3>& sight_point) noexcept;

// A weapon model's placement in one frame, relative to the camera's cell:
// model point p lies at origin + p.x axes[0] + p.y axes[1] + p.z axes[2]
// (the axes carry the model's scale).
struct ModelFrame {
    Point3 origin{};
    std::array<Point3, 3> axes{};
};

// Where an anchor lands and which way it faces: the point carried through
// the frame, the model's unit axes as the burst's basis and its z axis (the
// muzzle's side) as the forward direction. None for a degenerate frame.
struct PlacedAnchor {
    Point3 offset{};  // from the camera's cell
    std::array<Point3, 3> basis{};
    Point3 forward{};
};
std::optional<PlacedAnchor> place_anchor(const ModelFrame& frame, const Point3& point) noexcept;

// "particle_attachment weapon=… actor=… local=… anchor=Muzzle position=… forward=… eye=…"
std::string particle_attachment_line(std::uint8_t weapon, std::uint64_t actor, bool local, defs::BurstAnchor anchor,
                                     const world::Position& position, const Point3& forward,
                                     const world::Position& eye);

}  // namespace tovek::client
