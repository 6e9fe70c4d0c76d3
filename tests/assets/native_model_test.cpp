/*
 * Builds model payloads from a ModelSpec and checks three layers: the length check on raw bytes,
 * the full decoder, and validation of a NativeModel already in memory. The tables begin with a
 * valid one-voxel model and change it a little per row, so a result can be traced to that change.
 * The slab tests then send hollow box shells through the decoder and ask is_filled_slab_model
 * whether the voxels, their faces and a matching box still describe a solid block.
 */
#include "assets/native_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "assets/payload_builders.hpp"

namespace tovek::assets::native_model_test {
namespace {

using testing::Bytes;
using testing::model_payload;
using testing::ModelSpec;
using testing::shell_voxels;

// The smallest valid model: one cell with all six face bits set (63 = 0b111111). Rows that enlarge
// the grid stay valid because the voxel at 0, 0, 0 is still inside.
ModelSpec one_voxel() {
    ModelSpec s;
    s.sx = s.sy = s.sz = 1;
    s.px = s.py = s.pz = 0.5f;
    s.scale = 1.0f;
    s.voxels = {{0, 0, 0, 63}};
    return s;
}

TEST(NativeModel, DecodesHeaderAndVoxels) {
    ModelSpec s;
    s.sx = 3, s.sy = 2, s.sz = 2;
    // Here faces is the fourth value, before the three others; in the decoded ModelVoxel it comes
    // last, so {1, 1, 1, 48, 255, 0, 7} is expected back as {1, 1, 1, 255, 0, 7, 48}. The order
    // has x changing fastest: (2, 0, 0) comes before (0, 1, 0).
    s.voxels = {{0, 0, 0, 1, 1, 2, 3}, {2, 0, 0, 2}, {0, 1, 0, 4}, {1, 1, 1, 48, 255, 0, 7}};
    const Bytes payload = model_payload(s);
    auto lengths = check_native_model_lengths(payload.b);
    ASSERT_TRUE(lengths.ok());
    EXPECT_EQ(*lengths, 40u);
    auto r = decode_native_model(payload.b);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->size, (std::array<std::uint16_t, 3>{3, 2, 2}));
    // Pivot and scale were not set above, so these are the defaults of ModelSpec.
    EXPECT_EQ(r->pivot, (std::array<float, 3>{1, 0, 1}));
    EXPECT_EQ(r->scale, 0.125f);
    ASSERT_EQ(r->voxels.size(), 4u);
    EXPECT_EQ(r->voxels[0], (ModelVoxel{0, 0, 0, 1, 2, 3, 1}));
    EXPECT_EQ(r->voxels[3], (ModelVoxel{1, 1, 1, 255, 0, 7, 48}));
    EXPECT_EQ(r->info.name, "a");
}

TEST(NativeModel, AcceptedEdgesTable) {
    // 256 x 64 x 64 is 1,048,576 cells and is accepted, while 128 x 128 x 65 = 1,064,960 is
    // refused in the next table although no side is over 256. The pivot limit is on magnitude and
    // does not depend on the grid size.
    struct Case {
        const char* what;
        void (*edit)(ModelSpec&);
    } cases[] = {
        {"single voxel, all faces", [](ModelSpec&) {}},
        {"256 x 64 x 64", [](ModelSpec& s) { s.sx = 256, s.sy = 64, s.sz = 64; }},
        {"positive zero pivot", [](ModelSpec& s) { s.px = 0.0f; }},
        {"pivot 4096", [](ModelSpec& s) { s.py = -4096.0f; }},
        {"scale 2^-10", [](ModelSpec& s) { s.scale = 0x1p-10f; }},
        {"scale 1", [](ModelSpec& s) { s.scale = 1.0f; }},
        {"y then y", [](ModelSpec& s) { s.sy = 2, s.voxels = {{0, 0, 0, 1}, {0, 1, 0, 1}}; }},
    };
    for (const auto& c : cases) {
        ModelSpec s = one_voxel();
        c.edit(s);
        auto r = decode_native_model(model_payload(s).b);
        // The message after << is evaluated only when the check fails, so error() is not called on
        // a good result.
        EXPECT_TRUE(r.ok()) << c.what << ": " << r.error().message();
    }
}

TEST(NativeModel, RefusalsTable) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string_view message;
        bool lengths_refuse;  // check_native_model_lengths refuses as well
    };
    // Edits the spec before it is built, so counts and lengths in the payload follow the edit and
    // the fault lies in the values themselves.
    const auto spec = [](auto edit) {
        ModelSpec s = one_voxel();
        edit(s);
        return model_payload(s);
    };
    // Edits the finished bytes, which lets a header field disagree with what follows it.
    const auto bytes = [](auto edit) {
        Bytes b = model_payload(one_voxel());
        edit(b);
        return b;
    };
    // The scale rows use the floats next to the limits: 0x1.fffffep-11 is the largest below 2^-10,
    // and 1.0000001f rounds to the first above 1. Negative zero compares equal to zero, so a range
    // comparison alone would not refuse it. Only the low six bits of faces are valid, and voxel
    // order must be strictly increasing, so a repeated cell counts as unsorted.
    const Case cases[] = {
        {"39 bytes", bytes([](Bytes& b) { b.b.resize(39); }), kInvalidModelHeader, true},
        {"659,497 bytes", bytes([](Bytes& b) { b.b.resize(kNativeModelMaxBytes + 1); }), kInvalidModelHeader, true},
        {"magic", bytes([](Bytes& b) { b.b[3] = 'X'; }), kInvalidModelHeader, true},
        {"version 3", bytes([](Bytes& b) { b.put_u32(4, 3); }), kInvalidModelHeader, true},
        {"reserved", spec([](ModelSpec& s) { s.reserved = 1; }), kInvalidModelHeader, true},
        {"0 voxels", spec([](ModelSpec& s) { s.voxels.clear(); }), kInvalidModelLength, true},
        {"65,537 voxels", bytes([](Bytes& b) { b.put_u32(28, 65'537); }), kInvalidModelLength, true},
        {"one byte long", bytes([](Bytes& b) { b.u8(0); }), kInvalidModelLength, true},
        {"metadata 4097", bytes([](Bytes& b) { b.put_u16(14, 4097); }), kInvalidModelLength, true},
        {"metadata unreadable", spec([](ModelSpec& s) { s.metadata = "{}"; }), defs::kInvalidArtifactMetadata, false},
        {"size x 0", spec([](ModelSpec& s) { s.sx = 0; }), kInvalidModelBounds, false},
        {"size z 257", spec([](ModelSpec& s) { s.sz = 257; }), kInvalidModelBounds, false},
        {"128 x 128 x 65", spec([](ModelSpec& s) { s.sx = 128, s.sy = 128, s.sz = 65; }), kInvalidModelBounds, false},
        {"negative zero pivot", spec([](ModelSpec& s) { s.pz = -0.0f; }), kInvalidModelBounds, false},
        {"pivot above 4096", spec([](ModelSpec& s) { s.px = 4096.5f; }), kInvalidModelBounds, false},
        {"infinite pivot", spec([](ModelSpec& s) { s.px = INFINITY; }), kInvalidModelBounds, false},
        {"NaN scale", spec([](ModelSpec& s) { s.scale = NAN; }), kInvalidModelBounds, false},
        {"scale below 2^-10", spec([](ModelSpec& s) { s.scale = 0x1.fffffep-11f; }), kInvalidModelBounds, false},
        {"scale above 1", spec([](ModelSpec& s) { s.scale = 1.0000001f; }), kInvalidModelBounds, false},
        {"voxel outside", spec([](ModelSpec& s) { s.voxels[0].x = 1; }), kInvalidModelVoxel, false},
        {"faces 0", spec([](ModelSpec& s) { s.voxels[0].faces = 0; }), kInvalidModelVoxel, false},
        {"faces 64", spec([](ModelSpec& s) { s.voxels[0].faces = 64; }), kInvalidModelVoxel, false},
        {"later voxel faces 128",
         spec([](ModelSpec& s) { s.sx = 2, s.voxels = {{0, 0, 0, 1}, {1, 0, 0, 128}}; }), kInvalidModelVoxel, false},
        {"same cell twice",
         spec([](ModelSpec& s) { s.sx = 2, s.voxels = {{1, 0, 0, 1}, {1, 0, 0, 1}}; }), kUnsortedModelVoxels, false},
        {"x order reversed",
         spec([](ModelSpec& s) { s.sx = 2, s.voxels = {{1, 0, 0, 1}, {0, 0, 0, 1}}; }), kUnsortedModelVoxels, false},
    };
    for (const auto& c : cases) {
        auto r = decode_native_model(c.bytes.b);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), c.message) << c.what;
        // The length check alone must accept the rows whose fault is in metadata text, bounds or
        // voxels; only the full decode refuses those.
        EXPECT_EQ(check_native_model_lengths(c.bytes.b).ok(), !c.lengths_refuse) << c.what;
    }
}

TEST(NativeModel, FaceBudget) {
    // 65,536 voxels in a 256 x 256 x 1 grid: two faces each is exactly the
    // budget; one more face anywhere passes it.
    ModelSpec s;
    s.sx = 256, s.sy = 256, s.sz = 1;
    s.px = s.py = s.pz = 0.0f;
    // y is the outer loop because voxels must arrive with x changing fastest. The counters need
    // more than 8 bits to reach 256 and end the loops.
    for (std::uint16_t y = 0; y < 256; ++y)
        for (std::uint16_t x = 0; x < 256; ++x) s.voxels.push_back({x, y, 0, 0b110000});
    // Each voxel takes 10 bytes, after a 40-byte header and the metadata.
    ASSERT_EQ(model_payload(s).b.size(), 40 + testing::kSmallestInfo.size() + 655'360);
    EXPECT_TRUE(decode_native_model(model_payload(s).b).ok());
    // Two faces on 65,536 voxels make 131,072; this third bit on the last voxel makes 131,073.
    s.voxels.back().faces = 0b110001;
    auto r = decode_native_model(model_payload(s).b);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), kModelFaceBudget);
}

TEST(NativeModel, ValidationRefusesLongCanonicalMetadata) {
    auto model = decode_native_model(model_payload(one_voxel()).b);
    ASSERT_TRUE(model.ok());
    NativeModel m = *model;
    // The description alone is over the 4,096 bytes allowed for metadata. Validation reports this
    // as a bounds error, while the short "\r" below is refused for its content.
    m.info.description = std::string(4100, 'd');
    auto r = validate_native_model(m);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), kInvalidModelBounds);
    m.info.description = "\r";
    EXPECT_EQ(validate_native_model(m).error().message(), defs::kInvalidArtifactMetadata);
}

NativeModel shell_model(std::uint16_t sx, std::uint16_t sy, std::uint16_t sz) {
    ModelSpec s;
    s.sx = sx, s.sy = sy, s.sz = sz;
    // The pivot is centred in x and z and at the bottom in y.
    s.px = sx / 2.0f, s.py = 0.0f, s.pz = sz / 2.0f;
    s.scale = 0.25f;
    s.voxels = shell_voxels(sx, sy, sz);
    auto r = decode_native_model(model_payload(s).b);
    // gtest's ASSERT macros work only in functions returning void, so this helper uses the
    // project's own.
    TOVEK_ASSERT(r.ok(), "shell model decodes");
    return std::move(r).value();
}

ModelBox box_of(const NativeModel& m) {
    ModelBox b;
    for (int a = 0; a < 3; ++a) {
        // For a 3 x 3 x 3 shell with scale 0.25, x runs from -1.5 * 0.25 = -0.375 to 0.375 and y
        // from 0 to 0.75. The y minimum is computed as negative zero, which is accepted in the box
        // though not in the pivot.
        b.min[a] = -m.pivot[a] * m.scale;
        b.max[a] = (m.size[a] - m.pivot[a]) * m.scale;
    }
    return b;
}

TEST(FilledSlab, ShellsOfEverySmallSize) {
    struct Case {
        std::uint16_t sx, sy, sz;
        // The shell leaves out interior cells, which exist only when all three sides exceed 2: 3 x
        // 3 x 3 has one, giving 26, and 4 x 1 x 3 has none.
        std::size_t voxels;
    } cases[] = {{1, 1, 1, 1}, {2, 2, 2, 8}, {3, 3, 3, 26}, {4, 1, 3, 12}, {5, 4, 3, 5 * 4 * 3 - 3 * 2 * 1}};
    for (const auto& c : cases) {
        NativeModel m = shell_model(c.sx, c.sy, c.sz);
        ASSERT_EQ(m.voxels.size(), c.voxels);
        EXPECT_TRUE(is_filled_slab_model(m, box_of(m))) << c.sx << c.sy << c.sz;
    }
    EXPECT_EQ(shell_model(1, 1, 1).voxels[0].faces, 63);
    // In a 2 x 2 x 2 block each voxel is a corner with three outer faces. The loop keeps the
    // temporary model alive until it ends.
    for (const auto& v : shell_model(2, 2, 2).voxels) EXPECT_EQ(std::popcount(v.faces), 3);
}

TEST(FilledSlab, RefusalsTable) {
    struct Case {
        const char* what;
        // Edits may touch the model or the box. In the span row both ends are finite, but their
        // difference, 6e38, is beyond the range of float.
        void (*edit)(NativeModel&, ModelBox&);
    } cases[] = {
        {"a voxel missing", [](NativeModel& m, ModelBox&) { m.voxels.pop_back(); }},
        {"centre filled too",
         [](NativeModel& m, ModelBox&) {
             // Thirteen cells come before the centre, so inserting at index 13 keeps the order
             // valid. Dropping the last voxel then restores the count of 26, so neither count nor
             // order gives the change away.
             m.voxels.insert(m.voxels.begin() + 13, ModelVoxel{1, 1, 1, 0, 0, 0, 1});
             m.voxels.pop_back();
         }},
        {"an inward face", [](NativeModel& m, ModelBox&) { m.voxels[0].faces |= kFacePosX; }},
        {"a face missing", [](NativeModel& m, ModelBox&) { m.voxels[0].faces &= ~kFaceNegX; }},
        {"order broken", [](NativeModel& m, ModelBox&) { std::swap(m.voxels[0], m.voxels[1]); }},
        {"box min off", [](NativeModel& m, ModelBox& b) { b.min[0] *= 1.0001f; (void)m; }},
        {"box max off", [](NativeModel&, ModelBox& b) { b.max[2] += 0.001f; }},
        // -0.375 moved by 8 units in the last place (2^-22) is off by more
        // than 2^-22 of its magnitude.
        {"box min a little off",
         [](NativeModel&, ModelBox& b) {
             // Floats between 0.25 and 0.5 are 2^-25 apart, so eight steps make 2^-22.
             for (int i = 0; i < 8; ++i) b.min[0] = std::nextafter(b.min[0], 0.0f);
         }},
        {"box empty", [](NativeModel&, ModelBox& b) { b.max[1] = b.min[1]; }},
        {"box infinite", [](NativeModel&, ModelBox& b) { b.max[1] = INFINITY; }},
        {"box span overflows", [](NativeModel&, ModelBox& b) { b.min[0] = -3e38f, b.max[0] = 3e38f; }},
        {"negative zero pivot", [](NativeModel& m, ModelBox&) { m.pivot[1] = -0.0f; }},
        {"scale out of range", [](NativeModel& m, ModelBox&) { m.scale = 2.0f; }},
    };
    for (const auto& c : cases) {
        NativeModel m = shell_model(3, 3, 3);
        ModelBox b = box_of(m);
        // Shows that the unedited pair is accepted, so the refusal below is due to the edit.
        ASSERT_TRUE(is_filled_slab_model(m, b));
        c.edit(m, b);
        EXPECT_FALSE(is_filled_slab_model(m, b)) << c.what;
    }
    // One unit in the last place is within the tolerance.
    NativeModel m = shell_model(3, 3, 3);
    ModelBox b = box_of(m);
    ASSERT_EQ(b.min[0], -0.375f);
    // One step is 2^-25, about a third of 2^-22 times 0.375.
    b.min[0] = std::nextafter(b.min[0], 0.0f);
    EXPECT_TRUE(is_filled_slab_model(m, b));
}

}  // namespace
}  // namespace tovek::assets::native_model_test
