#pragma once
// Just enough of a match for the client's own requests to be answered the
// way a game server answers them: each connected player has a combat record
// that the replicated states carry; team requests are granted (the team
// becomes the player's), a weapon choice respawns the player holding that
// weapon with a full magazine, a tool switch changes the held weapon, a
// shot spends a round and a reload refills the magazine. Every request gets
// its result; nothing else (movement, hits, edits) is simulated.

#include <cstdint>
#include <optional>
#include <vector>

#include "defs/definition.hpp"
#include "protocol/game_message.hpp"

namespace tovek::test {

struct MatchPlayer {
    protocol::CombatState combat;
    // The last request of each kind and its answer: a request sent again
    // before its answer arrived gets the same answer, applied once.
    std::optional<protocol::Social> last_reply;
    std::optional<protocol::ActionResult> last_result;
};

class MatchPlay {
public:
    explicit MatchPlay(std::vector<defs::Definition> definitions);

    MatchPlayer join() const;
    // The answers to one request of the player (none for other messages).
    std::vector<protocol::GameMessage> answer(MatchPlayer& player, const protocol::GameMessage& request) const;

private:
    std::vector<const defs::WeaponDef*> weapons_;
    std::size_t teams_ = 0;
    std::vector<defs::Definition> definitions_;
};

}  // namespace tovek::test
