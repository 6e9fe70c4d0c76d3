#include "net/thrown_projectile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "sim/body_step.hpp"
#include "sim/clock.hpp"
#include "sim/projectile_sweep.hpp"

namespace tovek::net {
namespace {

constexpr float kRootThree = 1.7320508f;

ProjectileStepEvent no_event() noexcept { return {}; }

bool inside_box(const world::Position& p, const world::Position& low, const world::Position& high) noexcept {
    for (const bool below : world::Position::strictly_below(p, low))
        if (below) return false;
    for (const bool above : world::Position::strictly_below(high, p))
        if (above) return false;
    return true;
}

// A length rounded up to whole cells; one no cell range can hold (or not a
// number) becomes 2^62, which still adds to any cell without overflow in
// 128 bits and reaches every cell.
std::int64_t whole_cells_above(float length) noexcept {
    const double cells = std::ceil(static_cast<double>(length));
    return cells >= 0.0 && cells < 0x1p62 ? static_cast<std::int64_t>(cells) : std::int64_t{1} << 62;
}

// Whether a sphere of `reach` cells about a point of cell `c` can touch the
// cell range [low, high] on one axis; offsets lie in [0, 1), so one cell of
// slack beside the rounded-up reach covers them.
using Wide = __int128;
bool axis_near(std::int64_t c, std::int64_t low, std::int64_t high, Wide reach) noexcept {
    return Wide{c} + reach >= Wide{low} && Wide{c} - reach <= Wide{high};
}

// The slack of a cube of half-size `radius` beside a volume's reach: the
// half-size rounded down, since the volume's radius rounded up plus it is
// still at least the sum rounded down, and a sphere about an offset in
// [0, 1) of cell c reaches no further than c + 1 + that sum.
std::int64_t cube_slack(float radius) noexcept {
    const float down = std::floor(radius);
    return (down >= 0.0f && down < 0x1p62f ? static_cast<std::int64_t>(down) : std::int64_t{1} << 62) + 1;
}

bool volume_near(const ContactVolume& v, const world::Position& low, const world::Position& high,
                 std::int64_t slack) noexcept {
    const Wide k = Wide{v.reach_cells} + slack;
    return axis_near(v.centre.cell[0], low.cell[0], high.cell[0], k) &&
           axis_near(v.centre.cell[1], low.cell[1], high.cell[1], k) &&
           axis_near(v.centre.cell[2], low.cell[2], high.cell[2], k);
}

std::int64_t bucket_of(Wide cell) noexcept {
    const Wide least = std::numeric_limits<std::int64_t>::min();
    const Wide most = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp(cell, least, most)) >> ContactVolumeIndex::kBucketShift;
}

// The earliest hit among the volumes `each` visits, in the order it visits
// them: the first visited wins a tie.
template <class Each>
BodyHit earliest_hit(Each each, std::uint64_t owner, const world::Position& start, const sim::Vec3f& d, float radius) {
    const auto end = start.translate({d[0], d[1], d[2]});
    if (!end) return {};
    BodyHit best;
    const auto consider = [&](float t) {
        if (!best.hit || t < best.t) best = {true, t};
    };
    each([&](const ContactVolume& v) {
        if (v.player == owner) return;
        // The broad phase: the body's sphere against the cube's path.
        const auto nearest = sim::closest_point_on_segment(start, *end, v.centre);
        if (!nearest) return;
        const world::Vec3d g = v.centre.difference(*nearest);
        const double reach = static_cast<double>(v.radius) + static_cast<double>(kRootThree * radius);
        if (g[0] * g[0] + g[1] * g[1] + g[2] * g[2] > reach * reach) return;
        const sim::PartHit part = sim::sweep_cube_hit_model(start, d, radius, v.parts);
        if (part.part != sim::BodyPart::None) consider(part.at);
        if (v.shield) {
            const sim::CubeHit s = sim::sweep_cube_box(start, d, radius, v.shield->cell, v.shield->origin,
                                                       v.shield->axes, v.shield->bounds);
            if (s.hit) consider(s.fraction);
        }
    });
    return best;
}

}  // namespace

void build_contact_volumes(std::vector<ContactVolume>& volumes, std::span<const protocol::ReplicatedPlayer> players,
                           const defs::HumanoidDef& humanoid, const IndexedDefinitions& definitions) {
    for (const protocol::ReplicatedPlayer& p : players) {
        if (p.alive == 0) continue;
        const defs::WeaponDef* weapon = definitions.nth<defs::WeaponDef>(p.weapon);
        if (weapon == nullptr) continue;
        sim::BodyPose pose;
        pose.body.position = p.position;
        pose.body.crouched = p.crouched;
        pose.yaw = p.yaw;
        pose.pitch = p.pitch;
        ContactVolume v;
        v.player = p.id;
        const float half_height = (p.crouched ? sim::kCrouchedHeight : sim::kStandingHeight) / 2.0f;
        const auto centre = p.position.translate({0.0, static_cast<double>(half_height), 0.0});
        if (!centre) continue;
        v.centre = *centre;
        v.parts = sim::pose_hit_model(pose, humanoid);
        v.shield = sim::pose_shield_box(pose, *weapon);
        float r = sim::hit_model_radius(v.parts, v.centre);
        if (v.shield) r = std::max(r, sim::shield_box_radius(*v.shield, v.centre));
        // Rounded up so the broad phase never loses a body to rounding.
        v.radius = std::nextafter(r, std::numeric_limits<float>::infinity());
        v.reach_cells = whole_cells_above(v.radius);
        volumes.push_back(std::move(v));
    }
}

BodyHit projectile_body_hits(std::span<const ContactVolume> volumes, std::uint64_t owner,
                             const world::Position& start, const sim::Vec3f& d, float radius) {
    return earliest_hit(
        [&](const auto& test) {
            for (const ContactVolume& v : volumes) test(v);
        },
        owner, start, d, radius);
}

BodyHit projectile_body_hits(std::span<const ContactVolume> volumes, std::span<const std::uint32_t> which,
                             std::uint64_t owner, const world::Position& start, const sim::Vec3f& d, float radius) {
    return earliest_hit(
        [&](const auto& test) {
            for (const std::uint32_t i : which) test(volumes[i]);
        },
        owner, start, d, radius);
}

std::span<const ContactVolume> volumes_near_box(std::span<const ContactVolume> volumes, const world::Position& low,
                                                const world::Position& high, float radius) noexcept {
    const std::int64_t slack = cube_slack(radius);
    std::size_t first = volumes.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (!volume_near(volumes[i], low, high, slack)) continue;
        first = std::min(first, i);
        end = i + 1;
    }
    return first < end ? volumes.subspan(first, end - first) : std::span<const ContactVolume>{};
}

void ContactVolumeIndex::build(std::span<const ContactVolume> volumes) {
    clear();
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const ContactVolume& v = volumes[i];
        const auto at = static_cast<std::uint32_t>(i);
        if (v.reach_cells > kCellsPerBucket) {
            wide_.push_back(at);
            continue;
        }
        entries_.push_back(Entry{{v.centre.cell[0] >> kBucketShift, v.centre.cell[1] >> kBucketShift,
                                  v.centre.cell[2] >> kBucketShift},
                                 at});
    }
    std::sort(entries_.begin(), entries_.end());
    indexed_ = volumes.size();
}

void ContactVolumeIndex::clear() noexcept {
    entries_.clear();
    wide_.clear();
    indexed_ = 0;
}

void ContactVolumeIndex::near_box(std::span<const ContactVolume> volumes, const world::Position& low,
                                  const world::Position& high, float radius, std::vector<std::uint32_t>& out) const {
    out.clear();
    const std::int64_t slack = cube_slack(radius);
    const auto keep = [&](std::uint32_t i) {
        if (volume_near(volumes[i], low, high, slack)) out.push_back(i);
    };
    if (volumes.size() != indexed_) {
        for (std::size_t i = 0; i < volumes.size(); ++i) keep(static_cast<std::uint32_t>(i));
        return;
    }
    // A volume in a cube reaches at most a cube's cells beside its centre.
    const Wide k = Wide{kCellsPerBucket} + slack;
    std::array<std::int64_t, 3> first{};
    std::array<std::int64_t, 3> last{};
    for (int a = 0; a < 3; ++a) {
        first[a] = bucket_of(Wide{low.cell[a]} - k);
        last[a] = bucket_of(Wide{high.cell[a]} + k);
    }
    const Wide columns = (Wide{last[0]} - first[0] + 1) * (Wide{last[1]} - first[1] + 1);
    if (last[0] < first[0] || last[1] < first[1] || last[2] < first[2]) {
        // An empty box: nothing in a cube is near it.
    } else if (columns > static_cast<Wide>(entries_.size())) {
        // A box wider than the bodies are many: every body once.
        for (const Entry& e : entries_) keep(e.volume);
    } else {
        for (std::int64_t x = first[0];; ++x) {
            for (std::int64_t y = first[1];; ++y) {
                auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{{x, y, first[2]}, 0});
                for (; it != entries_.end() && it->bucket[0] == x && it->bucket[1] == y && it->bucket[2] <= last[2]; ++it)
                    keep(it->volume);
                if (y == last[1]) break;
            }
            if (x == last[0]) break;
        }
    }
    for (const std::uint32_t i : wide_) keep(i);
    std::sort(out.begin(), out.end());
}

ProjectileStepEvent step_thrown_projectile(world::Position& p, sim::Vec3f& v, const world::World& world,
                                           const defs::ProjectileMotion& m, const sim::Vec3f& wind,
                                           std::span<const ContactVolume> volumes, std::uint64_t owner) {
    ContactVolumeIndex index;
    index.build(volumes);
    return step_thrown_projectile(p, v, world, m, wind, volumes, index, owner);
}

ProjectileStepEvent step_thrown_projectile(world::Position& p, sim::Vec3f& v, const world::World& world,
                                           const defs::ProjectileMotion& m, const sim::Vec3f& wind,
                                           std::span<const ContactVolume> volumes, const ContactVolumeIndex& index,
                                           std::uint64_t owner) {
    if (!sim::projectile_inputs_valid(p, v, m, wind)) return no_event();
    const float r = m.radius;
    // A cube already at an edge of the world or of what the world knows
    // waits there. One inside terrain is freed below instead: the first
    // contact of a grenade thrown from a wall must be a real one.
    if (const sim::BoxContact start = sim::classify_box_overlap(p, r, world); start.kind == sim::ContactKind::Boundary)
        return {start.kind, start, 0.0f};
    if (!sim::box_is_admitted(p, r, world)) return no_event();
    if (sim::free_embedded_cube(p, v, r, world, false) == sim::CubeFreeing::Stuck) return no_event();

    const sim::Vec3f air = m.air_drag > 0.0f ? sim::air_velocity_at(world, p, wind, m.air_shelter) : sim::Vec3f{};
    const auto plan = sim::plan_projectile_tick(p, v, air, m, world);
    if (!plan) {
        v = {0.0f, 0.0f, 0.0f};
        return no_event();
    }
    const float h = plan->substep_seconds;
    // Bodies are sorted out once for the whole tick against its box: the
    // substeps test only those near it. Water flow can carry a substep out
    // of the box; such a substep looks up those near its own move.
    std::vector<std::uint32_t> near;
    index.near_box(volumes, plan->low, plan->high, r, near);
    std::vector<std::uint32_t> near_move;
    const auto test_bodies = [&](const world::Position& at, const sim::Vec3f& d, float radius) {
        const auto end = at.translate({d[0], d[1], d[2]});
        std::span<const std::uint32_t> which = near;
        if (end && !(inside_box(at, plan->low, plan->high) && inside_box(*end, plan->low, plan->high))) {
            world::Position low;
            world::Position high;
            for (int a = 0; a < 3; ++a) {
                low.cell[a] = std::min(at.cell[a], end->cell[a]);
                high.cell[a] = std::max(at.cell[a], end->cell[a]);
            }
            index.near_box(volumes, low, high, radius, near_move);
            which = near_move;
        }
        const BodyHit hit = projectile_body_hits(volumes, which, owner, at, d, radius);
        return sim::BodyTestResult{hit.hit, hit.t};
    };
    // Without water near, the tick is one substep whose move stays in the
    // box, so with no body near there is nothing to test.
    sim::BodyTest bodies;
    if (!near.empty() || (plan->water.volume > 0.0f && !volumes.empty())) bodies = test_bodies;
    float elapsed = 0.0f;
    for (std::uint32_t sub = 0; sub < plan->substeps; ++sub) {
        const world::Position before = p;
        const sim::Vec3f velocity_before = v;
        if (!sim::apply_substep_forces(p, v, h, air, *plan, m, world)) {
            v = {0.0f, 0.0f, 0.0f};
            return no_event();
        }
        const sim::BoxContact contact = sim::first_box_contact(p, {v[0] * h, v[1] * h, v[2] * h}, r, world, bodies);
        if (contact.kind == sim::ContactKind::None) {
            elapsed += h;
            continue;
        }
        // Blocked at once by an edge: the grenade waits where it was.
        if (contact.kind == sim::ContactKind::Boundary && contact.t == 0.0f) {
            p = before;
            v = velocity_before;
        }
        const float time = std::clamp((elapsed + h * contact.t) / sim::kTickSeconds, 0.0f, 1.0f);
        return {contact.kind, contact, time};
    }
    return no_event();
}

}  // namespace tovek::net
