#pragma once
// Predicates over replicated simulation records: how close to the edge of
// the representable world a body may stand, how fast it may move, which
// phases are legal, and how a resting object sits on the face of its cell.
// Each answers true or false; none says which rule failed.

#include <array>
#include <cstdint>

#include "sim/player_body.hpp"
#include "world/position.hpp"

namespace tovek::sim {

// The resting attachment of an object: a cell and the outward normal of the
// face it rests on.
struct Anchor {
    world::Cell3 cell{};
    std::array<std::int32_t, 3> normal{};
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

inline constexpr float kBodySpeedBound = 341.01935f;
inline constexpr float kObjectSpeedBound = 425.01935f;

// The box from (-0.45, -0.0001, -0.45) to (0.45, 3.7, 0.45) around p forms.
bool body_box_representable(const world::Position& p) noexcept;
bool body_state_valid(const PlayerBody& body) noexcept;
bool rest_position_valid(const Anchor& anchor, const world::Position& p) noexcept;

}  // namespace tovek::sim
