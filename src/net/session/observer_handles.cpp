/*
 * Copies the sample's team, weapon, loadout and link into an otherwise default player, so that
 * invalid_players judges observers and replicated players by one rule.
 */
#include "net/session/observer_handles.hpp"

#include <span>

#include "net/session/handler_checks.hpp"

namespace tovek::net {

bool observer_handles_undefined(const protocol::ObservedPlayer& sample, const SessionContent& content) noexcept {
    protocol::ReplicatedPlayer handles;
    handles.team = sample.team;
    handles.weapon = sample.weapon;
    handles.loadout = sample.loadout;
    handles.link = sample.link;
    return invalid_players(std::span(&handles, 1), content);
}

}  // namespace tovek::net
