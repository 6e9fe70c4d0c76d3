#pragma once
// One tick of a contact-fused grenade on the client: the same air, water and
// gravity as every projectile, moved through the world and against the
// living players' bodies (never its owner's) until the first contact, which
// is reported with the fraction of the tick at which it happened.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "defs/body.hpp"
#include "defs/definition.hpp"
#include "net/indexed_definitions.hpp"
#include "protocol/player_records.hpp"
#include "sim/hit_volumes.hpp"
#include "sim/projectile_contact.hpp"
#include "world/world.hpp"

namespace tovek::net {

// One living player as contact-fused grenades meet it: the posed hit boxes,
// the shield the held weapon may carry, and a radius around the body centre
// that holds them all.
struct ContactVolume {
    std::uint64_t player = 0;
    world::Position centre;
    sim::HitModel parts;
    std::optional<sim::ShieldBox> shield;
    float radius = 0.0f;
    std::int64_t reach_cells = 0;  // the radius rounded up to whole cells
    // The hit boxes and the shield on the world axes: a path clear of them
    // meets neither.
    sim::SweptBoxBounds bounds;
};

// Appends one volume per living player whose weapon names a weapon
// definition.
void build_contact_volumes(std::vector<ContactVolume>& volumes, std::span<const protocol::ReplicatedPlayer> players,
                           const defs::HumanoidDef& humanoid, const IndexedDefinitions& definitions);

struct BodyHit {
    bool hit = false;
    float t = 0.0f;
};
// The earliest hit of a cube of half-size `radius` moved by `displacement`
// against every volume but the owner's; the first listed wins a tie.
BodyHit projectile_body_hits(std::span<const ContactVolume> volumes, std::uint64_t owner,
                             const world::Position& start, const sim::Vec3f& displacement, float radius);

// The volumes of a state sorted once into a grid over their centres, its
// cells as fine as the bodies' count allows over their extent (those whose
// reach is wider than `kWideReach` cells kept apart), so that each grenade
// step looks only at the bodies in the grid cells its box can reach.
class ContactVolumeIndex {
public:
    static constexpr std::int64_t kWideReach = 16;

    void build(std::span<const ContactVolume> volumes);
    void clear() noexcept;
    // The most heap a build over n volumes takes, its passing copy included.
    static std::uint64_t bytes_for(std::size_t n) noexcept;
    // The positions, in list order, of the volumes whose bounding sphere,
    // widened as the body test widens it for a cube of half-size `radius`,
    // can reach a path that stays inside the cells [low, high]: every
    // volume the body test's own broad phase passes for such a path, few
    // others. A list other than the one indexed (by its length) is tested
    // whole.
    void near_box(std::span<const ContactVolume> volumes, const world::Position& low, const world::Position& high,
                  float radius, std::vector<std::uint32_t>& out) const;

private:
    // What the test reads of a volume, kept together for the walk.
    struct Member {
        world::Cell3 cell{};
        world::Offset3 offset{};
        float radius = 0.0f;
        std::uint32_t volume = 0;
    };
    world::Cell3 origin_{};              // the least centre cell on each axis
    std::array<std::int64_t, 3> size_{};  // grid cells on each axis
    int shift_ = 0;                       // a grid cell is 2^shift_ cells a side
    // The members of grid cell g (x fastest, then y, then z) are
    // members_[starts_[g], starts_[g + 1]), each cell's in list order.
    std::vector<std::uint32_t> starts_;
    std::vector<Member> members_;
    std::vector<std::uint32_t> wide_;  // in list order
    float radius_most_ = 0.0f;         // of the members
    std::size_t indexed_ = 0;
};

// The earliest hit, as above, against the listed positions of `volumes`
// only (in list order).
BodyHit projectile_body_hits(std::span<const ContactVolume> volumes, std::span<const std::uint32_t> which,
                             std::uint64_t owner, const world::Position& start, const sim::Vec3f& displacement,
                             float radius);

struct ProjectileStepEvent {
    sim::ContactKind kind = sim::ContactKind::None;
    sim::BoxContact contact;  // as the contact test reported it
    float time = 0.0f;        // fraction of the tick
};

// The lists of bodies a step looks up, kept from step to step so that
// thousands of grenades do not each allocate their own.
struct ContactScratch {
    std::vector<std::uint32_t> near;       // near the tick's box
    std::vector<std::uint32_t> near_move;  // near a move that leaves it
};

// `index` is built from `volumes`.
ProjectileStepEvent step_thrown_projectile(world::Position& position, sim::Vec3f& velocity,
                                           const world::World& world, const defs::ProjectileMotion& motion,
                                           const sim::Vec3f& wind, std::span<const ContactVolume> volumes,
                                           const ContactVolumeIndex& index, ContactScratch& scratch,
                                           std::uint64_t owner);
// The same with an index built for this step alone.
ProjectileStepEvent step_thrown_projectile(world::Position& position, sim::Vec3f& velocity,
                                           const world::World& world, const defs::ProjectileMotion& motion,
                                           const sim::Vec3f& wind, std::span<const ContactVolume> volumes,
                                           std::uint64_t owner);

}  // namespace tovek::net
