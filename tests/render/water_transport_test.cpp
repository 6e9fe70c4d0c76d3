// Falling water ribbons: which flows are drawn, where the stream is cut,
// which way it bulges, how wide and opaque it is, and how a short budget
// resumes at the next flow in the following frame.

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "chunk_test_support.hpp"
#include "render/water/water_transport.hpp"

namespace tovek::render::water_transport_test {
namespace {

using test::put;

// Each read moves the clock on by a millisecond.
class SteppingClock final : public os::Clock {
public:
    os::MonotonicTime now_monotonic() const override { return os::MonotonicTime{std::chrono::milliseconds(++reads_)}; }
    os::WallTime now_wall() const override { return os::WallTime{}; }

private:
    mutable std::int64_t reads_ = 0;
};

constexpr std::uint32_t kTick = 1280;  // a multiple of 128: the ripple phase is 0

// Drops 16 cells from the face x = 8 (+x) or x = 9 (-x) of row 20 onto row
// 4 at (8.5, 8.5); gravity 32 makes the fall last 1 s.
protocol::WaterFlow flow(std::uint8_t direction, std::uint8_t opacity = 255, std::uint32_t start = kTick) {
    protocol::WaterFlow f;
    const std::int64_t face = direction == 0 ? 8 : 9;
    f.source = world::Position{{face, 20, 8}, {0.0f, 0.0f, 0.5f}};
    f.landing = world::Position{{8, 4, 8}, {0.5f, 0.0f, 0.5f}};
    f.start_tick = start;
    f.flow = 1.0f;
    f.gravity = 32.0f;
    f.direction = direction;
    f.color = {200, 40, 30};
    f.opacity = opacity;
    return f;
}

// Everything within a thousand cells of the eye is in view.
WaterTransportView view(std::int64_t eye_y = 12, std::uint32_t tick = kTick) {
    WaterTransportView v;
    v.view_projection = glm::scale(glm::mat4(1.0f), glm::vec3(1e-3f));
    v.eye = world::Position{{8, eye_y, 8}, {0.5f, 0.5f, 0.5f}};
    v.radius = 40.0f;
    v.tick = tick;
    return v;
}

struct Built {
    std::vector<mesh::MeshVertex> vertices;
    std::size_t quads = 0;
};

Built build(const world::World& w, std::span<const protocol::WaterFlow> flows, const WaterTransportView& v) {
    WaterTransport t;
    os::ManualClock clock;
    t.build(w, flows, v, sim::Duration::from_seconds(1.0), std::uint64_t(1) << 30, clock);
    EXPECT_EQ(t.attributes().size(), t.mesh().vertices.size());
    EXPECT_EQ(t.mesh().water_index_count, t.mesh().indices.size());
    return {t.mesh().vertices, t.mesh().indices.size() / 6};
}

float lowest(const Built& b) {
    float y = INFINITY;
    for (const auto& v : b.vertices) y = std::min(y, v.position[1]);
    return y;
}

TEST(WaterTransport, FlowsAreDrawnFromTwoTicksAfterTheirStartUntilTheyHaveFallen) {
    const world::World w = test::make_world({0, 0, 0}, {16, 64, 16});
    struct Row {
        std::uint32_t start;
        std::size_t quads;
    };
    const Row rows[] = {
        {kTick + 1, 0},    // starts in the future
        {kTick, 8},        // just started: shown in full
        {kTick - 61, 8},   // 1/60 s of its fall left
        {kTick - 62, 0},   // two ticks plus its one-second fall ago
    };
    for (const Row& r : rows) {
        const protocol::WaterFlow f = flow(0, 255, r.start);
        EXPECT_EQ(build(w, std::span(&f, 1), view()).quads, r.quads) << r.start;
    }
    // Out of view: nothing.
    WaterTransportView away = view();
    away.view_projection = glm::translate(glm::mat4(1.0f), glm::vec3(5000.0f, 0.0f, 0.0f)) * away.view_projection;
    const protocol::WaterFlow f = flow(0);
    EXPECT_EQ(build(w, std::span(&f, 1), away).quads, 0u);
}

TEST(WaterTransport, TheRibbonBulgesAlongTheFlowAndSpreadsAcrossIt) {
    const world::World w = test::make_world({0, 0, 0}, {16, 64, 16});
    for (std::uint8_t direction : {0, 1}) {
        SCOPED_TRACE(int(direction));
        const protocol::WaterFlow f = flow(direction);
        const Built b = build(w, std::span(&f, 1), view());
        ASSERT_EQ(b.quads, 8u);
        // Quad 0 starts at the source (no fall yet), quad 7 ends at the
        // landing, pushed half a cell along the flow: toward -x for
        // direction 1. Positions are relative to the eye's cell (8, 12, 8).
        const float source_x = direction == 0 ? 0.0f : 1.0f;
        const float landing_x = 0.5f + (direction == 0 ? 0.5f : -0.5f);
        // Width at the source: (0.85 + 0.15 sin 0) × min(sqrt(1 / 0.5), 1).
        const float half = 0.5f * 0.85f;
        EXPECT_FLOAT_EQ(b.vertices[0].position[0], source_x);
        EXPECT_FLOAT_EQ(b.vertices[1].position[0], source_x);
        EXPECT_FLOAT_EQ(b.vertices[0].position[2], 0.5f - half);
        EXPECT_FLOAT_EQ(b.vertices[1].position[2], 0.5f + half);
        EXPECT_FLOAT_EQ(b.vertices[0].position[1], 8.0f);
        EXPECT_FLOAT_EQ(b.vertices[30].position[0], landing_x);
        EXPECT_FLOAT_EQ(b.vertices[30].position[1], -8.0f);
        for (const auto& v : b.vertices) EXPECT_EQ(v.colour[3], 255) << "opaque flows stay opaque";
    }
    // A flow along z spreads across x.
    protocol::WaterFlow z = flow(0);
    z.direction = 2;
    z.source = world::Position{{8, 20, 8}, {0.5f, 0.0f, 0.0f}};
    const Built b = build(w, std::span(&z, 1), view());
    ASSERT_EQ(b.quads, 8u);
    EXPECT_FLOAT_EQ(b.vertices[0].position[2], 0.0f);
    EXPECT_FLOAT_EQ(b.vertices[0].position[0], 0.5f - 0.5f * 0.85f);
    EXPECT_FLOAT_EQ(b.vertices[30].position[2], 1.0f);

    // A translucent flow fades with its width: round(128 × 0.85).
    const protocol::WaterFlow thin = flow(0, 128);
    EXPECT_EQ(build(w, std::span(&thin, 1), view()).vertices[0].colour[3], 109);
}

TEST(WaterTransport, StreamsAreCutAtALedgeAndAtTheWindowBottom) {
    world::World w = test::make_world({0, 0, 0}, {16, 64, 16});
    const protocol::WaterFlow f = flow(0);
    EXPECT_FLOAT_EQ(lowest(build(w, std::span(&f, 1), view())), 4.0f - 12.0f);
    // A ledge of rows 10 and 11 in the landing column.
    put(w, {8, 10, 8});
    put(w, {8, 11, 8});
    EXPECT_FLOAT_EQ(lowest(build(w, std::span(&f, 1), view())), 12.0f - 12.0f);
    // The eye at row 30 sees rows 30 ± 12 only when its radius is 12.
    world::World open = test::make_world({0, 0, 0}, {16, 64, 16});
    WaterTransportView high = view(30);
    high.radius = 12.0f;
    EXPECT_FLOAT_EQ(lowest(build(open, std::span(&f, 1), high)), 18.0f - 30.0f);
}

TEST(WaterTransport, AShortBudgetResumesAtTheNextFlow) {
    const world::World w = test::make_world({0, 0, 0}, {16, 64, 16});
    std::vector<protocol::WaterFlow> flows;
    for (std::uint8_t i = 0; i < 12; ++i) {
        protocol::WaterFlow f = flow(0);
        f.color = {i, 0, 0};
        flows.push_back(f);
    }
    WaterTransport t;
    SteppingClock clock;
    const auto first_colour = [&] { return std::size_t{t.mesh().vertices.at(0).colour[0]}; };
    t.build(w, flows, view(), sim::Duration::from_seconds(0.012), std::uint64_t(1) << 30, clock);
    const std::size_t built = t.mesh().indices.size() / 48;
    ASSERT_GT(built, 0u);
    ASSERT_LT(built, flows.size());
    EXPECT_EQ(first_colour(), 0u);
    // A flow the budget ran out in is abandoned, and the cursor passes it.
    const std::uint64_t next = t.cursor;
    EXPECT_GE(next, built);
    t.build(w, flows, view(), sim::Duration::from_seconds(0.012), std::uint64_t(1) << 30, clock);
    EXPECT_EQ(first_colour(), next) << "the next frame starts where this one stopped";
    EXPECT_GT(t.pass_time, sim::Duration{});

    // A buffer limit of one quad's attributes keeps one quad of each flow.
    WaterTransport small;
    os::ManualClock still;
    small.build(w, std::span(flows).first(2), view(), sim::Duration::from_seconds(1.0), 4 * 44, still);
    EXPECT_EQ(small.mesh().indices.size(), 6u);
}

}  // namespace
}  // namespace tovek::render::water_transport_test
