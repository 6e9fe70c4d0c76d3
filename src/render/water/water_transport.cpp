/*
 * Turns water flows into falling ribbons on the CPU and hands them to the GPU. While the time
 * budget lasts, build calls build_flow, which places a ribbon by the equations of free fall, cuts
 * it to a window around the eye and to ledges in the landing column, and appends it as quads.
 * mesh_ and attributes_ grow in step, one record per vertex, because draw binds them side by side.
 * upload has to follow build before draw can show the new ribbons. flow_cost and carry outlive a
 * build and decide whether a short slice of time may start a flow.
 */
#include "render/water/water_transport.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/numeric.hpp"
#include "core/reserve.hpp"
#include "render/resource_ops.hpp"
#include "world/surface_search_height.hpp"

namespace tovek::render {

namespace {

using core::i128;

constexpr double kTau = 6.283185307179586;
// The last index count at which another quad fits: 4294967289 + 6 is 4294967295, the largest
// 32-bit value.
constexpr std::uint64_t kMaxIndexStart = 4'294'967'289ull;

// Height of a position in cells above another's cell row, exactly in cells.
double height_above(const world::Position& p, const world::Position& base) noexcept {
    // The rows are subtracted as integers first, so nearby positions far from the world origin
    // lose no precision. Row 12 offset 0.25 above row 10 offset 0.75 gives 2 + 0.25 - 0.75 = 1.5.
    return core::i128_to_double(i128{p.cell[1]} - base.cell[1]) + double{p.offset[1]} - double{base.offset[1]};
}

// A position relative to the eye's cell, as the render frame holds it.
glm::vec3 in_frame(const world::Position& p, const world::Cell3& eye_cell) noexcept {
    // The difference is taken in double and narrowed last; absolute coordinates in float would
    // lose the fraction far from the origin.
    const world::Vec3d d = p.relative_to(eye_cell);
    return {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
}

// Moves a position to the lower face of a row and keeps its x and z.
world::Position at_row(const world::Position& p, std::int64_t row) noexcept {
    world::Position out = p;
    out.cell[1] = row;
    out.offset[1] = 0.0f;
    return out;
}

// Merges two upload reports: ready needs both sides, while one side out of memory or oversized is
// enough to mark the whole.
PrepareReport combine(const PrepareReport& a, const PrepareReport& b) noexcept {
    PrepareReport c;
    c.elapsed = std::max(a.elapsed, b.elapsed);
    c.freed = core::saturating_add(a.freed, b.freed);
    c.ready = a.ready && b.ready;
    c.out_of_memory = a.out_of_memory || b.out_of_memory;
    c.oversized = a.oversized || b.oversized;
    return c;
}

}  // namespace

// Empties the CPU side only. The GPU buffers keep their contents, but draw tests mesh_ first and
// so shows nothing.
void WaterTransport::clear() {
    mesh_.reset({});
    attributes_.clear();
}

void WaterTransport::build(const world::World& world, std::span<const protocol::WaterFlow> flows,
                           const WaterTransportView& view, sim::Duration budget, std::uint64_t buffer_limit,
                           const os::Clock& clock) {
    clear();
    const os::MonotonicTime start = clock.now_monotonic();
    // A difference of zero or less counts as no time, so a negative count never reaches the
    // unsigned conversion.
    const auto spent_so_far = [&] {
        const auto d = clock.now_monotonic() - start;
        return d.count() <= 0 ? sim::Duration{} : sim::Duration::from_nanos(static_cast<core::u128>(d.count()));
    };
    // The negated comparison also turns away a NaN radius. An infinite one must not pass either,
    // since build_flow converts the rounded radius to an integer.
    if (flows.empty() || budget == sim::Duration{} || !(view.radius > 0.0f) || !std::isfinite(view.radius)) return;
    const std::uint64_t count = flows.size();
    const std::function<bool()> spent = [&] { return spent_so_far() >= budget; };
    for (std::uint64_t i = 0; i < count; ++i) {
        const sim::Duration used = spent_so_far();
        if (used >= budget) break;
        const sim::Duration remaining = sim::saturating_sub(budget, used);
        const sim::Duration estimate = sim::seconds_to_duration_min1(flow_cost);
        // With an estimate of 3 ms and slices of about 2 ms, the first frame saves 2 ms and stops;
        // the second reaches 4 ms and builds a flow, although its own slice is too short.
        if (remaining < estimate) {
            // A slice too short for one flow is saved up for a later frame.
            carry = sim::saturating_add(carry, remaining);
            if (carry < estimate) break;
        }
        // Starting a flow uses up the savings, so one saved amount cannot pay for several flows.
        carry = {};
        const std::uint64_t index = (i + cursor % count) % count;
        const sim::Duration before = spent_so_far();
        build_flow(world, flows[index], view, buffer_limit, spent);
        flow_cost.observe(sim::saturating_sub(spent_so_far(), before).as_seconds());
        cursor = index + 1 == count ? 0 : index + 1;
    }
    pass_time = spent_so_far();
}

// True covers a finished ribbon as well as a flow with nothing to show. False comes only from the
// column scan, which runs before the first vertex is appended, so it leaves no partial ribbon.
bool WaterTransport::build_flow(const world::World& world, const protocol::WaterFlow& flow,
                                const WaterTransportView& view, std::uint64_t buffer_limit,
                                const std::function<bool()>& spent) {
    if (!protocol::water_flow_valid(flow, world.bounds, view.tick)) return true;
    // The signed difference survives the wrap of the tick counter: tick 5 against start 4294967290
    // gives 11, which is a started flow.
    if (static_cast<std::int32_t>(view.tick - flow.start_tick) < 0) return true;
    const world::Position& source = flow.source;
    const world::Position& target = flow.landing;
    const double drop = height_above(source, target);
    const double gravity = flow.gravity;
    if (!(drop > 0.0) || !(gravity > 0.0)) return true;
    // Time to fall the whole drop from rest: a drop of 10 cells at gravity 20 takes 1 second.
    const double fall_time = std::sqrt(2.0 * drop / gravity);
    const double f = std::clamp(double{view.fraction}, 0.0, 1.0);
    // The stream shows two ticks after it started.
    const double elapsed = (static_cast<double>(view.tick - flow.start_tick) + f) / 60.0 - 1.0 / 30.0;
    // Falls linearly from 1 to 0 over one fall time and later scales the alpha. With a fall time
    // of 1 second, 32 ticks after the start give 30/60 elapsed and 0.5 remaining; from 62 ticks on
    // nothing is drawn.
    const double remaining = std::clamp(1.0 - std::max(elapsed, 0.0) / fall_time, 0.0, 1.0);
    if (remaining == 0.0) return true;

    const world::Vec3d from_eye = source.difference(view.eye);
    const double reach = double{view.radius} + 1.0;
    // Only x and z are tested here; the height is cut by the window below instead of rejecting the
    // flow.
    if (!(std::abs(from_eye[0]) <= reach && std::abs(from_eye[2]) <= reach)) return true;

    // The span inside the vertical window around the eye.
    const i128 half = static_cast<i128>(std::ceil(double{view.radius}));
    // Adding in 128 bits keeps an eye near the end of the 64-bit rows from overflowing before the
    // clamp to the world.
    const auto window_top = static_cast<std::int64_t>(
        std::clamp<i128>(i128{view.eye.cell[1]} + half, world.bounds.min[1], world.bounds.max[1]));
    const auto window_bottom = static_cast<std::int64_t>(
        std::clamp<i128>(i128{view.eye.cell[1]} - half, world.bounds.min[1], world.bounds.max[1]));
    // The top is the lower of the source and the window's top, the bottom the higher of the
    // landing and the window's bottom. If they meet or cross, the stream is out of the window.
    const world::Position top = height_above(source, at_row(source, window_top)) > 0.0 ? at_row(source, window_top) : source;
    world::Position bottom = height_above(target, at_row(target, window_bottom)) < 0.0 ? at_row(target, window_bottom) : target;
    if (!(height_above(bottom, top) < 0.0)) return true;

    // The stream lands on the highest solid run of the target column below
    // its top: a ledge cuts it short.
    const auto column = world.relative(target.cell);
    if (!column) return true;
    const auto& extents = world.extents();
    std::uint64_t y = static_cast<std::uint64_t>(i128{bottom.cell[1]} - world.bounds.min[1]);
    const auto top_row = static_cast<std::uint64_t>(
        std::clamp<i128>(i128{top.cell[1]} - world.bounds.min[1], 0, static_cast<i128>(extents[1])));
    // The scan climbs from the bottom and jumps to the row each lookup reports, so it does not
    // visit every cell. A later solid run overwrites the bottom set by a lower one. A reported row
    // not above y ends the flow, as the loop would otherwise stand still.
    while (y <= top_row && y < extents[1]) {
        if (spent()) return false;
        const auto change = world.terrain.first_change_along({(*column)[0], y, (*column)[2]});
        if (!change || change->first <= y) return true;
        if (change->second == world::CellState::Solid) {
            if (change->first >= extents[1]) return true;
            bottom = at_row(target, static_cast<std::int64_t>(i128{world.bounds.min[1]} + change->first));
        }
        y = change->first;
    }
    // A ledge may have raised the bottom to the top or past it, so the height is checked again.
    const double span = height_above(top, bottom);
    if (!(span > 0.0)) return true;

    const world::Cell3& eye_cell = view.eye.cell;
    const glm::vec3 landing = in_frame(target, eye_cell);
    // The margin of 1 cell around the landing leaves room for the bulge of up to 0.5 along the
    // flow and the half width of up to 0.5 across it.
    const glm::vec3 column_min(landing.x - 1.0f, in_frame(bottom, eye_cell).y, landing.z - 1.0f);
    const glm::vec3 column_max(landing.x + 1.0f, in_frame(top, eye_cell).y, landing.z + 1.0f);
    if (!box_in_view(view.view_projection, column_min, column_max)) return true;

    // Directions 0 and 1 run along +x and -x, 2 and 3 along +z and -z; the ribbon's width lies on
    // the other horizontal axis.
    const int axis = flow.direction < 2 ? 0 : 2;
    const int across = 2 - axis;
    const float sign = flow.direction % 2 == 0 ? 1.0f : -1.0f;
    // The stream drifts half a cell outward during the full fall. The vector stored below squeezes
    // that speed under 1: a fall time of 0.5 s gives speed 1 and length 0.5.
    const double speed = 0.5 / fall_time;
    std::array<float, 2> vector{};
    vector[axis == 0 ? 0 : 1] = static_cast<float>(sign * speed / (speed + 1.0));
    float reflection = 0.0f;
    if (const auto ground = world::surface_height_at(world, target.cell[0], target.cell[2]))
        reflection = ground->kind == world::SurfaceHeight::Kind::Solid && ground->cell[1] < bottom.cell[1] ? 1.0f : 0.0f;
    // The ripple's period is also 128 ticks, so wrapping the tick there causes no jump and keeps
    // the sine's argument small.
    const double phase = (static_cast<double>(view.tick % 128) + f) / 60.0;

    struct Point {
        glm::vec3 position;
        float width;
        std::uint8_t alpha;
    };
    std::array<Point, 9> points{};
    for (int k = 0; k <= 8; ++k) {
        const auto p = world::Position::lerp(top, bottom, k / 8.0);
        if (!p) return true;
        // Depth is measured from the source, not from the cut top, so the window does not alter
        // the speed, width or bulge at a given height.
        const double h = height_above(source, *p);
        const double t = std::sqrt(2.0 * std::max(h, 0.0) / gravity);
        // The horizontal speed is above zero, so v is too, and the division by it below holds even
        // at the source.
        const double v = std::hypot(speed, gravity * t);
        glm::vec3 position = in_frame(*p, eye_cell);
        // The square root is the share of the fall time passed, which matches a steady outward
        // drift: a quarter of the way down, the bulge is 0.25 cells.
        position[axis] += sign * 0.5f * static_cast<float>(std::sqrt(std::clamp(h / drop, 0.0, 1.0)));
        // The ripple swings between 0.7 and 1. Subtracting t makes it travel down with the water,
        // and the second factor thins the stream as it speeds up, capped at 1.
        const double width = (0.85 + 0.15 * std::sin((phase - t) * kTau * 60.0 / 128.0)) *
                             std::min(std::sqrt(double{flow.flow} / v), 1.0);
        // Full opacity ignores the width; other values thin out with it. Opacity 128 at width 0.5
        // gives 64, and 32 once half the time remains.
        const double opacity = flow.opacity == 255 ? 255.0 : static_cast<double>(flow.opacity) * width;
        points[k] = {position, static_cast<float>(width),
                     static_cast<std::uint8_t>(std::clamp(std::round(opacity * remaining), 0.0, 255.0))};
    }

    for (int k = 0; k < 8; ++k) {
        const std::uint64_t n = mesh_.vertices.size(), m = mesh_.indices.size();
        // Checks the size of each buffer after this quad: attributes, 16 bytes per vertex, and 4
        // bytes per index with 24 for the six new ones. Stopping here keeps the whole quads
        // already added.
        if ((n + 4) * sizeof(WaterSurfaceAttributes) > buffer_limit || (n + 4) * 16 > buffer_limit ||
            m > kMaxIndexStart || 4 * m + 24 > buffer_limit)
            return true;
        // All three reservations come before the first append, so a failed one cannot leave
        // vertices, indices and attributes out of step.
        if (!core::try_reserve(mesh_.vertices, n + 4) || !core::try_reserve(mesh_.indices, m + 6) ||
            !core::try_reserve(attributes_, n + 4))
            return true;
        const Point& a = points[k];
        const Point& b = points[k + 1];
        // Appends to mesh_ and attributes_ together, which keeps a vertex and its record at the
        // same index.
        const auto corner = [&](const Point& p, float side) {
            glm::vec3 q = p.position;
            q[across] += side * 0.5f * p.width;
            mesh::MeshVertex vertex;
            vertex.position = {q.x, q.y, q.z};
            vertex.colour = {flow.color[0], flow.color[1], flow.color[2], p.alpha};
            mesh_.vertices.push_back(vertex);
            WaterSurfaceAttributes at;
            at.surface = {0.0f, reflection, vector[0], vector[1]};
            at.previous = {q.y, vector[0], vector[1], 0.0f};
            at.started = {0.0f, 0.0f, q.y};
            attributes_.push_back(at);
        };
        // The corners go around the quad, so the triangles 0 1 2 and 0 2 3 share a diagonal.
        // Neighbouring quads repeat their common points: a full ribbon has 32 vertices and 48
        // indices.
        corner(a, -1.0f);
        corner(a, 1.0f);
        corner(b, 1.0f);
        corner(b, -1.0f);
        const auto base = static_cast<std::uint32_t>(n);
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh_.indices.push_back(base + i);
        mesh_.water_index_count += 6;
    }
    return true;
}

// The uploads run in order and the first failure returns at once, leaving the later buffers
// unprepared.
core::Result<PrepareReport> WaterTransport::upload(gpu::Device& device, gpu::Queue& queue, RetirementTally& tally,
                                                   const os::Clock& clock, const ReportSink& sink) {
    TOVEK_TRY(const PrepareReport geometry,
              mesh_buffer_.prepare(device, queue, mesh_, ModelLabel{"completed water transport", false}, tally, clock,
                                   sink));
    TOVEK_TRY(const PrepareReport lighting,
              attribute_stream_.prepare(device, queue, "completed water transport lighting",
                                        as_bytes(std::span<const WaterSurfaceAttributes>(attributes_)), tally, clock,
                                        sink));
    // The vertices are already relative to the eye's cell, so the origin the pipeline takes per
    // instance is zero. An empty mesh passes an empty span instead.
    static constexpr std::array<std::uint8_t, sizeof(WaterChunkOrigin)> kZeroOrigin{};
    const std::span<const std::uint8_t> origin =
        mesh_.indices.empty() ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(kZeroOrigin);
    TOVEK_TRY(const PrepareReport frame,
              frame_stream_.prepare(device, queue, "completed water transport frame", origin, tally, clock, sink));
    return combine(combine(geometry, lighting), frame);
}

void WaterTransport::draw(gpu::RenderPass& pass) const {
    // The mesh test comes first because buffers of an earlier upload can still be ready after
    // clear.
    if (mesh_.indices.empty() || !mesh_buffer_.ready() || !attribute_stream_.ready() || !frame_stream_.ready()) return;
    const gpu::Buffer* vertices = mesh_buffer_.vertex_buffer();
    const gpu::Buffer* indices = mesh_buffer_.index_buffer();
    const gpu::Buffer* lighting = attribute_stream_.buffer();
    const gpu::Buffer* frame = frame_stream_.buffer();
    if (!vertices || !indices || !lighting || !frame) return;
    pass.set_vertex_buffer(0, *vertices);
    pass.set_vertex_buffer(1, *lighting);
    pass.set_vertex_buffer(2, *frame, 0, sizeof(WaterChunkOrigin));
    pass.set_index_buffer(*indices, gpu::IndexFormat::Uint32);
    pass.draw_indexed({0, mesh_buffer_.index_count()}, 0, {0, 1});
}

std::uint64_t WaterTransport::release(RetirementTally& tally) {
    clear();
    std::uint64_t bytes = mesh_buffer_.release(tally);
    bytes = core::saturating_add(bytes, release_gpu_slot(attribute_stream_, tally));
    return core::saturating_add(bytes, release_gpu_slot(frame_stream_, tally));
}

// Adds up capacities, not the bytes in use, so the figure can stay up while the ribbons are empty.
std::uint64_t WaterTransport::gpu_bytes() const noexcept {
    const std::uint64_t mesh = core::saturating_add(mesh_buffer_.vertex_capacity(), mesh_buffer_.index_capacity());
    return core::saturating_add(mesh, core::saturating_add(attribute_stream_.capacity(), frame_stream_.capacity()));
}

}  // namespace tovek::render
