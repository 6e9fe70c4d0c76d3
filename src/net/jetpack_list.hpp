#pragma once
// The session's jetpacks, built once when a world and its definitions are
// installed: one entry per weapon that carries a jetpack, its action handle
// resolved to the number of that action among the composition's declared
// actions, so that each tick can find the held-action bit without a lookup.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "defs/composition.hpp"
#include "defs/weapon_body.hpp"

namespace tovek::net {

inline constexpr const char* kInvalidJetpackControl = "Invalid jetpack control";

// The weapon's jetpack as defined, with its action's number.
struct JetpackEntry {
    defs::JetpackDef jetpack;
    std::uint8_t action_index = 0;
    friend bool operator==(const JetpackEntry&, const JetpackEntry&) = default;
};

// In definition order; one handle that names no declared action fails the
// whole list with kInvalidJetpackControl.
core::Result<std::vector<JetpackEntry>> build_jetpack_list(std::span<const defs::Definition> definitions,
                                                           const defs::ClientComposition& composition);

}  // namespace tovek::net
