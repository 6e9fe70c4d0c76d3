#pragma once
// Where a cube-shaped projectile may be and where a moving one first touches
// something: the cells a cube covers, whether they block, whether the world
// around the cube is resolved enough to simulate it, and swept first-contact
// tests against cells (and a caller's body test).
//
// The world model has no separately stored uniform regions: terrain that is
// not known yet is the one unresolved state, and it is reported as a column
// that is not open.

#include <array>
#include <cstdint>
#include <functional>

#include "sim/wind_exposure.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

enum class ContactKind : std::uint8_t { Voxel = 0, Body = 1, Boundary = 2, None = 255 };

// Detail of a boundary contact.
inline constexpr std::uint8_t kOutsideBounds = 0;
inline constexpr std::uint8_t kUniformNode = 1;
inline constexpr std::uint8_t kColumnNotOpen = 2;
inline constexpr std::uint8_t kNoDetail = 255;

struct BoxContact {
    ContactKind kind = ContactKind::None;
    std::uint8_t detail = kNoDetail;
    Vec3f normal{};
    world::Cell3 cell{};
    float t = 0.0f;
    friend bool operator==(const BoxContact&, const BoxContact&) = default;
};

// The caller's test against bodies: given the position, displacement and
// radius, whether it hits and at which fraction.
struct BodyTestResult {
    bool hit = false;
    float t = 0.0f;
};
using BodyTest = std::function<BodyTestResult(const world::Position&, const Vec3f&, float)>;

struct CellContact {
    bool hit = false;
    float t = 0.0f;
    std::array<std::int32_t, 3> normal{};
};

bool box_blocked(const world::Position& p, float half_size, const world::World& world, bool open_sky) noexcept;
bool box_is_admitted(const world::Position& p, float radius, const world::World& world) noexcept;
BoxContact classify_box_overlap(const world::Position& p, float radius, const world::World& world) noexcept;
// Moves the position to the first contact (or by the whole displacement).
BoxContact first_box_contact(world::Position& position, const Vec3f& d, float radius, const world::World& world,
                             const BodyTest& body_test);
CellContact swept_box_cell_contact(const world::Position& p, const Vec3f& d, const world::Cell3& cell,
                                   float radius) noexcept;

}  // namespace tovek::sim
