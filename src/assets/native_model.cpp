/*
 * Decodes voxel models, validates them and recognises those that are plain filled boxes. Decoding
 * checks the header and the total length first, then parses the description, copies the records
 * and hands the finished model to the validator, which also accepts models built in memory. The
 * slab tests do not assume a validated model: they repeat the size, pivot, scale and voxel checks
 * they depend on and answer false instead of giving an error.
 */
#include "assets/native_model.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "assets/le_bytes.hpp"
#include "assets/native_refusal.hpp"
#include "assets/native_audio.hpp"  // kNativeMetadataMaxBytes

namespace tovek::assets {

namespace {

struct ModelHeader {
    std::size_t metadata_length;
    std::uint32_t voxel_count;
};

core::Result<ModelHeader> check_header(std::span<const std::uint8_t> payload) {
    const std::size_t n = payload.size();
    // The size test comes first so that the field reads after it stay inside the payload.
    if (n < kNativeModelHeaderBytes || n > kNativeModelMaxBytes || !le::magic(payload, "TMOD") ||
        le::u32(payload, 4) != 2 || le::u32(payload, 36) != 0) {
        return core::fail(refuse_native(kInvalidModelHeader));
    }
    const std::size_t metadata_length = le::u16(payload, 14);
    const std::uint32_t count = le::u32(payload, 28);
    // The length must be exact: 3 voxels and a 100-byte description need 40 + 100 + 30 = 170
    // bytes. The record loop in decode_native_model has no bounds check of its own and relies on
    // this.
    if (count < 1 || count > kNativeModelMaxVoxels || metadata_length > kNativeMetadataMaxBytes ||
        n != kNativeModelHeaderBytes + metadata_length + kModelVoxelBytes * std::size_t{count}) {
        return core::fail(refuse_native(kInvalidModelLength));
    }
    return ModelHeader{metadata_length, count};
}

// Each side may reach 256, but the product is capped too: 256 x 256 x 16 is exactly the 1,048,576
// cells allowed, and 256 x 256 x 17 is refused. The side check comes before the multiplication, so
// the product cannot overflow.
bool sizes_and_count_ok(const NativeModel& m) noexcept {
    std::uint64_t cells = 1;
    for (std::uint16_t s : m.size) {
        if (s < 1 || s > kNativeModelMaxSide) return false;
        cells *= s;
    }
    return cells <= kNativeModelMaxCells && !m.voxels.empty() && m.voxels.size() <= kNativeModelMaxVoxels;
}

bool pivot_and_scale_ok(const NativeModel& m) noexcept {
    for (float p : m.pivot) {
        // Negative zero is refused because it compares equal to 0 while having different bytes.
        if (!std::isfinite(p) || std::fabs(p) > 4096.0f || (p == 0.0f && std::signbit(p))) return false;
    }
    return std::isfinite(m.scale) && m.scale >= 0x1p-10f && m.scale <= 1.0f;
}

bool inside(const NativeModel& m, const ModelVoxel& v) noexcept {
    return v.x < m.size[0] && v.y < m.size[1] && v.z < m.size[2];
}

// Position in x-fastest order. In a 4 x 3 x 2 grid the voxel (1, 2, 1) gives (1 * 3 + 2) * 4 + 1 =
// 21. Two cells share an index only if one lies outside the grid, so callers check inside() first.
std::uint64_t cell_index(const NativeModel& m, const ModelVoxel& v) noexcept {
    return (std::uint64_t{v.z} * m.size[1] + v.y) * m.size[0] + v.x;
}

// The grid sides a cell touches, as face bits.
std::uint8_t outward_faces(const NativeModel& m, const ModelVoxel& v) noexcept {
    // On an axis of size 1 both opposite bits are set; an interior cell gives 0.
    std::uint8_t f = 0;
    if (v.x == m.size[0] - 1) f |= kFacePosX;
    if (v.x == 0) f |= kFaceNegX;
    if (v.y == m.size[1] - 1) f |= kFacePosY;
    if (v.y == 0) f |= kFaceNegY;
    if (v.z == m.size[2] - 1) f |= kFacePosZ;
    if (v.z == 0) f |= kFaceNegZ;
    return f;
}

// The tolerance is relative to the larger magnitude, so an expected 0 is matched only by an exact
// 0.
bool bound_matches(double model, float expected) noexcept {
    const double b = expected;
    return std::fabs(model - b) <= 0x1p-22 * std::max(std::fabs(model), std::fabs(b));
}

}  // namespace

core::Result<std::size_t> check_native_model_lengths(std::span<const std::uint8_t> payload) {
    TOVEK_TRY(ModelHeader header, check_header(payload));
    return kModelVoxelBytes * std::size_t{header.voxel_count};
}

core::Result<NativeModel> decode_native_model(std::span<const std::uint8_t> payload) {
    TOVEK_TRY(ModelHeader header, check_header(payload));
    auto info = defs::parse_artifact_info(payload.subspan(kNativeModelHeaderBytes, header.metadata_length));
    if (!info.ok()) return core::fail(refuse_native(defs::kInvalidArtifactMetadata));

    NativeModel model;
    model.info = std::move(info).value();
    try {
        // The header check has capped the count, so a payload cannot ask for more than 65,536
        // records here.
        model.voxels.resize(header.voxel_count);
    } catch (const std::bad_alloc&) {
        return core::fail(core::Error(core::ErrorKind::OutOfMemory, std::string(kNoMemoryForModel)));
    }
    const std::uint8_t* p = payload.data() + kNativeModelHeaderBytes + header.metadata_length;
    for (ModelVoxel& v : model.voxels) {
        v.x = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        v.y = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
        v.z = static_cast<std::uint16_t>(p[4] | (p[5] << 8));
        v.red = p[6];
        v.green = p[7];
        v.blue = p[8];
        v.faces = p[9];
        p += kModelVoxelBytes;
    }
    model.size = {le::u16(payload, 8), le::u16(payload, 10), le::u16(payload, 12)};
    model.pivot = {le::f32(payload, 16), le::f32(payload, 20), le::f32(payload, 24)};
    model.scale = le::f32(payload, 32);
    // Validation needs the sizes, pivot and scale as well as the voxels, so it runs once all
    // fields are set.
    TOVEK_TRY_STATUS(validate_native_model(model));
    return model;
}

core::Status<> validate_native_model(const NativeModel& model) {
    if (!sizes_and_count_ok(model)) return core::fail(refuse_native(kInvalidModelBounds));
    // The description is written out again because the model may not come from a payload; its
    // canonical text must still fit the format's limit.
    auto text = defs::write_canonical_json(model.info);
    if (!text.ok()) return core::fail(refuse_native(defs::kInvalidArtifactMetadata));
    if (text->size() > kNativeMetadataMaxBytes) return core::fail(refuse_native(kInvalidModelBounds));
    if (!pivot_and_scale_ok(model)) return core::fail(refuse_native(kInvalidModelBounds));

    std::uint64_t faces = 0;
    std::uint64_t previous = 0;
    bool first = true;
    for (const ModelVoxel& v : model.voxels) {
        // 63 is all six face bits; a voxel showing no face is refused.
        if (!inside(model, v) || v.faces < 1 || v.faces > 63) return core::fail(refuse_native(kInvalidModelVoxel));
        const std::uint64_t index = cell_index(model, v);
        // Strictly increasing indices rule out duplicates as well as disorder. The flag is needed
        // because cell 0 is a valid first voxel and would fail the comparison with the initial 0.
        if (!first && index <= previous) return core::fail(refuse_native(kUnsortedModelVoxels));
        first = false;
        previous = index;
        faces += static_cast<unsigned>(std::popcount(v.faces));
    }
    if (faces > kNativeModelMaxFaces) return core::fail(refuse_native(kModelFaceBudget));
    return core::ok_unit;
}

bool model_box_matches(const NativeModel& model, const ModelBox& box) {
    for (int a = 0; a < 3; ++a) {
        const float lo = box.min[a], hi = box.max[a];
        // Two finite ends can still be too far apart for a float, hence the separate test of the
        // difference.
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || !std::isfinite(hi - lo)) return false;
    }
    if (!pivot_and_scale_ok(model)) return false;
    for (int a = 0; a < 3; ++a) {
        const double pivot = model.pivot[a], scale = model.scale;
        // A side of 10 with pivot 5 and scale 0.5 spans -2.5 to 2.5. The products are formed in
        // double, leaving the tolerance to absorb the rounding of the box's floats.
        if (!bound_matches(-pivot * scale, box.min[a])) return false;
        if (!bound_matches((double(model.size[a]) - pivot) * scale, box.max[a])) return false;
    }
    return true;
}

// Proves the shell by counting. The voxels are distinct, each lies on the grid's surface, and
// there are as many as the surface has cells, so none can be missing.
bool is_filled_slab_shell(const NativeModel& model) {
    if (!sizes_and_count_ok(model) || !pivot_and_scale_ok(model)) return false;

    const std::uint64_t sx = model.size[0], sy = model.size[1], sz = model.size[2];
    std::uint64_t surface = sx * sy * sz;
    // The interior is removed only where one can exist: 4 x 4 x 4 leaves 64 - 8 = 56 cells, while
    // a box one cell thick is all surface. The guard also keeps the unsigned subtractions from
    // wrapping.
    if (sx >= 2 && sy >= 2 && sz >= 2) surface -= (sx - 2) * (sy - 2) * (sz - 2);
    if (model.voxels.size() != surface) return false;

    std::uint64_t faces = 0;
    std::uint64_t previous = 0;
    bool first = true;
    for (const ModelVoxel& v : model.voxels) {
        if (!inside(model, v) || v.faces == 0 || v.faces != outward_faces(model, v)) return false;
        const std::uint64_t index = cell_index(model, v);
        if (!first && index <= previous) return false;
        first = false;
        previous = index;
        faces += static_cast<unsigned>(std::popcount(v.faces));
    }
    return faces <= kNativeModelMaxFaces;
}

bool is_filled_slab_model(const NativeModel& model, const ModelBox& box) {
    // The box goes first, so a mismatch skips the voxel walk.
    return model_box_matches(model, box) && is_filled_slab_shell(model);
}

}  // namespace tovek::assets
