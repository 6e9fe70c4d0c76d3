#pragma once
// The own player's predicted steps. The client moves its own body ahead of
// the server with the inputs the server has not acknowledged yet, with the
// same arithmetic the server uses: the content's movement adjusted for
// aiming, the wind at the eye for the step's tick, the held jetpack engaged
// by its action bit. A body stuck in solid cells, or a dead player, is not
// stepped (the server does not step it either).

#include <cstdint>
#include <optional>
#include <span>

#include "net/jetpack_list.hpp"
#include "net/session/session_content.hpp"
#include "sim/object_records.hpp"
#include "sim/player_body.hpp"
#include "sim/tick_input.hpp"
#include "sim/tornado_record.hpp"
#include "sim/weather_state.hpp"
#include "world/world.hpp"

namespace tovek::net {

struct PredictionWorld {
    const world::World& world;
    const SessionContent& content;
    // The last replicated weather and tornadoes.
    const std::optional<sim::WeatherState>& weather;
    std::span<const sim::TornadoRecord> tornadoes;
};

// True when the body's box overlaps a solid cell.
bool body_cells(const world::World& world, const sim::PlayerBody& body) noexcept;

// The jetpack control of the combat state's jetpack weapon (the n-th weapon
// carrying a jetpack is the n-th control), or null.
const JetpackEntry* active_jetpack_control(const SessionContent& content, const sim::CombatState& combat) noexcept;

// The bit of `actions` that holds the control engaged.
bool jetpack_engaged(const JetpackEntry& control, std::uint32_t actions) noexcept;

// A released jetpack action stops burning at once (also when the body is
// not stepped this tick).
void release_unheld_jetpack(const SessionContent& content, sim::CombatState& combat, std::uint32_t actions) noexcept;

// One predicted step of the own player for `tick`: the unheld jetpack
// released, then, for a living player whose body is clear of solid cells,
// the body moved by one tick. `eye` is where the wind is felt.
void predict_own_step(sim::PlayerBody& body, sim::CombatState& combat, const sim::TickInput& input,
                      std::uint32_t tick, const world::Position& eye, const PredictionWorld& at);

// Valid input for the Playing step: forward and strafe in -1..1, finite
// angles with |pitch| <= 1.54 and |yaw| <= pi.
bool prediction_input_valid(const sim::TickInput& input) noexcept;

// The input the Playing step predicts and reports with: an invalid input
// becomes all zeros; a body in open space keeps a valid input whole;
// otherwise (no world, or the body overlaps unloaded terrain) only the aim
// and the active jetpack's held bit remain.
sim::TickInput sanitise_input(const sim::TickInput& input, const world::World* world, const sim::PlayerBody& body,
                              const SessionContent* content, const sim::CombatState& combat) noexcept;

}  // namespace tovek::net
