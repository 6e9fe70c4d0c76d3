#pragma once
// Players of the server's own for a busy match: they join the match two
// teams at a time, walk in circles and shoot, mostly wide, at the nearest
// enemy they see, a client's player or one of their own, sparing one just
// spawned; one of
// them throws a grenade every three seconds and, where the content has a
// smoke grenade, one throws smoke every ten seconds; another builds a
// block and takes it away a second later. Their requests go through the match as a client's do, so
// a client watching sees them move, die, respawn and change the terrain.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/loopback/server/match_play.hpp"

namespace tovek::test {

class MatchBots {
public:
    // `count` players with session numbers from `first_id` on.
    explicit MatchBots(std::size_t count, std::uint64_t first_id = 9001);
    // One server tick of every bot: its input and its requests; returns
    // what the match answered for every player to hear.
    std::vector<Delivery> step(MatchPlay& match);
    // While held, the bots still walk, aim and can be shot, but neither
    // shoot, throw nor build (a block one built goes at once): a scripted
    // player then tries what needs a quiet moment without being cut down
    // in the middle of it.
    void hold_fire(bool held) { holding_fire_ = held; }
    // Told to stand still, they go back to their team's spawn (choosing
    // their weapon anew, as any player may) and stand there: a target a
    // scripted player knows where to find and whose sight can stay on it
    // when the client draws only a few frames a second.
    // Told to aim true, every shot goes where they aim, at any range: a
    // scripted player that must be shot, or see a kill, gets one soon.
    void aim_true(bool aimed) { aiming_true_ = aimed; }
    void stand_still(bool still) {
        if (still && !standing_still_) going_home_ = true;
        standing_still_ = still;
    }

private:
    struct Bot {
        std::uint64_t id = 0;
        std::uint32_t request = 0;
        std::uint32_t social = 0;
        float heading = 0.0f;
        // The enemy it aims at (0: none in sight) and the tick it first saw it.
        std::uint64_t target = 0;
        std::uint32_t sighted_at = 0;
        std::uint64_t luck = 0;  // its draws of which shots go true
        // Where it stood at its last check, the ticks since, and whether it
        // got nowhere in between.
        std::array<double, 2> was{};
        std::uint32_t since_check = 0;
        bool stuck = false;
        std::optional<world::Cell3> built;  // the block it placed last
    };
    static void forward(const Bot& bot, std::vector<Delivery> from, std::vector<Delivery>& out);
    void request(MatchPlay& match, Bot& bot, const protocol::GameMessage& message, std::vector<Delivery>& out);
    void act(MatchPlay& match, Bot& bot, protocol::Action action, float yaw, float pitch, std::vector<Delivery>& out);
    void edit(MatchPlay& match, Bot& bot, const world::Cell3& cell, bool place, float yaw, std::vector<Delivery>& out);

    std::vector<Bot> bots_;
    std::uint32_t tick_ = 0;
    bool joined_ = false;
    bool holding_fire_ = false;
    bool standing_still_ = false;
    bool aiming_true_ = false;
    bool going_home_ = false;
};

}  // namespace tovek::test
