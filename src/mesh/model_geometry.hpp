#pragma once
// Voxel model geometry, built in small resumable steps so that preparing a
// large model never stalls a frame: collect the visible faces, merge
// coplanar faces of one colour into rectangles, repair the T-junctions that
// merging leaves so no cracks show between large and small faces, and move
// the vertices into the model's pivot and scale.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "assets/native_model.hpp"
#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "mesh/resumable_merge_sort.hpp"

namespace tovek::mesh {

inline constexpr const char* kModelGeometryNoMemory = "insufficient memory for model geometry";
inline constexpr const char* kModelGeometryIncomplete = "incomplete model geometry";

// One visible voxel face: depth is the voxel's coordinate on the face's
// axis; a and b the in-plane coordinates (z, y for x faces; x, z for y faces;
// y, x for z faces).
struct ModelFace {
    std::uint16_t face = 0;
    std::uint16_t depth = 0;
    std::array<std::uint8_t, 3> colour{};
    std::uint16_t a = 0;
    std::uint16_t b = 0;
};

// An end of a quad edge: the edge's axis, the two other coordinates in
// cyclic order after it, and the position along it.
struct EdgePoint {
    std::uint16_t axis = 0;
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t position = 0;
    friend bool operator==(const EdgePoint&, const EdgePoint&) = default;
    friend auto operator<=>(const EdgePoint&, const EdgePoint&) = default;
};

struct ModelStep {
    std::uint64_t steps = 0;
    bool complete = false;
    bool stage_changed = false;
};

struct ModelGeometry {
    ChunkMesh mesh;  // vertices and indices only
    Vec3f min{};
    Vec3f max{};
};

class ModelGeometryBuilder {
public:
    static constexpr int kComplete = 9;

    // Validates the model; a refused model's message becomes the error that
    // every later call returns.
    static ModelGeometryBuilder start(assets::NativeModel model);

    // Runs up to `budget` work units of the current stage; never crosses a
    // stage boundary.
    core::Result<ModelStep> step(std::uint64_t budget);
    // The mesh once complete; the kept error; else "incomplete model geometry".
    core::Result<ModelGeometry> finish() &&;

    std::uint64_t memory_estimate() const noexcept { return memory_estimate_; }
    int stage() const noexcept { return stage_; }

private:
    struct FaceLess {
        bool operator()(const ModelFace& x, const ModelFace& y) const noexcept;
    };
    struct PointLess {
        bool operator()(const EdgePoint& x, const EdgePoint& y) const noexcept { return x < y; }
    };
    struct Quad {
        std::array<MeshVertex, 4> v;
    };
    enum class Phase : std::uint8_t { Bounds, Mark, Scan, Grow, Clear };

    ModelGeometryBuilder() = default;
    bool fail_memory();
    void next_stage(int stage) noexcept;
    bool unit_collect();
    bool unit_sort_faces();
    bool unit_merge();
    bool unit_points();
    bool unit_sort_points();
    bool unit_dedupe();
    bool unit_count();
    bool unit_emit();
    bool unit_transform();
    void open_group() noexcept;
    void emit_rectangle();
    struct EdgeRange {
        std::size_t first, last;
        bool ascending;
    };
    EdgeRange edge_range(const Quad& q, int edge) const;
    // Boundary vertices of a quad: 4 for a unit quad, else its corners plus
    // the points strictly inside its edges.
    std::size_t boundary_count(const Quad& q) const;
    bool bit(std::size_t a, std::size_t b) const noexcept;
    void set_bit(std::size_t a, std::size_t b, bool on) noexcept;

    ModelGeometry output_;
    std::vector<ModelFace> faces_, face_scratch_;
    ResumableMergeSort<ModelFace, FaceLess> face_sort_;
    std::vector<Quad> quads_;
    std::vector<std::uint64_t> bitmap_;
    std::vector<EdgePoint> points_, point_scratch_;
    ResumableMergeSort<EdgePoint, PointLess> point_sort_;
    assets::NativeModel model_;
    // The group being merged: its faces [first, end), rectangle bounds and
    // the rectangle being grown.
    std::size_t group_first_ = 0, group_end_ = 0;
    std::uint16_t a_min_ = 0, b_min_ = 0, a_extent_ = 0, b_extent_ = 0;
    std::uint16_t b_max_ = 0;
    Phase phase_ = Phase::Bounds;
    std::uint16_t rect_a_ = 0, rect_b_ = 0, rect_w_ = 0, rect_h_ = 0, rows_cleared_ = 0;
    std::uint64_t memory_estimate_ = 0;
    std::uint64_t face_count_ = 0;
    std::optional<core::Error> error_;
    std::size_t cursor_ = 0;
    std::size_t dedupe_write_ = 0;
    std::uint64_t output_vertices_ = 0, output_indices_ = 0;
    std::uint64_t plane_words_ = 0;
    bool merged_ = false;
    bool started_ = false;  // the current stage ran its first unit
    int stage_ = 0;
};

}  // namespace tovek::mesh
