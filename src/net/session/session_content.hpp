#pragma once
// The session content a resolution installs: the definitions in manifest
// order and the records built from them. Indices in replicated records
// count one kind of definition only (the n-th weapon definition); the
// definitions carry a table per kind, so each lookup here is one step.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "defs/composition.hpp"
#include "defs/definition.hpp"
#include "defs/loadout_resolution.hpp"
#include "defs/scene.hpp"
#include "defs/weather_index.hpp"
#include "net/indexed_definitions.hpp"
#include "net/jetpack_list.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

struct SessionContent {
    IndexedDefinitions definitions;
    // Loadouts that passed their validation, and what they resolved to.
    std::size_t loadouts = 0;
    std::vector<defs::ResolvedLoadout> loadout_table;
    // Present when the content defines weather; its profiles numbered once.
    std::optional<defs::IndexedWeather> weather;
    std::optional<defs::Scene> scene;
    // Stages of the composition's player lifecycle (none without one).
    std::size_t lifecycle_stages = 0;
    // The public composition the definitions came from (none in content
    // staged without a manifest): it numbers the client-mod actions.
    std::shared_ptr<const defs::ClientComposition> composition;
    // The ledger's share for the definitions (with their tables) and the
    // composition above when they are copies of an outside manifest's, kept
    // as long as they are.
    std::shared_ptr<const world::LoadingReservation> copies_charge;
    // The composition's actions that aim at a point, bit i for the i-th
    // action: they are sent on their own, never held.
    std::uint32_t point_actions = 0;
    // One per weapon carrying a jetpack, built at installation.
    std::vector<JetpackEntry> jetpack_controls;
    // Chat channels the enabled modules declare, beyond the two built in.
    std::size_t chat_channels = 0;
    // The composition offers the team-selection screen.
    bool team_selection = false;

    template <class T>
    std::size_t count() const noexcept {
        return definitions.count<T>();
    }
    // The index-th definition of kind T, or null.
    template <class T>
    const T* nth(std::size_t index) const noexcept {
        return definitions.nth<T>(index);
    }
    std::size_t teams() const noexcept { return count<defs::TeamDef>(); }
    std::size_t weapons() const noexcept { return count<defs::WeaponDef>(); }
    const defs::WeaponDef* weapon(std::size_t index) const noexcept { return nth<defs::WeaponDef>(index); }
};

}  // namespace tovek::net
