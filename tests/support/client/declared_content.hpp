#pragma once
// Session content that declares only what the interface shows: two teams,
// and apart from them the full map (a navigation definition) and the team
// and weapon screens (a module's selection screens).

#include <memory>

#include "defs/composition.hpp"
#include "net/session/session_content.hpp"

namespace tovek::test {

inline net::SessionContent two_teams() {
    net::SessionContent content;
    content.definitions.emplace_back(defs::TeamDef{"team.red", "Red", {200, 40, 40}});
    content.definitions.emplace_back(defs::TeamDef{"team.blue", "Blue", {40, 40, 200}});
    return content;
}

inline void declare_map_and_selection(net::SessionContent& content) {
    defs::Navigation navigation;
    navigation.id = "navigation.default";
    content.definitions.emplace_back(navigation);
    auto composition = std::make_shared<defs::ClientComposition>();
    defs::PublicMod mod;
    mod.enabled = true;
    mod.metadata.presentation.ui.selection = defs::SelectionUi{"CHOOSE TEAM", "CHOOSE WEAPON", {}, false};
    composition->mods.push_back(mod);
    content.composition = composition;
}

}  // namespace tovek::test
