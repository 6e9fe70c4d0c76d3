#pragma once
// The event feed and the view subject work on their own records of the
// selection and view state; the application keeps that state in the
// interface (pending requests, confirmed choices, the status line) and in
// its view (angles, kick, recoverable offset, sprint, aim). These copy one
// into the other around each call, so both sides see one state.

#include <cstdint>
#include <optional>

#include "client/presentation/view_angles.hpp"
#include "client/presentation/view_motion.hpp"
#include "defs/presentation.hpp"
#include "platform/os/clock.hpp"
#include "ui/events/presentation_events.hpp"
#include "ui/events/view_subject.hpp"
#include "ui/interface_state.hpp"

namespace tovek::client {

// The interface's selection state in the feed's terms; `current_loadout`
// is the loadout the server last accepted (the interface does not keep it).
ui::events::SelectionFields selection_fields_of(const ui::InterfaceState& ui,
                                                std::optional<std::uint16_t> current_loadout);
// Writes the fields back; a pending loadout request keeps the primary weapon
// it was sent with. The status line changes only when the feed changed it.
void store_selection_fields(const ui::events::SelectionFields& fields, const ui::events::SelectionFields& before,
                            ui::InterfaceState& ui);

// The view's own state into `effects` (the rest of `effects` is kept), and
// back.
void load_view_effects(ui::events::ViewEffects& effects, const LookAngles& look, const ViewMotion& motion);
void store_view_effects(const ui::events::ViewEffects& effects, LookAngles& look, ViewMotion& motion);

// The camera while the viewed player is dead: lowered from where the
// transition started by its offset and tilted by the death view's pitch and
// roll, both eased in (3p² − 2p³) over the death view's duration.
struct DeathCamera {
    std::optional<world::Position> eye;  // none when the fall leaves the coordinate range
    float pitch_added = 0.0f;
    float roll = 0.0f;
};
DeathCamera death_camera_pose(const ui::events::CameraTransition& transition, const defs::DeathView& death,
                              os::MonotonicTime now);

}  // namespace tovek::client
