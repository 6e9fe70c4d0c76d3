/*
 * Writes a capability as a JSON object and compares its exclusive flag with two fixed lists of
 * ids. The lists share no id, so an id demands one policy at most, and an id in neither list
 * passes with either flag. Writing does not run the policy check; a caller that needs it calls
 * check_capability_policy itself.
 */
#include "defs/capability.hpp"

#include <algorithm>
#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {

namespace {

// The count must match the rows: a spare slot would be empty text, and an empty id would then be
// found in the list.
constexpr std::array<std::string_view, 25> kExclusive{
    "game.teams",           "game.damage",         "game.weapons",         "game.players",
    "game.markers",         "game.targets",        "game.movement",        "game.resupply",
    "game.resources",       "world.building",      "game.navigation",      "world.lightning",
    "game.team_signals",    "game.map_supplies",   "world.environment",    "game.damage_policy",
    "player.block_color",   "server.permissions",  "server.map_control",   "game.team_selection",
    "game.control_points",  "player.block_supply", "game.player_lifecycle", "server.environment_control",
    "game.primary_scoring_policy"};

constexpr std::array<std::string_view, 13> kComposable{
    "game.bots",      "server.ban",      "chat.filter",     "server.kick",          "server.mute",
    "server.maps",    "server.roster",   "damage_filter",   "server.notices",       "server.storage",
    "server.commands", "server.environment", "server.announcements"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view id) noexcept {
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

void write(json::Writer& w, const Capability& r) {
    Fields f(w);
    f.field("id", r.id).field("exclusive", r.exclusive);
    f.end();
}

core::Status<> check_capability_policy(const Capability& c) {
    std::string_view required;
    // The two tests need opposite flags, so the second cannot overwrite the first. An id of
    // game.teams with exclusive false sets required to "exclusive" and fails below.
    if (!c.exclusive && listed(kExclusive, c.id)) required = "exclusive";
    if (c.exclusive && listed(kComposable, c.id)) required = "composable";
    if (required.empty()) return core::ok_unit;
    return core::fail(core::invalid_data("capability " + c.id + " requires " + std::string(required) + " policy"));
}

}  // namespace tovek::defs
