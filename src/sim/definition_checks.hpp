#pragma once
// The numeric bounds of the definition records that the simulation checks
// again right before it uses them: a movement, a jetpack and its mount.

#include "defs/body.hpp"
#include "defs/weapon_body.hpp"
#include "defs/weapon_view.hpp"

namespace tovek::sim {

bool movement_valid(const defs::Movement& m) noexcept;
bool held_valid(const defs::HeldDef& h) noexcept;
bool jetpack_def_valid(const defs::JetpackDef& d) noexcept;
// "mod." + identity up to the first dot after the first slash + "." + name.
bool is_public_action_handle(std::string_view text) noexcept;

}  // namespace tovek::sim
