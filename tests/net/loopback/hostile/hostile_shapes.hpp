#pragma once
// The shapes a hostile server plays: each one a list a peer may send, filled
// to `cap` with the worst values the wire admits, or to `small` as a sound
// server would. A shape is one table entry: how the session is described
// and what each state (and what rides beside it) holds.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "net/loopback/server/join_fixtures.hpp"
#include "protocol/game_message.hpp"

namespace tovek::test::hostile {

// What one state of a shape sends: the state, social event bodies (numbered
// and logged by the server), and other messages as they are.
struct ShapeStep {
    protocol::ReplicatedState state;
    std::vector<protocol::social::EventKind> events;
    std::vector<protocol::GameMessage> messages;
};

struct ShapeInput {
    std::size_t n = 0;           // elements of this run: the shape's small size or its cap
    std::uint32_t number = 0;    // the state's number, from 1
    std::uint32_t tick = 0;      // the server tick it carries
    std::mt19937_64* random = nullptr;
    const JoinFixture* fixture = nullptr;
};

struct Shape {
    std::string_view name;
    std::string_view what;  // the list and its values, as the report prints it
    std::size_t small = 0;
    std::size_t cap = 0;
    // Social events flow and some are lost: the benchmark counts resyncs.
    bool events_lost = false;
    // The served session at this size (its capacity, its weather).
    void (*describe)(ServedSession& served, std::size_t n) = nullptr;
    // Fills one state from the served one (already in `step.state`).
    void (*next)(const ShapeInput& in, ShapeStep& step) = nullptr;
    // Which social events of the flow are lost the first time they go
    // (their sequence numbers).
    bool (*lost)(std::uint32_t sequence) = nullptr;
    // The content's team definitions.
    std::size_t teams = 2;
    // The Team screen (open on joining) stays open; otherwise the client
    // closes it and plays in the game view, where the players are drawn.
    bool team_screen = false;
    // The content adds a launcher whose shells go off on contact (the
    // weapon after the smoke grenade).
    bool launcher = false;
    // Every model role shares one model at the face cap, and the block tool
    // colours its blocks.
    bool model_at_face_cap = false;
    // The content at this size, from the join fixture's variant.
    void (*content)(FixtureVariant& variant, std::size_t n) = nullptr;
};

std::span<const Shape> shapes();
const Shape* find_shape(std::string_view name);

}  // namespace tovek::test::hostile
