#pragma once
// Proves, once when the client's own presentation is set up, that every
// model and sound it will look up by role name is declared with the right
// kind, and that the definitions it cannot simulate or draw without exist.

#include <span>
#include <string_view>

#include "core/result.hpp"
#include "defs/content_roles.hpp"
#include "defs/definition.hpp"

namespace tovek::defs {

struct ClientComposition;

// Fails with "<contract> requires declared <Model|Audio> role <name>" when
// the composition's role table lacks the name or holds it with the other
// kind.
core::Status<> require_role(const ClientComposition& composition, std::string_view name, AssetKind kind);

// The client simulates its own player and the others' hit boxes from the
// first movement and humanoid definitions: content without either is
// refused with "native player simulation requires a movement definition" or
// "... a humanoid hitbox definition".
core::Status<> require_player_simulation(std::span<const Definition> definitions);

// Run after validate_public_composition succeeded on the same composition.
core::Status<> bind_native_presentation(const ClientComposition& composition);

}  // namespace tovek::defs
