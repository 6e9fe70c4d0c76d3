#pragma once
// Red bands along the window edge on the side the viewed player's damage
// came from, or along every edge for damage without a direction. Up to 33
// recent hits of the current subject; expiry is decided when drawing.

#include <array>
#include <cstdint>
#include <optional>

#include "draw2d/interface_geometry.hpp"
#include "platform/os/clock.hpp"

namespace tovek::ui {

enum class DamageSlotKind : std::uint32_t { AllEdges = 0, Directional = 1, Empty = 2 };

struct DamageIndicatorSlot {
    DamageSlotKind kind = DamageSlotKind::Empty;
    float bearing = 0;        // radians, in the view yaw's frame
    os::MonotonicTime recorded_at{};
    float hold = 0;           // seconds at full strength
    float fade_end = 0;       // seconds until faded out
    float strength = 0;
    float half_width = 0;     // radians reached by a directional slot
};

struct DamageDirection {
    std::uint8_t bearing = 0;  // sector 0..15
    bool wide = false;
};

struct DamageEvent {
    std::optional<DamageDirection> direction;
    std::uint16_t life = 0;
    std::int8_t amount = 0;  // 1..4
};

struct DamageSubject {
    std::uint64_t player_id = 0;
    std::uint16_t life = 0;
    friend bool operator==(const DamageSubject&, const DamageSubject&) = default;
};

class DamageIndicators {
public:
    static constexpr std::size_t kSectors = 16;
    static constexpr std::size_t kSlotCount = 33;  // 16 narrow, 16 wide, 1 without direction

    std::optional<DamageSubject> subject;
    std::array<DamageIndicatorSlot, kSlotCount> slots{};

    // Empties every slot and follows a new subject (its id or life changed).
    void reset_subject(std::optional<DamageSubject> next);
    // Records a hit on the subject; false (and nothing changed) for another
    // player or life, an amount outside 1..4, an age outside [0, 1) or a
    // bearing past the last sector.
    bool record_hit(os::MonotonicTime now, std::uint64_t player_id, const DamageEvent& event, float age);
    // Draws the edge band in segments of about 8·s pixels.
    void draw(draw2d::InterfaceGeometry& geometry, os::MonotonicTime now, std::array<float, 2> window, float s,
              float view_yaw) const;
};

}  // namespace tovek::ui
