#include "world/voxel_ray.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace tovek::world::voxel_ray_test {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();

Position at(Cell3 cell, Offset3 offset = {0.5f, 0.5f, 0.5f}) { return Position{cell, offset}; }

VoxelRay make(const Position& start, std::array<float, 3> dir, float max_distance, Cell3 lower, Cell3 upper) {
    auto ray = VoxelRay::create(start, dir, max_distance, lower, upper);
    EXPECT_TRUE(ray);
    return ray.value_or(VoxelRay{});
}

bool inside_cells(const Cell3& c, const Cell3& lo, const Cell3& hi) {
    for (int i = 0; i < 3; ++i)
        if (c[i] < lo[i] || c[i] >= hi[i]) return false;
    return true;
}

// The cells a ray walks through, the start cell included, while it walks.
std::vector<Cell3> walk(VoxelRay ray, std::size_t max_cells = 64) {
    std::vector<Cell3> cells;
    while (ray.walking() && cells.size() < max_cells) {
        cells.push_back(ray.cell);
        ray.step();
    }
    return cells;
}

TEST(VoxelRay, RefusesInvalidInput) {
    const Position start = at({0, 0, 0});
    const Cell3 lo{-10, -10, -10};
    const Cell3 hi{10, 10, 10};
    struct Case {
        const char* name;
        std::array<float, 3> dir;
        float max_distance;
        Cell3 lower;
        Cell3 upper;
    };
    const Case cases[] = {
        {"zero direction", {0, 0, 0}, 5, lo, hi},
        {"NaN component", {1, kNaNf, 0}, 5, lo, hi},
        {"infinite component", {kInff, 0, 0}, 5, lo, hi},
        {"direction too long to normalise", {1e30f, 1e30f, 0}, 5, lo, hi},
        {"direction too short to normalise", {1e-30f, 0, 0}, 5, lo, hi},
        {"negative maximum distance", {1, 0, 0}, -1, lo, hi},
        {"NaN maximum distance", {1, 0, 0}, kNaNf, lo, hi},
        {"infinite maximum distance", {1, 0, 0}, kInff, lo, hi},
        {"empty box", {1, 0, 0}, 5, {0, 0, 0}, {10, 0, 10}},
        {"box behind the start", {1, 0, 0}, 50, {-10, -10, -10}, {-5, 10, 10}},
        {"box beyond the maximum distance", {1, 0, 0}, 5, {6, -10, -10}, {10, 10, 10}},
        {"parallel to the box but beside it", {1, 0, 0}, 50, {5, 1, -10}, {10, 10, 10}},
        {"misses the box diagonally", {1, 1, 0}, 50, {10, -10, -10}, {20, 0, 10}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(VoxelRay::create(start, c.dir, c.max_distance, c.lower, c.upper)) << c.name;
}

TEST(VoxelRay, StartInsideTheBox) {
    const VoxelRay ray = make(at({3, 4, 5}, {0.25f, 0.5f, 0.75f}), {0, 3, 4}, 10, {0, 0, 0}, {10, 10, 10});
    EXPECT_EQ(ray.cell, (Cell3{3, 4, 5}));
    EXPECT_EQ(ray.face, (Face3{0, 0, 0}));
    EXPECT_EQ(ray.parameter, 0.0);
    EXPECT_EQ(ray.offset, 0.0);
    EXPECT_EQ(ray.step_sign, (Step3{0, 1, 1}));
    EXPECT_EQ(ray.direction[0], 0.0);
    EXPECT_NEAR(ray.direction[1], 0.6, 1e-7);
    EXPECT_NEAR(ray.direction[2], 0.8, 1e-7);
    EXPECT_EQ(ray.increment[0], kInf);
    EXPECT_EQ(ray.next_boundary[0], kInf);
    // The limit is the nearer of the maximum distance and the exit from the box.
    EXPECT_EQ(ray.limit, (10.0 - 5.75) / ray.direction[2]);
    const VoxelRay short_ray = make(at({3, 4, 5}, {0.25f, 0.5f, 0.75f}), {0, 0, -1}, 2, {0, 0, 0}, {10, 10, 10});
    EXPECT_EQ(short_ray.limit, 2.0);
}

TEST(VoxelRay, StartOutsideEntersThroughTheLastFaceAndIsClampedIntoTheBox) {
    struct Case {
        const char* name;
        Position start;
        std::array<float, 3> dir;
        Cell3 first;
        Face3 face;
        double entry;
    };
    const Case cases[] = {
        {"from -x", at({-6, 2, 3}), {1, 0, 0}, {0, 2, 3}, {-1, 0, 0}, 5.5},
        {"from +x", at({16, 2, 3}), {-1, 0, 0}, {9, 2, 3}, {1, 0, 0}, 6.5},
        {"from -y", at({2, -3, 3}, {0.5f, 0.0f, 0.5f}), {0, 1, 0}, {2, 0, 3}, {0, -1, 0}, 3.0},
        {"from +z", at({2, 3, 12}), {0, 0, -1}, {2, 3, 9}, {0, 0, 1}, 2.5},
        // x is entered at 1.25 / n, y only at 3.5 / n: the face is y's.
        {"y entered last", at({-2, -4, 3}, {0.75f, 0.5f, 0.5f}), {1, 1, 0}, {2, 0, 3}, {0, -1, 0}, 3.5 * std::sqrt(2.0)},
        // z is entered last, through its upper face.
        {"z entered last", at({-1, 5, 14}, {0.5f, 0.5f, 0.25f}), {1, 0, -2}, {1, 5, 9}, {0, 0, 1}, 4.25 * std::sqrt(5.0) / 2.0},
    };
    for (const Case& c : cases) {
        const VoxelRay ray = make(c.start, c.dir, 100, {0, 0, 0}, {10, 10, 10});
        EXPECT_EQ(ray.cell, c.first) << c.name;
        EXPECT_EQ(ray.face, c.face) << c.name;
        EXPECT_NEAR(ray.parameter, c.entry, 1e-5) << c.name;
        EXPECT_EQ(ray.origin, c.start) << c.name;
    }
}

TEST(VoxelRay, NegativeDirectionFromAZeroOffsetStartsInTheCellBelow) {
    const VoxelRay x = make(at({5, 2, 2}, {0.0f, 0.5f, 0.5f}), {-1, 0, 0}, 100, {0, 0, 0}, {10, 10, 10});
    EXPECT_EQ(x.cell, (Cell3{4, 2, 2}));
    EXPECT_EQ(x.next_boundary[0], 1.0);
    // Moving up from a zero offset stays in the cell.
    const VoxelRay up = make(at({5, 2, 2}, {0.0f, 0.5f, 0.5f}), {1, 0, 0}, 100, {0, 0, 0}, {10, 10, 10});
    EXPECT_EQ(up.cell, (Cell3{5, 2, 2}));
    // The cell below the minimum 64-bit cell does not exist.
    EXPECT_FALSE(VoxelRay::create(at({kMin, 0, 0}, {0.0f, 0.5f, 0.5f}), {-1, 0, 0}, 10, {kMin, -1, -1}, {0, 1, 1}));
}

TEST(VoxelRay, StepsAlongEachAxis) {
    struct Case {
        std::array<float, 3> dir;
        Cell3 second;
        Face3 face;
        double first_boundary;
    };
    // From offsets (0.25, 0.5, 0.75) in cell (5, 5, 5).
    const Case cases[] = {
        {{1, 0, 0}, {6, 5, 5}, {-1, 0, 0}, 0.75}, {{-2, 0, 0}, {4, 5, 5}, {1, 0, 0}, 0.25},
        {{0, 7, 0}, {5, 6, 5}, {0, -1, 0}, 0.5},  {{0, -1, 0}, {5, 4, 5}, {0, 1, 0}, 0.5},
        {{0, 0, 3}, {5, 5, 6}, {0, 0, -1}, 0.25}, {{0, 0, -1}, {5, 5, 4}, {0, 0, 1}, 0.75},
    };
    for (const Case& c : cases) {
        VoxelRay ray = make(at({5, 5, 5}, {0.25f, 0.5f, 0.75f}), c.dir, 100, {0, 0, 0}, {10, 10, 10});
        ray.step();
        EXPECT_EQ(ray.cell, c.second);
        EXPECT_EQ(ray.face, c.face);
        EXPECT_EQ(ray.parameter, c.first_boundary);
        ray.step();
        EXPECT_EQ(ray.parameter, c.first_boundary + 1.0);
        EXPECT_EQ(ray.face, c.face);
    }
}

TEST(VoxelRay, CornersStepSeveralAxesAtOnceAndTheFaceNamesTheFirst) {
    struct Case {
        const char* name;
        Offset3 offset;
        std::array<float, 3> dir;
        std::vector<Cell3> cells;
        Face3 face;
    };
    const Case cases[] = {
        {"edge in x and y", {0, 0, 0.5f}, {1, 1, 0}, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, {-1, 0, 0}},
        {"edge in y and z", {0.5f, 0, 0}, {0, 1, 1}, {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}}, {0, -1, 0}},
        {"corner of all three", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {-1, 0, 0}},
        {"corner downwards", {0, 0, 0}, {-1, -1, -1}, {{-1, -1, -1}, {-2, -2, -2}, {-3, -3, -3}, {-4, -4, -4}}, {1, 0, 0}},
        {"mixed signs", {0, 0, 0}, {1, -1, 1}, {{0, -1, 0}, {1, -2, 1}, {2, -3, 2}, {3, -4, 3}}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        const VoxelRay ray = make(at({0, 0, 0}, c.offset), c.dir, 10, {-100, -100, -100}, {100, 100, 100});
        EXPECT_EQ(walk(ray, c.cells.size()), c.cells) << c.name;
        VoxelRay stepped = ray;
        stepped.step();
        EXPECT_EQ(stepped.face, c.face) << c.name;
    }
}

TEST(VoxelRay, WalkStopsAtTheLimitAndAtTheBox) {
    // From offset 0.5 along x with a maximum distance of 2.5: cell 3 is
    // entered exactly at the limit and still counts.
    const VoxelRay by_distance = make(at({0, 0, 0}), {1, 0, 0}, 2.5f, {-100, -100, -100}, {100, 100, 100});
    EXPECT_EQ(walk(by_distance), (std::vector<Cell3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    const VoxelRay by_box = make(at({0, 0, 0}), {-1, 0, 0}, 100, {-2, 0, 0}, {100, 1, 1});
    EXPECT_EQ(walk(by_box), (std::vector<Cell3>{{0, 0, 0}, {-1, 0, 0}, {-2, 0, 0}}));
    EXPECT_DOUBLE_EQ(by_box.limit, 2.5);
    VoxelRay out = by_box;
    for (int i = 0; i < 3; ++i) out.step();
    EXPECT_FALSE(out.inside_box());
    EXPECT_EQ(out.cell, (Cell3{-3, 0, 0}));
}

TEST(VoxelRay, SkipBoxLandsOnTheFirstCellBeyondAndReanchors) {
    VoxelRay ray = make(at({0, 0, 0}), {1, 0, 0}, 100, {-100, -100, -100}, {100, 100, 100});
    ray.skip_box({0, 0, 0}, {10, 1, 1});
    EXPECT_EQ(ray.cell, (Cell3{10, 0, 0}));
    EXPECT_EQ(ray.face, (Face3{-1, 0, 0}));
    EXPECT_EQ(ray.offset, 9.5);
    EXPECT_EQ(ray.parameter, 0.0);
    EXPECT_EQ(ray.limit, 99.5 - 9.5);
    EXPECT_EQ(ray.distance(), 9.5);
    EXPECT_EQ(ray.origin, (Position{{10, 0, 0}, {0.0f, 0.5f, 0.5f}}));
    EXPECT_EQ(ray.next_boundary[0], 1.0);
    ray.step();
    EXPECT_EQ(ray.cell, (Cell3{11, 0, 0}));
    EXPECT_EQ(ray.distance(), 10.5);

    // Leaving downwards through a zero offset lands in the cell below.
    VoxelRay down = make(at({0, 5, 0}), {0, -1, 0}, 100, {-100, -100, -100}, {100, 100, 100});
    down.skip_box({0, -3, 0}, {1, 6, 1});
    EXPECT_EQ(down.cell, (Cell3{0, -4, 0}));
    EXPECT_EQ(down.face, (Face3{0, 1, 0}));
    EXPECT_EQ(down.distance(), 8.5);
    EXPECT_EQ(down.next_boundary[1], 1.0);

    // Through the far corner: every axis leaves at once, the face names x.
    VoxelRay corner = make(at({0, 0, 0}, {0, 0, 0}), {1, 1, 1}, 100, {-100, -100, -100}, {100, 100, 100});
    corner.skip_box({0, 0, 0}, {7, 7, 7});
    EXPECT_EQ(corner.cell, (Cell3{7, 7, 7}));
    EXPECT_EQ(corner.face, (Face3{-1, 0, 0}));

    // Out through the box's y face exactly where the ray also crosses the
    // x plane 5 inside the box: the skip names the box's exit face, while
    // the stepper, moving x and y together there, names x.
    const VoxelRay edge = make(at({0, 0, 0}, {0, 0, 0.5f}), {1, 1, 0}, 100, {-100, -100, -100}, {100, 100, 100});
    VoxelRay edge_skip = edge;
    edge_skip.skip_box({0, 0, 0}, {10, 5, 1});
    EXPECT_EQ(edge_skip.cell, (Cell3{5, 5, 0}));
    EXPECT_EQ(edge_skip.face, (Face3{0, -1, 0}));
    VoxelRay edge_step = edge;
    for (int i = 0; i < 5; ++i) edge_step.step();
    EXPECT_EQ(edge_step.cell, (Cell3{5, 5, 0}));
    EXPECT_EQ(edge_step.face, (Face3{-1, 0, 0}));

    // Out through the y face of a box that is short in y, at
    // x = 0.25 + 2 * 2.75 = 5.75 exactly.
    VoxelRay side = make(at({0, 0, 0}, {0.25f, 0.25f, 0.5f}), {2, 1, 0}, 100, {-100, -100, -100}, {100, 100, 100});
    side.skip_box({-5, -5, -5}, {50, 3, 5});
    EXPECT_EQ(side.cell, (Cell3{5, 3, 0}));
    EXPECT_EQ(side.face, (Face3{0, -1, 0}));
    EXPECT_EQ(side.origin, (Position{{5, 3, 0}, {0.75f, 0.0f, 0.5f}}));
}

TEST(VoxelRay, SkipAcrossAQuarterOfTheCellRangeKeepsWholeCellsExact) {
    // Reference values from exact rational arithmetic on the float32
    // direction: a double would be 512 cells off at this distance.
    const std::int64_t quarter = std::int64_t{1} << 62;
    const std::int64_t plane = -quarter + 3 * (std::int64_t{1} << 59);
    VoxelRay ray = make(at({-quarter, -quarter, 5}, {0.5f, 0.25f, 0.75f}), {3, 4, 1}, 3e38f, {kMin, kMin, kMin},
                        {kMax, kMax, kMax});
    ray.skip_box({-quarter, -quarter, 0}, {plane, quarter, std::int64_t{1} << 61});
    EXPECT_EQ(ray.cell, (Cell3{plane, -2305842950813366818, 576460766903505277}));
    EXPECT_EQ(ray.origin.offset[0], 0.0f);
    EXPECT_NEAR(ray.origin.offset[1], 0.94429600, 1e-7);
    EXPECT_NEAR(ray.origin.offset[2], 0.42357400, 1e-7);
    EXPECT_EQ(ray.face, (Face3{-1, 0, 0}));
    EXPECT_NEAR(ray.distance(), 2.9393847084618363e18, 1e4);
}

TEST(VoxelRay, SkipBeyondTheLimitEndsTheWalk) {
    VoxelRay ray = make(at({0, 0, 0}), {1, 0, 0}, 5, {-100, -100, -100}, {100, 100, 100});
    ray.skip_box({0, 0, 0}, {10, 1, 1});
    EXPECT_EQ(ray.parameter, kInf);
    EXPECT_FALSE(ray.walking());
}

TEST(VoxelRay, ExtremeCellsNeverOverflow) {
    // Up to the largest cell: the box's exclusive maximum is that cell.
    VoxelRay up = make(at({kMax - 3, 0, 0}), {1, 0, 0}, 100, {kMax - 5, -1, -1}, {kMax, 1, 1});
    EXPECT_EQ(walk(up), (std::vector<Cell3>{{kMax - 3, 0, 0}, {kMax - 2, 0, 0}, {kMax - 1, 0, 0}}));
    for (int i = 0; i < 3; ++i) up.step();
    EXPECT_EQ(up.cell[0], kMax);
    EXPECT_FALSE(up.walking());
    up.step();
    EXPECT_EQ(up.cell[0], kMax);
    EXPECT_EQ(up.parameter, kInf);

    // Down to the smallest cell.
    VoxelRay down = make(at({kMin + 1, 0, 0}), {-1, 0, 0}, 100, {kMin, -1, -1}, {kMin + 5, 1, 1});
    EXPECT_EQ(walk(down), (std::vector<Cell3>{{kMin + 1, 0, 0}, {kMin, 0, 0}}));
    down.step();
    down.step();
    EXPECT_EQ(down.cell[0], kMin);
    EXPECT_EQ(down.parameter, kInf);
    EXPECT_FALSE(down.walking());

    // Skips that leave through the edges of the 64-bit range end the walk.
    VoxelRay skip_up = make(at({kMax - 3, 0, 0}), {1, 0, 0}, 100, {kMax - 5, -1, -1}, {kMax, 1, 1});
    skip_up.skip_box({kMax - 5, -1, -1}, {kMax, 1, 1});
    EXPECT_EQ(skip_up.parameter, kInf);
    EXPECT_FALSE(skip_up.walking());
    VoxelRay skip_down = make(at({kMin + 1, 0, 0}), {-1, 0, 0}, 100, {kMin, -1, -1}, {kMin + 5, 1, 1});
    skip_down.skip_box({kMin, -1, -1}, {kMin + 5, 1, 1});
    EXPECT_EQ(skip_down.parameter, kInf);

    // From the bottom of the range into a box 2^40 cells up: the cell
    // differences are exact, so the first cell is the box's edge exactly and
    // the unmoved axes keep their extreme cells.
    const std::int64_t edge = kMin + (std::int64_t{1} << 40) + 3;
    const Position low = at({kMin + 7, kMax - 9, kMin}, {0.5f, 0.25f, 0.0f});
    const VoxelRay across = make(low, {1, 0, 0}, 3e38f, {edge, kMax - 10, kMin}, {edge + 10, kMax, kMin + 1});
    EXPECT_EQ(across.cell, (Cell3{edge, kMax - 9, kMin}));
    EXPECT_EQ(across.face, (Face3{-1, 0, 0}));
    EXPECT_EQ(across.parameter, 1099511627776.0 - 4.5);
    // Across 2^63 cells the entry rounds by many cells; the first cell is
    // still clamped into the box.
    const std::int64_t quarter = std::int64_t{1} << 62;
    const VoxelRay diagonal = make(at({-quarter, -quarter, 0}, {0, 0, 0.5f}), {1, 1, 0}, 3e38f,
                                   {quarter - 100, quarter - 100, -1}, {quarter, quarter, 1});
    EXPECT_TRUE(diagonal.inside_box());
    EXPECT_EQ(diagonal.face[2], 0);
    EXPECT_EQ(diagonal.cell[2], 0);
}

TEST(VoxelRay, SkipsAtTheEdgesOfTheCellRangeStayDefined) {
    // Random rays near both ends of the 64-bit range skip random boxes that
    // hold their cell, some reaching to the ends themselves: every skip
    // either ends the walk or lands outside the box, further along the ray,
    // with a valid anchor.
    std::mt19937_64 rng(63);
    std::uniform_real_distribution<float> unit(0.0f, 0.999f);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    std::uniform_int_distribution<std::int64_t> spread(0, 40);
    int landed = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        Cell3 c{};
        for (auto& v : c) v = (rng() & 1) ? kMax - 1 - spread(rng) : kMin + spread(rng);
        const Position start{c, {unit(rng), unit(rng), unit(rng)}};
        std::array<float, 3> dir{component(rng), component(rng), component(rng)};
        if (trial % 5 == 0) dir[trial % 3] = 0.0f;
        auto ray = VoxelRay::create(start, dir, 3e38f, {kMin, kMin, kMin}, {kMax, kMax, kMax});
        if (!ray || !ray->inside_box()) continue;
        Cell3 lo{};
        Cell3 hi{};
        for (int i = 0; i < 3; ++i) {
            const std::int64_t cell = ray->cell[i];
            const std::int64_t below = spread(rng);
            const std::int64_t above = spread(rng);
            lo[i] = (rng() % 4 == 0 || cell < kMin + below) ? kMin : cell - below;
            hi[i] = (rng() % 4 == 0 || cell > kMax - 1 - above) ? kMax : cell + 1 + above;
        }
        const double before = ray->distance();
        VoxelRay stepped = *ray;
        ray->skip_box(lo, hi);
        if (ray->parameter == kInf) {
            // Ended: stepping must not find a place beyond the box either.
            for (int k = 0; k < 200 && stepped.walking() && inside_cells(stepped.cell, lo, hi); ++k) stepped.step();
            EXPECT_FALSE(stepped.walking() && !inside_cells(stepped.cell, lo, hi)) << trial;
            continue;
        }
        ++landed;
        EXPECT_FALSE(inside_cells(ray->cell, lo, hi)) << trial;
        EXPECT_GE(ray->distance(), before) << trial;
        EXPECT_TRUE(Position::create(ray->origin.cell, ray->origin.offset)) << trial;
        EXPECT_EQ(ray->parameter, 0.0);
    }
    EXPECT_GT(landed, 1000);
}

// Empty blocks of `size` cells separated by one-cell walls on a grid that
// starts at `base`: the cell's block when it is not in a wall.
struct BlockGrid {
    Cell3 base;
    Cell3 size;
    std::optional<std::array<Cell3, 2>> block_of(const Cell3& c) const {
        std::array<Cell3, 2> box{};
        for (int i = 0; i < 3; ++i) {
            const std::int64_t period = size[i] + 1;
            const std::int64_t rel = c[i] - base[i];
            std::int64_t q = rel / period;
            std::int64_t r = rel % period;
            if (r < 0) {
                r += period;
                --q;
            }
            if (r == size[i]) return std::nullopt;
            box[0][i] = base[i] + q * period;
            box[1][i] = box[0][i] + size[i];
        }
        return box;
    }
};

bool inside(const Cell3& c, const std::array<Cell3, 2>& box) {
    for (int i = 0; i < 3; ++i)
        if (c[i] < box[0][i] || c[i] >= box[1][i]) return false;
    return true;
}

// The face through which a ray that stepped out of the box entered its
// cell, named as the box's exit face: the first axis on which the cell
// left the box. Where the stepper moved several axes at once (the ray
// passed exactly through an edge or corner of the grid) this may be a later
// axis than the stepper's own face, whose first moved axis can lie on a
// plane inside the box.
Face3 leaving_face(const VoxelRay& ray, const std::array<Cell3, 2>& box) {
    Face3 face{};
    for (int i = 0; i < 3; ++i) {
        if (ray.cell[i] < box[0][i] || ray.cell[i] >= box[1][i]) {
            face[i] = static_cast<std::int32_t>(-ray.step_sign[i]);
            return face;
        }
    }
    return face;
}

struct Comparison {
    std::uint64_t skips = 0;
    std::uint64_t skipped_cells = 0;  // cells the plain stepper walked inside skipped boxes
};

// Walks one ray twice: plainly, and skipping every block it meets (clipped
// to the ray's box, as the world clips its empty nodes).
// - Every skip leaves the ray where stepping from the same state through the
//   block would have left it: same cell, same face, same distance.
// - With `whole_walk`, the two walkers also agree on every cell where the
//   skipping one re-joins the plain one, on the cells between blocks and on
//   the final cell. Each re-anchoring rounds the anchor to 32-bit offsets
//   (by up to 3e-8 of a cell, the same way each time on a regular grid), so
//   this holds for tens of skips, not thousands: after 100 skips only the
//   skip-by-skip check goes on.
Comparison compare_with_plain(const VoxelRay& start, const BlockGrid& grid, bool whole_walk, std::uint64_t max_steps) {
    constexpr std::uint64_t kWholeWalkSkips = 100;
    Comparison out;
    VoxelRay plain = start;
    VoxelRay skipping = start;
    std::uint64_t steps = 0;
    while (skipping.walking() && steps < max_steps) {
        if (whole_walk && plain.cell != skipping.cell) {
            ADD_FAILURE() << "walkers parted";
            return out;
        }
        auto block = grid.block_of(skipping.cell);
        if (!block) {
            plain.step();
            skipping.step();
            ++steps;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            (*block)[0][i] = std::max((*block)[0][i], start.lower[i]);
            (*block)[1][i] = std::min((*block)[1][i], start.upper[i]);
        }
        if (out.skips == kWholeWalkSkips) whole_walk = false;
        VoxelRay local = skipping;
        skipping.skip_box((*block)[0], (*block)[1]);
        ++out.skips;
        while (local.walking() && inside(local.cell, *block)) local.step();
        if (whole_walk) {
            while (plain.walking() && inside(plain.cell, *block)) {
                plain.step();
                ++out.skipped_cells;
            }
        } else {
            plain = local;
        }
        if (!skipping.walking()) {
            EXPECT_FALSE(local.walking() && local.inside_box());
            break;
        }
        // Rounding may shift the whole walk's crossings slightly; a single
        // skip agrees with stepping to a few units in the last place.
        const double tolerance[] = {1e-9, whole_walk ? 1e-5 : 1e-9};
        const VoxelRay* others[] = {&local, &plain};
        for (int k = 0; k < 2; ++k) {
            const VoxelRay& other = *others[k];
            EXPECT_TRUE(other.walking());
            EXPECT_EQ(skipping.cell, other.cell);
            EXPECT_EQ(skipping.face, leaving_face(other, *block));
            EXPECT_NEAR(skipping.distance(), other.distance(), tolerance[k] * (1.0 + other.distance()));
        }
        if (::testing::Test::HasFailure()) return out;
    }
    EXPECT_LT(steps, max_steps);
    if (whole_walk) {
        EXPECT_FALSE(plain.walking());
        if (skipping.parameter <= skipping.limit) {
            EXPECT_EQ(plain.cell, skipping.cell);
        }
    }
    return out;
}

TEST(VoxelRay, SkippingEmptyBoxesMatchesPlainStepping) {
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    const std::int64_t bases[] = {0, -123457, std::int64_t{1} << 62, -(std::int64_t{1} << 62), kMax - 5000000,
                                  kMin + 5000000};
    struct Layout {
        Cell3 size;
        bool whole_walk;
        float max_distance;
    };
    // Million-cell boxes compared over the whole walk; small boxes skip by skip.
    const Layout long_box{{1000000, 1, 1}, true, 3.0e6f};
    const Layout layouts[] = {
        {{100, 100, 100}, true, 3000.0f}, {{1000, 1000, 1}, true, 20000.0f}, {{1000, 100, 10}, true, 5000.0f},
        {{37, 1000, 29}, false, 20000.0f}, {{5, 4, 3}, false, 2000.0f},
    };
    std::uint64_t skips = 0;
    for (int trial = 0; trial < 312; ++trial) {
        const Layout& layout = trial < 12 ? long_box : layouts[trial % 5];
        const std::int64_t b = bases[trial % 6];
        std::array<float, 3> dir{component(rng), component(rng), component(rng)};
        // Shallow rays: one dominant axis, the others small.
        if (trial % 4 == 0) {
            const int major = (trial / 4) % 3;
            for (int i = 0; i < 3; ++i) dir[i] = i == major ? (dir[i] < 0 ? -1.0f : 1.0f) : dir[i] * 1e-3f;
        }
        Position start{{b + 3, b + 2, b + 1}, {unit(rng) * 0.999f, unit(rng) * 0.999f, unit(rng) * 0.999f}};
        // The million-cell-long box needs a ray along its length from the
        // middle of its cross-section.
        const bool along = layout.size[0] == 1000000;
        if (along) {
            dir = {1.0f, dir[1] * 1e-7f, dir[2] * 1e-7f};
            start.offset[1] = start.offset[2] = 0.5f;
        }
        const BlockGrid grid{{b - 2, b + 2, b + 1}, layout.size};
        const Cell3 lower{b - 1500000, b - 1500000, b - 1500000};
        const Cell3 upper{b + 1500000, b + 1500000, b + 1500000};
        const auto ray = VoxelRay::create(start, dir, layout.max_distance, lower, upper);
        ASSERT_TRUE(ray) << trial;
        const Comparison c = compare_with_plain(*ray, grid, layout.whole_walk, 100000);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "trial " << trial;
        skips += c.skips;
        if (along) {
            EXPECT_GE(c.skipped_cells, 999000u) << trial;
        }
    }
    EXPECT_GE(skips, 10000u);
}

TEST(VoxelRay, SkippingThroughExactCornersMatchesPlainStepping) {
    // Diagonals from a grid corner pass exactly through the boxes' corners
    // and edges, where several axes leave at once.
    const std::array<float, 3> dirs[] = {{1, 1, 1}, {-1, -1, -1}, {1, -1, 0}, {0, 1, 1}, {-1, 1, -1}};
    for (const auto& dir : dirs) {
        for (std::int64_t b : {std::int64_t{0}, std::int64_t{1} << 62, kMin + 2000, kMax - 2000}) {
            const BlockGrid grid{{b, b, b}, {9, 9, 9}};
            const Position start{{b + 10, b + 10, b + 10}, {0, 0, 0}};
            const auto ray =
                VoxelRay::create(start, dir, 5000.0f, {b - 1000, b - 1000, b - 1000}, {b + 1000, b + 1000, b + 1000});
            ASSERT_TRUE(ray);
            const Comparison c = compare_with_plain(*ray, grid, true, 5000);
            ASSERT_FALSE(::testing::Test::HasFailure());
            EXPECT_GE(c.skips, 10u);
        }
    }
}

}  // namespace
}  // namespace tovek::world::voxel_ray_test
