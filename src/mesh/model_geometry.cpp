/*
 * Builds a voxel model's mesh as a state machine of nine working stages, numbered 0 to 8, that a
 * caller drives through repeated calls until completion. Each stage has a unit function that does
 * one small piece of work and keeps its place in cursor_, which is reset between stages. Faces
 * become quads, quad corners become a sorted point list, and both are then used to count and emit
 * the triangles. Buffers are reserved ahead of use and released once consumed, and the first
 * failure is kept and ends the build.
 */
#include "mesh/model_geometry.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <tuple>

#include "core/assert.hpp"
#include "core/reserve.hpp"

namespace tovek::mesh {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// These are the leading fields of the face sort order, so after sorting each group of mergeable
// faces is one contiguous run.
auto group_key(const ModelFace& f) noexcept { return std::tuple(f.face, f.depth, f.colour); }

std::uint16_t coordinate(float v) noexcept {
    return core::saturating_cast<std::uint16_t>(std::clamp(v, 0.0f, 65535.0f));
}

// Quad edges are axis-aligned, so the first differing coordinate is the only one. Identical ends
// have no direction and stop the program.
int edge_axis(const MeshVertex& p, const MeshVertex& q) {
    for (int a = 0; a < 3; ++a)
        if (p.position[a] != q.position[a]) return a;
    core::stop("model edge with distinct ends");
}

// An edge along y with an end at (3, 7, 5) gives axis 1, then z = 5, x = 3 and position 7. Points
// on one line thus differ only in the last field.
EdgePoint edge_point(const MeshVertex& v, int axis) noexcept {
    return {static_cast<std::uint16_t>(axis), coordinate(v.position[(axis + 1) % 3]),
            coordinate(v.position[(axis + 2) % 3]), coordinate(v.position[axis])};
}

float squared_length(const MeshVertex& p, const MeshVertex& q) noexcept {
    float s = 0;
    for (int a = 0; a < 3; ++a) s += (q.position[a] - p.position[a]) * (q.position[a] - p.position[a]);
    return s;
}

}  // namespace

// Within a group, a and then b order the faces row by row. open_group reads the range of a from
// the two ends, and the scan relies on meeting a rectangle's lowest corner first.
bool ModelGeometryBuilder::FaceLess::operator()(const ModelFace& x, const ModelFace& y) const noexcept {
    return std::tie(x.face, x.depth, x.colour, x.a, x.b) < std::tie(y.face, y.depth, y.colour, y.a, y.b);
}

ModelGeometryBuilder ModelGeometryBuilder::start(assets::NativeModel model) {
    ModelGeometryBuilder b;
    // Inverted bounds let the first vertex set both ends. A model that yields no vertices keeps
    // these infinities.
    b.output_.min = {kInf, kInf, kInf};
    b.output_.max = {-kInf, -kInf, -kInf};
    if (auto valid = assets::validate_native_model(model); !valid.ok()) {
        b.error_ = std::move(valid).error();
        return b;
    }
    b.model_ = std::move(model);
    for (const assets::ModelVoxel& v : b.model_.voxels) b.face_count_ += std::popcount<unsigned>(v.faces & 63u);
    const std::uint64_t x = b.model_.size[0], y = b.model_.size[1], z = b.model_.size[2];
    // A group lies in one slice of the model, so the largest slice bounds its bitmap. A 10 x 20 x
    // 30 model has slices of 200, 300 and 600 cells, and 600 bits need 10 words.
    const std::uint64_t area = std::max({x * y, x * z, y * z});
    b.plane_words_ = (area + 63) / 64;
    b.memory_estimate_ = std::max(b.face_count_ * 76 + b.plane_words_ * 8, b.face_count_ * 240);
    return b;
}

core::Result<ModelStep> ModelGeometryBuilder::step(std::uint64_t budget) {
    if (error_) return core::fail(*error_);
    if (budget == 0 || stage_ == kComplete) return ModelStep{0, stage_ == kComplete, false};
    const int at = stage_;
    std::uint64_t steps = 0;
    // Leaving the loop when the stage changes is what keeps a call within one stage, even with
    // budget left over.
    while (steps < budget && stage_ == at) {
        bool unit = false;
        switch (stage_) {
            case 0: unit = unit_collect(); break;
            case 1: unit = unit_sort_faces(); break;
            case 2: unit = unit_merge(); break;
            case 3: unit = unit_points(); break;
            case 4: unit = unit_sort_points(); break;
            case 5: unit = unit_dedupe(); break;
            case 6: unit = unit_count(); break;
            case 7: unit = unit_emit(); break;
            case 8: unit = unit_transform(); break;
            default: core::stop("model geometry stage");
        }
        if (error_) return core::fail(*error_);
        // A unit that returns false only moved to the next stage, so it costs no budget.
        if (unit) ++steps;
    }
    return ModelStep{steps, stage_ == kComplete, stage_ != at};
}

core::Result<ModelGeometry> ModelGeometryBuilder::finish() && {
    if (error_) return core::fail(*error_);
    if (stage_ != kComplete) return core::fail(core::other_error(kModelGeometryIncomplete));
    return std::move(output_);
}

bool ModelGeometryBuilder::fail_memory() {
    error_ = core::Error(core::ErrorKind::OutOfMemory, kModelGeometryNoMemory);
    return false;
}

void ModelGeometryBuilder::next_stage(int stage) noexcept {
    stage_ = stage;
    // Each stage counts from zero and does its own setup while started_ is false, so both must be
    // reset on every transition.
    cursor_ = 0;
    started_ = false;
}

bool ModelGeometryBuilder::unit_collect() {
    if (!started_) {
        // The exact face count is known from the start, so the later push_back calls never
        // reallocate, and a shortage surfaces here as an error.
        if (!core::try_reserve(faces_, face_count_)) return fail_memory();
        started_ = true;
    }
    const auto& voxels = model_.voxels;
    if (cursor_ < voxels.size()) {
        const assets::ModelVoxel& v = voxels[cursor_++];
        for (std::uint16_t k = 0; k < 6; ++k) {
            if (((v.faces >> k) & 1u) == 0) continue;
            ModelFace f{k, 0, {v.red, v.green, v.blue}, 0, 0};
            switch (k / 2) {
                case 0: f.depth = v.x, f.a = v.z, f.b = v.y; break;
                case 1: f.depth = v.y, f.a = v.x, f.b = v.z; break;
                default: f.depth = v.z, f.a = v.y, f.b = v.x; break;
            }
            faces_.push_back(f);
        }
        if (cursor_ == voxels.size()) next_stage(1);
        return true;
    }
    // Reached only for a model without voxels; otherwise the last voxel's unit has already
    // advanced the stage.
    next_stage(1);
    return false;
}

bool ModelGeometryBuilder::unit_sort_faces() {
    if (!started_) {
        if (!core::try_reserve(face_scratch_, faces_.size())) return fail_memory();
        face_sort_.begin(faces_.size());
        started_ = true;
    }
    bool unit = false;
    if (!face_sort_.done()) {
        face_sort_.step(faces_, face_scratch_, FaceLess{});
        unit = true;
        if (!face_sort_.done()) return true;
    }
    // Swapping with an empty vector really frees the scratch memory, which clear() would not,
    // before the next buffers are reserved.
    std::vector<ModelFace>().swap(face_scratch_);
    // Merging never yields more rectangles than faces, so one quad per face is enough room.
    if (!core::try_reserve(quads_, faces_.size()) || !core::try_reserve(bitmap_, plane_words_)) return fail_memory();
    next_stage(2);
    group_first_ = 0;
    // Must follow next_stage, which would otherwise reset the cursor and leave the first group
    // unopened.
    open_group();
    return unit;
}

// Finds the end of the run by binary search and prepares its bounds. The range of a comes from the
// first and last faces, but b restarts in every row, so its range needs the Bounds pass.
void ModelGeometryBuilder::open_group() noexcept {
    cursor_ = group_first_;
    if (group_first_ >= faces_.size()) return;
    const auto key = group_key(faces_[group_first_]);
    group_end_ = static_cast<std::size_t>(
        std::upper_bound(faces_.begin() + static_cast<std::ptrdiff_t>(group_first_), faces_.end(), key,
                         [](const auto& k, const ModelFace& f) { return k < group_key(f); }) -
        faces_.begin());
    a_min_ = faces_[group_first_].a;
    a_extent_ = static_cast<std::uint16_t>(faces_[group_end_ - 1].a - a_min_ + 1);
    b_min_ = 0xFFFF;
    b_max_ = 0;
    phase_ = Phase::Bounds;
}

bool ModelGeometryBuilder::bit(std::size_t a, std::size_t b) const noexcept {
    // Rows run along a and columns along b, relative to the group's bounds. With a_min_ 4, b_min_
    // 2 and b_extent_ 10, the cell (6, 5) is bit 2 * 10 + 3 = 23.
    const std::size_t i = (a - a_min_) * b_extent_ + (b - b_min_);
    return (bitmap_[i / 64] >> (i % 64)) & 1u;
}

void ModelGeometryBuilder::set_bit(std::size_t a, std::size_t b, bool on) noexcept {
    const std::size_t i = (a - a_min_) * b_extent_ + (b - b_min_);
    const std::uint64_t m = std::uint64_t{1} << (i % 64);
    bitmap_[i / 64] = on ? (bitmap_[i / 64] | m) : (bitmap_[i / 64] & ~m);
}

void ModelGeometryBuilder::emit_rectangle() {
    const ModelFace& f = faces_[group_first_];
    TOVEK_ASSERT(f.face < 6, "index out of bounds");
    const float d = f.depth, a0 = rect_a_, b0 = rect_b_, w = rect_w_, h = rect_h_;
    Vec3f origin, size;
    // Undoes the axis mapping of unit_collect: the width runs along b and the height along a, so
    // for x faces w spans y and h spans z.
    switch (f.face / 2) {
        case 0: origin = {d, b0, a0}, size = {1, w, h}; break;
        case 1: origin = {a0, d, b0}, size = {h, 1, w}; break;
        default: origin = {b0, a0, d}, size = {w, h, 1}; break;
    }
    const bool black = f.colour == std::array<std::uint8_t, 3>{0, 0, 0};
    Quad q;
    for (int k = 0; k < 4; ++k) {
        const auto& c = TERRAIN_FACES[f.face].corners[k];
        q.v[k] = {{c[0] * size[0] + origin[0], c[1] * size[1] + origin[1], c[2] * size[2] + origin[2]},
                  {f.colour[0], f.colour[1], f.colour[2], static_cast<std::uint8_t>(black ? 255 : 0)}};
    }
    quads_.push_back(q);
    // Only a rectangle larger than one face can have another quad's corner inside an edge, so this
    // decides whether the repair stages run.
    if (rect_w_ > 1 || rect_h_ > 1) merged_ = true;
}

// Covers each group with rectangles greedily, widest run first, then as many full rows as fit.
// Faces (0,0), (0,1), (0,2), (1,0), (1,1) as (a, b) give a strip of width 3, because row 1 lacks b
// = 2, and then a strip of width 2.
bool ModelGeometryBuilder::unit_merge() {
    if (group_first_ >= faces_.size()) {
        std::vector<ModelFace>().swap(faces_);
        std::vector<std::uint64_t>().swap(bitmap_);
        // With unit quads only, the point stages are skipped; boundary_count then answers 4
        // without looking at points_.
        next_stage(merged_ ? 3 : 6);
        return false;
    }
    const auto next_group = [this] {
        group_first_ = group_end_;
        open_group();
    };
    // A lone face needs no bitmap, so it becomes a quad in a single unit.
    if (group_end_ - group_first_ == 1) {
        rect_a_ = faces_[group_first_].a;
        rect_b_ = faces_[group_first_].b;
        rect_w_ = rect_h_ = 1;
        emit_rectangle();
        next_group();
        return true;
    }
    switch (phase_) {
        case Phase::Bounds: {
            const ModelFace& f = faces_[cursor_++];
            b_min_ = std::min(b_min_, f.b);
            b_max_ = std::max(b_max_, f.b);
            if (cursor_ == group_end_) {
                b_extent_ = static_cast<std::uint16_t>(b_max_ - b_min_ + 1);
                const std::size_t cells = std::size_t{a_extent_} * b_extent_;
                // The group's box is no larger than the slice reserved for earlier, so this fill
                // stays within capacity.
                bitmap_.assign((cells + 63) / 64, 0);
                cursor_ = group_first_;
                phase_ = Phase::Mark;
            }
            return true;
        }
        case Phase::Mark:
            set_bit(faces_[cursor_].a, faces_[cursor_].b, true);
            if (++cursor_ == group_end_) {
                cursor_ = group_first_;
                phase_ = Phase::Scan;
            }
            return true;
        case Phase::Scan: {
            const ModelFace& f = faces_[cursor_];
            // A clear bit means an earlier rectangle already covers this face.
            if (!bit(f.a, f.b)) {
                if (++cursor_ == group_end_) next_group();
                return true;
            }
            rect_a_ = f.a;
            rect_b_ = f.b;
            // The width is limited by b_max_, since a column beyond it would index into the next
            // row of the bitmap.
            rect_w_ = 1;
            while (rect_b_ + rect_w_ <= b_max_ && bit(rect_a_, rect_b_ + rect_w_)) ++rect_w_;
            rect_h_ = 1;
            phase_ = Phase::Grow;
            return true;
        }
        case Phase::Grow: {
            const std::size_t row = std::size_t{rect_a_} + rect_h_;
            // The row limit is checked before any bit is read, which keeps the lookup inside the
            // bitmap. One row is tested per unit.
            bool full = row < std::size_t{a_min_} + a_extent_;
            for (std::size_t b = rect_b_; full && b < std::size_t{rect_b_} + rect_w_; ++b) full = bit(row, b);
            if (full) {
                ++rect_h_;
            } else {
                phase_ = Phase::Clear;
                rows_cleared_ = 0;
            }
            return true;
        }
        case Phase::Clear: {
            const std::size_t row = std::size_t{rect_a_} + rows_cleared_;
            // Covered cells are erased one row per unit, so later scans skip them and no face is
            // emitted twice.
            for (std::size_t b = rect_b_; b < std::size_t{rect_b_} + rect_w_; ++b) set_bit(row, b, false);
            if (++rows_cleared_ == rect_h_) {
                emit_rectangle();
                phase_ = Phase::Scan;
                if (++cursor_ == group_end_) next_group();
            }
            return true;
        }
    }
    return true;
}

bool ModelGeometryBuilder::unit_points() {
    if (!started_) {
        // Four edges with two ends each make eight points per quad. A corner is recorded once
        // along each of its two edge directions, so it can be found from either line.
        if (!core::try_reserve(points_, 8 * quads_.size())) return fail_memory();
        started_ = true;
    }
    if (cursor_ == quads_.size()) {
        next_stage(4);
        return false;
    }
    const Quad& q = quads_[cursor_++];
    for (int e = 0; e < 4; ++e) {
        const MeshVertex& p = q.v[e];
        const MeshVertex& r = q.v[(e + 1) % 4];
        const int axis = edge_axis(p, r);
        points_.push_back(edge_point(p, axis));
        points_.push_back(edge_point(r, axis));
    }
    if (cursor_ == quads_.size()) next_stage(4);
    return true;
}

bool ModelGeometryBuilder::unit_sort_points() {
    if (!started_) {
        if (!core::try_reserve(point_scratch_, points_.size())) return fail_memory();
        point_sort_.begin(points_.size());
        started_ = true;
    }
    bool unit = false;
    if (!point_sort_.done()) {
        // Sorting puts the points of one line side by side in order of position, which both the
        // duplicate removal and the binary searches of edge_range need.
        point_sort_.step(points_, point_scratch_, PointLess{});
        unit = true;
        if (!point_sort_.done()) return true;
    }
    std::vector<EdgePoint>().swap(point_scratch_);
    next_stage(5);
    dedupe_write_ = 0;
    return unit;
}

bool ModelGeometryBuilder::unit_dedupe() {
    if (cursor_ < points_.size()) {
        // Compacts in place; the write index never passes the read index. Points A, A, B become A,
        // B. A duplicate left in would be emitted as two coincident boundary vertices and a
        // triangle without area.
        if (dedupe_write_ == 0 || points_[cursor_] != points_[dedupe_write_ - 1]) points_[dedupe_write_++] = points_[cursor_];
        if (++cursor_ < points_.size()) return true;
        points_.resize(dedupe_write_);
        next_stage(6);
        return true;
    }
    points_.resize(dedupe_write_);
    next_stage(6);
    return false;
}

// The points strictly inside one edge of a quad: a range of the sorted
// points, to be walked backwards when the edge runs toward lower positions.
ModelGeometryBuilder::EdgeRange ModelGeometryBuilder::edge_range(const Quad& q, int edge) const {
    const MeshVertex& p = q.v[edge];
    const MeshVertex& r = q.v[(edge + 1) % 4];
    const int axis = edge_axis(p, r);
    const EdgePoint from = edge_point(p, axis), to = edge_point(r, axis);
    const std::uint16_t lo = std::min(from.position, to.position), hi = std::max(from.position, to.position);
    EdgeRange range{0, 0, from.position < to.position};
    // Positions are whole numbers, so an edge shorter than 2 has none strictly inside, and the
    // empty range is returned.
    if (hi - lo < 2) return range;
    EdgePoint key = from;
    // For an edge from 3 to 7 the searches look for 4 and 7, so the range holds the recorded
    // positions among 4, 5 and 6 and leaves out both corners.
    key.position = static_cast<std::uint16_t>(lo + 1);
    const auto first = std::lower_bound(points_.begin(), points_.end(), key);
    key.position = hi;
    const auto last = std::lower_bound(first, points_.end(), key);
    range.first = static_cast<std::size_t>(first - points_.begin());
    range.last = static_cast<std::size_t>(last - points_.begin());
    return range;
}

std::size_t ModelGeometryBuilder::boundary_count(const Quad& q) const {
    // Two adjacent sides settle a rectangle's size. Coordinates are still whole voxel units here,
    // so comparing with 1 is exact.
    if (squared_length(q.v[0], q.v[1]) == 1.0f && squared_length(q.v[1], q.v[2]) == 1.0f) return 4;
    std::size_t n = 4;
    for (int e = 0; e < 4; ++e) {
        const EdgeRange r = edge_range(q, e);
        n += r.last - r.first;
    }
    return n;
}

bool ModelGeometryBuilder::unit_count() {
    if (cursor_ < quads_.size()) {
        const Quad& q = quads_[cursor_++];
        const std::uint64_t n = boundary_count(q);
        // A plain quad takes 4 vertices and 6 indices. Otherwise a centre vertex joins n boundary
        // vertices in a fan of n triangles: n = 6 gives 7 vertices and 18 indices. unit_emit must
        // follow the same rule.
        output_vertices_ += n == 4 ? 4 : n + 1;
        output_indices_ += n == 4 ? 6 : 3 * n;
        if (cursor_ < quads_.size()) return true;
    }
    auto& mesh = output_.mesh;
    // Runs in the same unit as the last quad, once the totals are final, so emission appends
    // without reallocating.
    if (!core::try_reserve(mesh.vertices, output_vertices_) || !core::try_reserve(mesh.indices, output_indices_))
        return fail_memory();
    const bool unit = cursor_ > 0 && !quads_.empty();
    next_stage(7);
    return unit;
}

bool ModelGeometryBuilder::unit_emit() {
    auto& mesh = output_.mesh;
    if (cursor_ < quads_.size()) {
        const Quad& q = quads_[cursor_++];
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        const std::size_t n = boundary_count(q);
        if (n == 4) {
            for (const MeshVertex& v : q.v) mesh.vertices.push_back(v);
            for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + k);
        } else {
            MeshVertex centre = q.v[0];
            // Fanning from the centre gives every boundary vertex triangles with area. A fan from
            // a corner would collapse along any of its own edges that carries extra points.
            for (int a = 0; a < 3; ++a) centre.position[a] = (q.v[0].position[a] + q.v[2].position[a]) / 2.0f;
            mesh.vertices.push_back(centre);
            for (int e = 0; e < 4; ++e) {
                const MeshVertex& start = q.v[e];
                mesh.vertices.push_back(start);
                const EdgeRange r = edge_range(q, e);
                for (std::size_t i = 0; i < r.last - r.first; ++i) {
                    // Points are stored in ascending order, but the boundary must be followed in
                    // corner order to keep the winding. An edge from 7 to 3 with points 4, 5, 6
                    // emits 6, 5, 4.
                    const EdgePoint& p = points_[r.ascending ? r.first + i : r.last - 1 - i];
                    MeshVertex v = start;
                    v.position[p.axis] = static_cast<float>(p.position);
                    mesh.vertices.push_back(v);
                }
            }
            const auto count = static_cast<std::uint32_t>(n);
            for (std::uint32_t i = 1; i <= count; ++i) {
                mesh.indices.push_back(base);
                mesh.indices.push_back(base + i);
                // The last triangle wraps round to the first boundary vertex at base + 1, closing
                // the fan.
                mesh.indices.push_back(base + (i == count ? 1 : i + 1));
            }
        }
        if (cursor_ < quads_.size()) return true;
        TOVEK_ASSERT(mesh.vertices.size() == output_vertices_ && mesh.indices.size() == output_indices_,
                     "model geometry counts");
        std::vector<Quad>().swap(quads_);
        std::vector<EdgePoint>().swap(points_);
        next_stage(8);
        return true;
    }
    // Reached only when there are no quads at all; it releases the buffers and advances without
    // counting as work.
    std::vector<Quad>().swap(quads_);
    std::vector<EdgePoint>().swap(points_);
    next_stage(8);
    return false;
}

bool ModelGeometryBuilder::unit_transform() {
    auto& vertices = output_.mesh.vertices;
    if (cursor_ < vertices.size()) {
        auto& p = vertices[cursor_++].position;
        for (int a = 0; a < 3; ++a) {
            // This has to come last, because the point lookups need whole voxel coordinates. With
            // pivot 8 and scale 0.5, position 10 becomes 1. The bounds are taken from the
            // transformed values.
            p[a] = (p[a] - model_.pivot[a]) * model_.scale;
            output_.min[a] = std::min(output_.min[a], p[a]);
            output_.max[a] = std::max(output_.max[a], p[a]);
        }
        if (cursor_ < vertices.size()) return true;
        next_stage(kComplete);
        return true;
    }
    next_stage(kComplete);
    return false;
}

}  // namespace tovek::mesh
