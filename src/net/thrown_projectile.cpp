#include "net/thrown_projectile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/numeric.hpp"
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
std::int64_t whole_cells_above(double length) noexcept {
    const double cells = std::ceil(static_cast<double>(length));
    return cells >= 0.0 && cells < 0x1p62 ? static_cast<std::int64_t>(cells) : std::int64_t{1} << 62;
}

using Wide = __int128;
double cell_difference(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t d = 0;
    if (__builtin_sub_overflow(a, b, &d)) return core::i128_to_double(Wide{a} - Wide{b});
    return static_cast<double>(d);
}

// A box of cells as the index meets it for a cube of one half-size: which
// volumes' spheres can reach a path inside it.
class PathBox {
public:
    PathBox(const world::Position& low, const world::Position& high, float radius) noexcept
        : low_(low.cell), widened_(static_cast<double>(kRootThree * radius)) {
        for (int a = 0; a < 3; ++a) {
            extent_[a] = cell_difference(high.cell[a], low.cell[a]) + 1.0;
            // The body test's nearest point on the path, rounded through
            // floats, may stray from the box by about 2^-23 of its extent.
            slack_[a] = 0x1p-20 * (extent_[a] + 1.0);
        }
        empty_ = high.cell[0] < low.cell[0] || high.cell[1] < low.cell[1] || high.cell[2] < low.cell[2];
    }

    // No path stays inside an empty box.
    bool empty() const noexcept { return empty_; }

    // Whether the body test's broad phase can pass a volume of this centre
    // and radius for a path inside the box: the sphere, its reach formed as
    // the test forms it, from the box widened by the slacks. Each margin is
    // far above what the test rounds; a reach that is not a number is kept,
    // as the test keeps it.
    bool sphere_may_reach(const world::Cell3& cell, const world::Offset3& offset, float radius) const noexcept {
        double gap2 = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double c = cell_difference(cell[a], low_[a]) + static_cast<double>(offset[a]);
            const double slack = slack_[a] + 0x1p-40 * std::fabs(c);
            double gap = 0.0;
            if (c < -slack) gap = -slack - c;
            if (c > extent_[a] + slack) gap = c - extent_[a] - slack;
            gap2 += gap * gap;
        }
        const double reach = (static_cast<double>(radius) + widened_) * (1.0 + 0x1p-20);
        return !(gap2 > reach * reach);
    }

    // The cells a centre may lie in on axis a for a volume whose radius is
    // at most `radius_most` in size to be kept: [low - below, high + above].
    std::pair<std::int64_t, std::int64_t> centre_reach(int a, float radius_most) const noexcept {
        const double reach = (static_cast<double>(radius_most) + widened_) * (1.0 + 0x1p-20);
        const double x = reach + slack_[a] + 0x1p-39 * (extent_[a] + reach + 2.0);
        // c >= -x with an offset below 1 puts the cell at least -ceil(x)
        // from low; c <= extent + x puts it at most floor(x) + 1 past high.
        return {whole_cells_above(x), whole_cells_above(std::floor(x) + 1.0)};
    }

private:
    world::Cell3 low_{};
    double widened_ = 0.0;  // the cube's part of the test's reach
    std::array<double, 3> extent_{};
    std::array<double, 3> slack_{};
    bool empty_ = false;
};

// The earliest hit among the volumes `each` visits, in the order it visits
// them, until its test answers that nothing later can change it: the first
// visited wins a tie.
template <class Each>
BodyHit earliest_hit(Each each, std::uint64_t owner, const world::Position& start, const sim::Vec3f& d, float radius) {
    const auto end = start.translate({d[0], d[1], d[2]});
    if (!end) return {};
    BodyHit best;
    const auto consider = [&](float t) {
        if (!best.hit || t < best.t) best = {true, t};
    };
    // Whether a later volume can still change the answer: contacts are
    // fractions in [0, 1], so none comes before one at the start.
    const auto open = [&] { return !best.hit || best.t > 0.0f; };
    each([&](const ContactVolume& v) {
        if (v.player == owner) return open();
        // The broad phase: the boxes' bounds on the world axes, then the
        // body's sphere against the cube's path.
        if (!v.bounds.cube_path_may_meet(start, d, radius)) return open();
        const auto nearest = sim::closest_point_on_segment(start, *end, v.centre);
        if (!nearest) return open();
        const world::Vec3d g = v.centre.difference(*nearest);
        const double reach = static_cast<double>(v.radius) + static_cast<double>(kRootThree * radius);
        if (g[0] * g[0] + g[1] * g[1] + g[2] * g[2] > reach * reach) return open();
        const sim::PartHit part = sim::sweep_cube_hit_model(start, d, radius, v.parts);
        if (part.part != sim::BodyPart::None) consider(part.at);
        if (v.shield) {
            const sim::CubeHit s = sim::sweep_cube_box(start, d, radius, v.shield->cell, v.shield->origin,
                                                       v.shield->axes, v.shield->bounds);
            if (s.hit) consider(s.fraction);
        }
        return open();
    });
    return best;
}

}  // namespace

void build_contact_volumes(std::vector<ContactVolume>& volumes, std::span<const protocol::ReplicatedPlayer> players,
                           const defs::HumanoidDef& humanoid, const IndexedDefinitions& definitions) {
    // A volume is large: growing the list one doubling at a time would copy
    // every body several times over.
    volumes.reserve(volumes.size() + players.size());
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
        v.bounds = sim::SweptBoxBounds(v.parts.cell);
        v.bounds.add_model(v.parts);
        if (v.shield) v.bounds.add_box(v.shield->cell, v.shield->origin, v.shield->axes, v.shield->bounds);
        volumes.push_back(std::move(v));
    }
}

BodyHit projectile_body_hits(std::span<const ContactVolume> volumes, std::uint64_t owner,
                             const world::Position& start, const sim::Vec3f& d, float radius) {
    return earliest_hit(
        [&](const auto& test) {
            for (const ContactVolume& v : volumes)
                if (!test(v)) return;
        },
        owner, start, d, radius);
}

BodyHit projectile_body_hits(std::span<const ContactVolume> volumes, std::span<const std::uint32_t> which,
                             std::uint64_t owner, const world::Position& start, const sim::Vec3f& d, float radius) {
    return earliest_hit(
        [&](const auto& test) {
            for (const std::uint32_t i : which)
                if (!test(volumes[i])) return;
        },
        owner, start, d, radius);
}

namespace {

// The grid cells an index over n bodies may hold at most.
Wide most_grid_cells(std::size_t n) noexcept { return Wide{4} * static_cast<Wide>(n) + 64; }

}  // namespace

std::uint64_t ContactVolumeIndex::bytes_for(std::size_t n) noexcept {
    // Each body is a member (twice while they are placed) or wide; each
    // grid cell has a start and, while members are placed, a next slot.
    const auto cells = static_cast<std::uint64_t>(most_grid_cells(n)) + 1;
    return std::uint64_t{n} * (2 * sizeof(Member) + sizeof(std::uint32_t)) + 2 * cells * sizeof(std::uint32_t);
}

void ContactVolumeIndex::build(std::span<const ContactVolume> volumes) {
    clear();
    indexed_ = volumes.size();
    // Once, so that neither list outgrows what it was charged for.
    members_.reserve(volumes.size());
    wide_.reserve(volumes.size());
    std::array<std::int64_t, 3> most{};
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const ContactVolume& v = volumes[i];
        const auto at = static_cast<std::uint32_t>(i);
        if (v.reach_cells > kWideReach) {
            wide_.push_back(at);
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            origin_[a] = members_.empty() ? v.centre.cell[a] : std::min(origin_[a], v.centre.cell[a]);
            most[a] = members_.empty() ? v.centre.cell[a] : std::max(most[a], v.centre.cell[a]);
        }
        // In size: a negative radius reaches as far as its square does.
        radius_most_ = std::max(radius_most_, std::fabs(v.radius));
        members_.push_back(Member{v.centre.cell, v.centre.offset, v.radius, at});
    }
    if (members_.empty()) return;
    // The finest grid of at most about four cells a body over the centres'
    // extent.
    const Wide most_cells = most_grid_cells(members_.size());
    std::array<Wide, 3> span{};
    for (int a = 0; a < 3; ++a) span[a] = Wide{most[a]} - origin_[a];
    for (shift_ = 0;; ++shift_) {
        Wide cells = 1;
        bool fits = true;
        for (int a = 0; a < 3 && fits; ++a) {
            cells *= (span[a] >> shift_) + 1;
            fits = cells <= most_cells;
        }
        if (fits) break;
    }
    for (int a = 0; a < 3; ++a) size_[a] = static_cast<std::int64_t>((span[a] >> shift_) + 1);
    const auto grid_cell = [&](const world::Cell3& c) {
        std::array<std::size_t, 3> g{};
        for (int a = 0; a < 3; ++a) g[a] = static_cast<std::size_t>((Wide{c[a]} - origin_[a]) >> shift_);
        return g[0] + static_cast<std::size_t>(size_[0]) * (g[1] + static_cast<std::size_t>(size_[1]) * g[2]);
    };
    starts_.assign(static_cast<std::size_t>(size_[0] * size_[1] * size_[2]) + 1, 0);
    for (const Member& m : members_) ++starts_[grid_cell(m.cell) + 1];
    for (std::size_t g = 1; g < starts_.size(); ++g) starts_[g] += starts_[g - 1];
    // Placed in list order, so each cell's run stays in it.
    std::vector<Member> placed(members_.size());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (const Member& m : members_) placed[next[grid_cell(m.cell)]++] = m;
    members_ = std::move(placed);
}

void ContactVolumeIndex::clear() noexcept {
    origin_ = {};
    size_ = {};
    shift_ = 0;
    starts_.clear();
    members_.clear();
    wide_.clear();
    radius_most_ = 0.0f;
    indexed_ = 0;
}

void ContactVolumeIndex::near_box(std::span<const ContactVolume> volumes, const world::Position& low,
                                  const world::Position& high, float radius, std::vector<std::uint32_t>& out) const {
    out.clear();
    const PathBox box(low, high, radius);
    if (box.empty()) return;
    const auto keep_volume = [&](std::uint32_t i) {
        const ContactVolume& v = volumes[i];
        if (box.sphere_may_reach(v.centre.cell, v.centre.offset, v.radius)) out.push_back(i);
    };
    if (volumes.size() != indexed_) {
        for (std::size_t i = 0; i < volumes.size(); ++i) keep_volume(static_cast<std::uint32_t>(i));
        return;
    }
    const auto keep = [&](const Member& m) {
        if (box.sphere_may_reach(m.cell, m.offset, m.radius)) out.push_back(m.volume);
    };
    std::array<std::int64_t, 3> first{};
    std::array<std::int64_t, 3> last{};
    bool reached = !members_.empty();
    for (int a = 0; a < 3 && reached; ++a) {
        const auto [below, above] = box.centre_reach(a, radius_most_);
        const Wide from = std::max(Wide{low.cell[a]} - below, Wide{origin_[a]});
        const Wide to = std::min(Wide{high.cell[a]} + above, Wide{origin_[a]} + (Wide{size_[a]} << shift_) - 1);
        reached = from <= to;
        first[a] = static_cast<std::int64_t>((from - origin_[a]) >> shift_);
        last[a] = static_cast<std::int64_t>((to - origin_[a]) >> shift_);
    }
    if (!reached) {
        // No member's centre lies near enough.
    } else if ((Wide{last[1]} - first[1] + 1) * (Wide{last[2]} - first[2] + 1) > static_cast<Wide>(members_.size())) {
        // More rows than bodies: every body once.
        for (const Member& m : members_) keep(m);
    } else {
        // Each row of grid cells along x is one run of members.
        for (std::int64_t z = first[2]; z <= last[2]; ++z) {
            for (std::int64_t y = first[1]; y <= last[1]; ++y) {
                const auto row = static_cast<std::size_t>(size_[0] * (y + size_[1] * z));
                const std::uint32_t end = starts_[row + static_cast<std::size_t>(last[0]) + 1];
                for (std::uint32_t k = starts_[row + static_cast<std::size_t>(first[0])]; k < end; ++k) keep(members_[k]);
            }
        }
    }
    for (const std::uint32_t i : wide_) keep_volume(i);
    std::sort(out.begin(), out.end());
}

ProjectileStepEvent step_thrown_projectile(world::Position& p, sim::Vec3f& v, const world::World& world,
                                           const defs::ProjectileMotion& m, const sim::Vec3f& wind,
                                           std::span<const ContactVolume> volumes, std::uint64_t owner) {
    ContactVolumeIndex index;
    index.build(volumes);
    ContactScratch scratch;
    return step_thrown_projectile(p, v, world, m, wind, volumes, index, scratch, owner);
}

ProjectileStepEvent step_thrown_projectile(world::Position& p, sim::Vec3f& v, const world::World& world,
                                           const defs::ProjectileMotion& m, const sim::Vec3f& wind,
                                           std::span<const ContactVolume> volumes, const ContactVolumeIndex& index,
                                           ContactScratch& scratch, std::uint64_t owner) {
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
    std::vector<std::uint32_t>& near = scratch.near;
    index.near_box(volumes, plan->low, plan->high, r, near);
    std::vector<std::uint32_t>& near_move = scratch.near_move;
    const auto test_bodies = [&](const world::Position& at, const sim::Vec3f& d, float radius) {
        const auto end = at.translate({d[0], d[1], d[2]});
        std::span<const std::uint32_t> which = near;
        if (end && !(radius == r && inside_box(at, plan->low, plan->high) && inside_box(*end, plan->low, plan->high))) {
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
