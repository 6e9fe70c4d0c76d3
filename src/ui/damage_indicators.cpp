/*
 * Stores each accepted hit in a fixed slot chosen by its direction and paints the fading result as
 * thin red quads along the four window edges. reset_subject must name a subject first, since
 * record_hit refuses every hit without one. draw changes no slots: it works out their time and
 * direction weights anew and blends them per segment.
 */
#include "ui/damage_indicators.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovek::ui {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr draw2d::Rgba kBandColour = {0.8f, 0.1f, 0.05f, 1.0f};

// A timestamp ahead of now counts as zero elapsed, so such a hit shows at full strength.
float elapsed_seconds(os::MonotonicTime now, os::MonotonicTime then) {
    if (now <= then) return 0.0f;
    return std::chrono::duration<float>(now - then).count();
}

// With hold 0.4 and fade_end 1.6, elapsed 1.0 gives 0.6 / 1.2 = 0.5. Equal values, as in the slot
// without direction, skip the fade and its division by zero.
float time_weight(const DamageIndicatorSlot& slot, float elapsed) {
    if (elapsed < slot.hold) return 1.0f;
    if (slot.hold < slot.fade_end) return std::clamp((slot.fade_end - elapsed) / (slot.fade_end - slot.hold), 0.0f, 1.0f);
    return 0.0f;
}

float direction_weight(const DamageIndicatorSlot& slot, float angle) {
    if (slot.kind != DamageSlotKind::Directional) return 1.0f;
    float delta = std::fmod(std::fabs(angle - slot.bearing), kTwoPi);
    if (delta > std::numbers::pi_v<float>) delta = kTwoPi - delta;
    const float j = std::clamp((slot.half_width - delta) / (0.6f * slot.half_width), 0.0f, 1.0f);
    return j * j * (3.0f - 2.0f * j);
}

}  // namespace

void DamageIndicators::reset_subject(std::optional<DamageSubject> next) {
    for (DamageIndicatorSlot& slot : slots) slot.kind = DamageSlotKind::Empty;
    subject = next;
}

bool DamageIndicators::record_hit(os::MonotonicTime now, std::uint64_t player_id, const DamageEvent& event,
                                  float age) {
    if (!subject || subject->player_id != player_id) return false;
    if (event.life == 0 || event.life != subject->life) return false;
    if (event.amount < 1 || event.amount > 4) return false;
    if (!std::isfinite(age) || age < 0.0f || age >= 1.0f) return false;
    if (event.direction && event.direction->bearing >= kSectors) return false;

    const float a = std::sqrt(static_cast<float>(event.amount) * 0.25f);
    DamageIndicatorSlot slot;
    slot.recorded_at = now;
    if (event.direction) {
        slot.kind = DamageSlotKind::Directional;
        slot.bearing = static_cast<float>(event.direction->bearing) * kTwoPi / 16.0f;
        slot.hold = 0.4f;
        slot.fade_end = 1.6f;
        slot.strength = 0.15f * a + 0.8f;
        slot.half_width = event.direction->wide ? 0.5f * a + 1.85f : 0.3f * a + 1.1f;
        // A later hit in the same sector and width overwrites the earlier one and restarts its
        // fade. Sector 3 uses index 3 when narrow and 19 when wide, leaving 32 for hits without
        // direction.
        slots[event.direction->bearing + (event.direction->wide ? kSectors : 0)] = slot;
    } else {
        slot.kind = DamageSlotKind::AllEdges;
        slot.hold = 0.26f;
        slot.fade_end = 0.26f;
        slot.strength = 0.85f;
        slots[2 * kSectors] = slot;
    }
    return true;
}

void DamageIndicators::draw(draw2d::InterfaceGeometry& geometry, os::MonotonicTime now, std::array<float, 2> window,
                            float s, float view_yaw) const {
    const bool any_live = std::any_of(slots.begin(), slots.end(), [&](const DamageIndicatorSlot& slot) {
        return slot.kind != DamageSlotKind::Empty && elapsed_seconds(now, slot.recorded_at) < slot.fade_end;
    });
    if (!any_live) return;
    const auto [w, h] = window;
    const float b = 3.0f * s;
    if (w <= 6.0f * s || h <= 6.0f * s) return;

    enum class Edge { Top, Bottom, Left, Right };
    for (const Edge edge : {Edge::Top, Edge::Bottom, Edge::Left, Edge::Right}) {
        const bool horizontal = edge == Edge::Top || edge == Edge::Bottom;
        // The side bands leave out the corners, which the top and bottom bands cover, so no
        // translucent corner is painted twice. The size test above keeps this length positive.
        const float length = horizontal ? w : h - 6.0f * s;
        const int count = std::max(1, static_cast<int>(std::ceil(length / (8.0f * s))));
        for (int j = 0; j < count; ++j) {
            const float start = static_cast<float>(j) * length / static_cast<float>(count);
            const float end = static_cast<float>(j + 1) * length / static_cast<float>(count);
            // This is the segment's midpoint scaled to -1..1, which treats the window as a square
            // whatever its aspect: the top centre is angle 0 and the right centre pi / 2.
            const float u = (start + end) / length - 1.0f;
            std::array<float, 4> rect{};
            float screen_angle = 0;
            switch (edge) {
                case Edge::Top:
                    rect = {start, 0, end - start, b};
                    screen_angle = std::atan2(u, 1.0f);
                    break;
                case Edge::Bottom:
                    rect = {start, h - b, end - start, b};
                    screen_angle = std::atan2(u, -1.0f);
                    break;
                case Edge::Left:
                    rect = {0, b + start, b, end - start};
                    screen_angle = std::atan2(-1.0f, -u);
                    break;
                case Edge::Right:
                    rect = {w - b, b + start, b, end - start};
                    screen_angle = std::atan2(1.0f, -u);
                    break;
            }
            const float angle = screen_angle + view_yaw;
            // Multiplying what each slot leaves uncovered keeps overlaps from adding past 1: two
            // contributions of 0.5 give 1 - 0.25 = 0.75.
            float clear = 1.0f;
            for (const DamageIndicatorSlot& slot : slots) {
                if (slot.kind == DamageSlotKind::Empty) continue;
                const float f = time_weight(slot, elapsed_seconds(now, slot.recorded_at));
                clear *= 1.0f - f * slot.strength * direction_weight(slot, angle);
            }
            const float alpha = std::min(1.0f - clear, 0.95f);
            if (alpha > 0.002f) {
                draw2d::push_solid_quad(geometry, rect, {kBandColour[0], kBandColour[1], kBandColour[2], alpha});
            }
        }
    }
}

}  // namespace tovek::ui
