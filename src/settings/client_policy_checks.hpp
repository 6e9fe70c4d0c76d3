#pragma once
// The player's consent to client mods, checked: the policy itself, each
// session component, whether a grant covers a component, and the plan of
// the mods that will run (required and selected ones with everything they
// depend on, in dependency order, each covered by a grant and owning its
// HUD panels alone).

#include <span>
#include <vector>

#include "core/result.hpp"
#include "defs/client_components.hpp"
#include "settings/client_policy.hpp"

namespace tovek::settings {

// "client policy byte budget exceeded", "invalid independent client-code
// grant" or "selected client mod has no independent grant".
core::Status<> validate_client_policy(const Policy& policy);

// The declaration, its presentation contract, the hashes and the
// configuration resolved against itself.
using defs::check_component;

// "client mod {id} ({hash}) needs an independent code grant" unless a grant
// names the same id, hash and contract and allows every permission.
core::Status<> grant_covers(std::span<const Grant> grants, const defs::Component& component);

core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                    const std::vector<defs::Component>& local, const Policy& policy);

}  // namespace tovek::settings
