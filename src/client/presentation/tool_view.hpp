#pragma once
// The held tool's first-person animation values: drawn up after a switch,
// kicking and settling after a use, dipping while reloading, charging while
// primed or while the secondary action is held, lowering while a switch is
// pending. They advance in whole ticks and are sampled between the last two
// ticks at draw time; weapon events restart a channel part-way through by
// their age, and while spectating the state follows the observed player's
// samples.

#include <cstdint>

#include "defs/weapon.hpp"

namespace tovek::client {

enum class ToolEvent : std::uint8_t { Use = 0, CancelCharge = 1, Prime = 2, ReloadStart = 3, ReloadEnd = 4 };

struct ToolAnimation {
    float charge = 0.0f;
    float use_remaining = 0.0f;
    float scale = 1.0f;
    float use_age = 0.0f;     // +infinity when no use is shown
    float reload_age = 0.0f;  // +infinity when no reload is shown
    float lower = 0.0f;
    float reload_blend = 0.0f;
    bool priming = false;
};

// What the observed player's sample tells the tool view.
struct ObservedTool {
    std::uint64_t player = 0;
    std::uint16_t life = 0;
    std::uint32_t use_count = 0;
    std::uint8_t slot = 0;
    bool priming = false;
};

// The three channel generations captured at the start of an idle step.
struct ToolGenerations {
    std::uint64_t use = 0;
    std::uint64_t reload = 0;
    std::uint64_t draw = 0;
};

struct ToolView {
    struct Values {
        bool using_ = false;
        float use_age = 0.0f;
        bool reloading = false;
        float reload_age = 0.0f;
        float charge = 0.0f;
        float use_remaining = 0.0f;
        float reload_blend = 0.0f;
        float draw_remaining = 0.0f;
        float lower_blend = 0.0f;
        friend bool operator==(const Values&, const Values&) = default;
    };

    bool synced = false;
    std::uint64_t player = 0;
    std::uint32_t use_count = 0;
    std::uint16_t life = 0;
    std::uint8_t synced_slot = 0;
    Values now;
    Values previous;
    std::uint64_t generation = 0;
    ToolGenerations generations;
    bool bound = false;
    std::uint8_t slot = 0;
    bool priming = false;
    bool lowered = false;

    void step_tick(std::uint8_t slot, const defs::WeaponDef& weapon, bool tool_ready, bool charge_held,
                   bool reloading) noexcept;
    void apply_weapon_event(std::uint8_t slot, const defs::WeaponDef& weapon, std::uint8_t kind, float age) noexcept;
    void sync(const ObservedTool& sample, const defs::WeaponDef& weapon) noexcept;
    // Dropped time applied at once to the channels not restarted since the
    // snapshot.
    void advance(float elapsed, ToolGenerations snapshot, const defs::WeaponDef& weapon) noexcept;
    ToolAnimation sample(float fraction) const noexcept;

    ToolGenerations snapshot() const noexcept { return generations; }

private:
    void rebind(std::uint8_t slot, const defs::WeaponDef& weapon, std::uint64_t generation_step) noexcept;
    void rebind_if_needed(std::uint8_t slot, const defs::WeaponDef& weapon) noexcept;
};

// A hand-thrown projectile: projectile mechanism without launcher, surface
// charge, mine or emplacement.
bool hand_thrown(const defs::WeaponDef& weapon) noexcept;

}  // namespace tovek::client
