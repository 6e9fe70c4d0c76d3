// The conventions the renderer relies on, proven on Mesa's llvmpipe without
// a display: reversed depth, top-left origin, clockwise front faces, sRGB
// encoding, negative base vertex, queue-write ordering, work-done after the
// fence, read-only depth sampled in its pass, integer texel fetches.
// Targets are 32 × 32; each picture is written as a PNG.

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "gpu_fixture.hpp"
#include "platform/os/file_io.hpp"
#include "png_writer.hpp"

namespace tovek::gpu::gl_conformance_test {
namespace {

using testing::GpuDevice;
using testing::settle;

// The tests' pixel positions depend on this size. The centre of column x lies at clip x = (x +
// 0.5) / 16 − 1, so clip zero falls between columns 15 and 16, and likewise between rows 15 and
// 16.
constexpr std::uint32_t side = 32;

// The module's entries; glslangValidator checks the same file at build time.
std::string conformance_shaders() {
    auto text = os::read_file_capped(TOVEK_SOURCE_DIR "/tests/platform/gpu/conformance.glsl", 1 << 20);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. On failure the test
    // is marked failed and goes on with an empty source.
    EXPECT_TRUE(text) << text.error().text();
    return text ? *text : std::string();
}

// A fragment entry the driver cannot compile.
const char* const broken_shader = "#ifdef ENTRY_fs_broken\nvoid main() { this is not glsl; }\n#endif\n";

// Eight floats without padding, 32 bytes: position at byte 0, colour at byte 16. The attribute
// offsets in colored() and the buffer offset in the base-vertex test rely on this layout.
struct Vertex {
    float x, y, z, w;
    float r, g, b, a;
};

// Works for containers with contiguous elements. The span only views them, so the container must
// outlive the call it is passed to; reading object bytes through an unsigned char pointer is
// allowed.
std::span<const std::uint8_t> bytes_of(const auto& v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(v[0])};
}

// Each test gets a new device, the shared shader module and a layout without groups. Errors that
// no scope catches fail the test in TearDown, so a test that expects a refusal has to push a
// matching scope first.
class GlConformance : public ::testing::Test {
protected:
    void SetUp() override {
        g = GpuDevice::open(BackendKind::Gl);
        // If this fails, GoogleTest skips the test body but still runs TearDown, which is why that
        // checks g before using it.
        ASSERT_TRUE(g);
        // The broken entry can share the module with the good ones because its text sits behind
        // its own ENTRY_ guard; it only matters to a pipeline that asks for fs_broken.
        module = g->device.create_shader_module({"conformance shaders", conformance_shaders() + broken_shader});
        empty_layout = g->device.create_pipeline_layout({"no groups", {}});
    }
    void TearDown() override {
        if (g) {
            // The streamed part is evaluated only when the expectation fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE(g->uncaptured.empty()) << g->uncaptured.front().debug_text();
        }
    }

    // Every target can be rendered to; extra adds further usages, as for the depth texture that is
    // also sampled.
    Texture target(TextureFormat format, std::string label = "target",
                   TextureUsage extra = TextureUsage::None) {
        TextureDescriptor d;
        d.label = std::move(label);
        d.size = {side, side, 1};
        d.format = format;
        d.usage = TextureUsage::RenderAttachment | extra;
        return g->device.create_texture(d);
    }

    // Without a depth state the pipeline does no depth test. The format must be that of the colour
    // attachment it draws into, so the sRGB test passes its own.
    RenderPipeline colored(FrontFace front, CullMode cull, std::optional<DepthStencilState> depth,
                           TextureFormat format = TextureFormat::Rgba8Unorm) {
        RenderPipelineDescriptor p;
        p.label = "colored";
        p.layout = empty_layout;
        // One buffer slot feeds both attributes: location 0 takes the position, and location 1 the
        // colour 16 bytes into each vertex.
        p.vertex = {module, "vs_colored",
                    {{sizeof(Vertex), VertexStepMode::Vertex,
                      {{VertexFormat::Float32x4, 0, 0}, {VertexFormat::Float32x4, 16, 1}}}}};
        p.primitive = {PrimitiveTopology::TriangleList, front, cull};
        p.depth_stencil = depth;
        p.fragment = FragmentState{module, "fs_colored", {{format, std::nullopt, ColorWrite::All}}};
        return g->device.create_render_pipeline(p);
    }

    Buffer vertices(const std::vector<Vertex>& v) {
        return g->device.create_buffer_init("vertices", bytes_of(v), BufferUsage::Vertex);
    }

    // Returns an empty vector when the read-back fails, so callers must check for that before
    // indexing. Only the two eight-bit RGBA formats are written as pictures; for integer targets
    // the picture name goes unused.
    std::vector<std::uint8_t> read(const Texture& t, const std::string& picture) {
        auto texels = g->device.read_texture(t);
        EXPECT_TRUE(texels) << texels.error().text();
        if (!texels) return {};
        if (t.format() == TextureFormat::Rgba8Unorm || t.format() == TextureFormat::Rgba8UnormSrgb) {
            const auto path = testing::write_png(picture, t.size().width, t.size().height, *texels);
            std::cout << "picture: " << path.string() << "\n";
        }
        return *texels;
    }

    // Expects four bytes per texel and rows of exactly side texels, and checks no bounds. For (5,
    // 16) the index is (16 · 32 + 5) · 4 = 2068. Row 0 is the top row.
    static std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t(y) * side + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }

    // Draws the given triangles into a cleared target (and depth, if any).
    std::vector<std::uint8_t> draw_triangles(const RenderPipeline& pipeline, const std::vector<Vertex>& v,
                                             const std::string& picture, bool with_depth = false) {
        auto color = target(TextureFormat::Rgba8Unorm);
        // The depth texture is always made but attached only on request, since a pipeline without
        // a depth state is drawn in a pass without depth.
        auto depth = target(TextureFormat::Depth32Float, "depth");
        auto buffer = vertices(v);
        auto enc = g->device.create_command_encoder(picture);
        {
            // The clear colour is opaque blue, so a pixel equal to blue was not drawn. The
            // surrounding block ends the pass object's life before finish() is called on the
            // encoder.
            RenderPassDescriptor d{"draw", {{color.create_view(), LoadOp::Clear, {0, 0, 1, 1}, StoreOp::Store}}, {}};
            // No load operation or clear value is named, so the attachment's defaults decide what
            // the first triangle's depth is compared with.
            if (with_depth) d.depth_stencil_attachment = RenderPassDepthStencilAttachment{depth.create_view()};
            auto pass = enc.begin_render_pass(d);
            pass.set_pipeline(pipeline);
            pass.set_vertex_buffer(0, buffer);
            pass.draw({0, std::uint32_t(v.size())});
        }
        g->queue.submit(enc.finish());
        return read(color, picture);
    }

    // Declared before the module and the layout, and therefore destroyed after them.
    std::unique_ptr<GpuDevice> g;
    ShaderModule module;
    PipelineLayout empty_layout;
};

// The channels are all 0 or 255, which eight-bit targets store exactly, so tests can compare whole
// pixels without a tolerance.
const std::array<std::uint8_t, 4> red{255, 0, 0, 255};
const std::array<std::uint8_t, 4> green{0, 255, 0, 255};
const std::array<std::uint8_t, 4> blue{0, 0, 255, 255};

// With w = 1 the division by w changes nothing, so x, y and z are already the normalised
// coordinates.
Vertex at(float x, float y, float z, std::array<std::uint8_t, 4> c) {
    return {x, y, z, 1, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

TEST_F(GlConformance, DepthClearedToZeroWithGreaterKeepsTheNearerTriangleInEitherOrder) {
    // Culling is off, so only depth can decide between the two triangles.
    auto pipeline = colored(FrontFace::Ccw, CullMode::None, DepthStencilState{TextureFormat::Depth32Float, true,
                                                                               CompareFunction::Greater});
    auto tri = [](float z, std::array<std::uint8_t, 4> c) {
        // One triangle with corners at −1 and 3 covers the whole square from −1 to 1, so each of
        // the two fills every pixel.
        return std::vector<Vertex>{at(-1, -1, z, c), at(3, -1, z, c), at(-1, 3, z, c)};
    };
    // Both orders are needed. With the depth test not working, the later triangle would win, and
    // near drawn last would still look right.
    for (bool near_first : {true, false}) {
        auto near = tri(0.8f, red);  // reversed depth: larger is nearer
        auto far = tri(0.2f, green);
        std::vector<Vertex> v = near_first ? near : far;
        const auto& second = near_first ? far : near;
        // Both triangles go into one buffer and one draw, where they are handled in buffer order.
        // Near first: 0.2 > 0.8 fails and red stays. Far first: 0.8 > 0.2 passes and red replaces
        // green.
        v.insert(v.end(), second.begin(), second.end());
        auto image = draw_triangles(pipeline, v, near_first ? "depth_near_first" : "depth_far_first", true);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(pixel(image, 16, 16), red) << "near first: " << near_first;
    }
}

TEST_F(GlConformance, PositiveClipYLandsInRowZero) {
    auto pipeline = colored(FrontFace::Ccw, CullMode::None, std::nullopt);
    // The upper half of clip space: y from 0 to 1.
    auto image = draw_triangles(pipeline,
                                {at(-1, 0, 0, red), at(1, 0, 0, red), at(1, 1, 0, red), at(-1, 0, 0, red),
                                 at(1, 1, 0, red), at(-1, 1, 0, red)},
                                "upper_half");
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(pixel(image, 5, 0), red);
    // Rows 15 and 16 are the two sides of clip y = 0: their centres lie at +0.03125 and −0.03125.
    // Checking both pins the edge to the row, and rows 0 and 31 show which way is up.
    EXPECT_EQ(pixel(image, 5, 15), red);
    EXPECT_EQ(pixel(image, 5, 16), blue);
    EXPECT_EQ(pixel(image, 5, 31), blue);
}

TEST_F(GlConformance, ClockwiseFrontFacesWithBackCullingKeepTheClipSpaceClockwiseTriangle) {
    auto pipeline = colored(FrontFace::Cw, CullMode::Back, std::nullopt);
    // The warm-up triangle: (-0.5,-0.5) → (0,0.5) → (0.5,-0.5) turns clockwise
    // with y up.
    const std::vector<Vertex> clockwise = {at(-0.5f, -0.5f, 0, red), at(0, 0.5f, 0, red), at(0.5f, -0.5f, 0, red)};
    // Swapping the last two corners reverses the winding but covers the same pixels, so only
    // culling can make the two pictures differ.
    const std::vector<Vertex> mirror = {clockwise[0], clockwise[2], clockwise[1]};
    auto kept = draw_triangles(pipeline, clockwise, "clockwise_kept");
    auto culled = draw_triangles(pipeline, mirror, "mirror_culled");
    ASSERT_FALSE(kept.empty());
    ASSERT_FALSE(culled.empty());
    // The centre of this pixel is at about (0.03, −0.16), well inside the triangle and away from
    // its edges.
    EXPECT_EQ(pixel(kept, 16, 18), red);
    EXPECT_EQ(pixel(culled, 16, 18), blue);
}

TEST_F(GlConformance, SrgbTargetStoresLinearHalfAs188) {
    // The pipeline is made for the sRGB format too, since it has to agree with the attachment it
    // draws into.
    auto pipeline = colored(FrontFace::Ccw, CullMode::None, std::nullopt, TextureFormat::Rgba8UnormSrgb);
    auto color = target(TextureFormat::Rgba8UnormSrgb);
    const std::vector<Vertex> v = {{-1, -1, 0, 1, 0.5f, 0.5f, 0.5f, 1}, {3, -1, 0, 1, 0.5f, 0.5f, 0.5f, 1},
                                   {-1, 3, 0, 1, 0.5f, 0.5f, 0.5f, 1}};
    auto buffer = vertices(v);
    auto enc = g->device.create_command_encoder("srgb");
    {
        // No store operation is given here, and the picture is read back afterwards, so this also
        // relies on the default being to store.
        auto pass = enc.begin_render_pass({"srgb", {{color.create_view(), LoadOp::Clear, {0, 0, 0, 1}}}, {}});
        pass.set_pipeline(pipeline);
        pass.set_vertex_buffer(0, buffer);
        pass.draw({0, 3});
    }
    g->queue.submit(enc.finish());
    auto image = read(color, "srgb_half");
    ASSERT_FALSE(image.empty());
    // 1.055 · 0.5^(1/2.4) − 0.055 = 0.7354 → 187.5.
    EXPECT_NEAR(image[0], 188, 1);
    // The exact value, 187.5, lies between two bytes, so either 187 or 188 is accepted.
    EXPECT_NEAR(image[1], 188, 1);
    EXPECT_EQ(image[3], 255);
}

TEST_F(GlConformance, NegativeBaseVertexDrawsTheQuadAtTheBoundOffset) {
    auto pipeline = colored(FrontFace::Ccw, CullMode::None, std::nullopt);
    // Two quads: the left one in vertices 0..3, the right one in 4..7.
    auto quad = [](float x0, float x1, std::array<std::uint8_t, 4> c) {
        // The corners run round the quad from the bottom left, so the triangles 0, 1, 2 and 0, 2,
        // 3 fill it. The indices below are that pattern plus 4.
        return std::vector<Vertex>{at(x0, -1, 0, c), at(x1, -1, 0, c), at(x1, 1, 0, c), at(x0, 1, 0, c)};
    };
    // The green quad is there as a trap: nothing should draw it, and it shows if the wrong four
    // vertices are read.
    auto v = quad(-1, 0, green);
    auto right = quad(0, 1, red);
    v.insert(v.end(), right.begin(), right.end());
    auto buffer = vertices(v);
    // Indices name vertices 4..7; binding at byte 4 · 32 with base vertex −4
    // brings them back onto the right quad.
    const std::vector<std::uint32_t> indices = {4, 5, 6, 4, 6, 7};
    auto index = g->device.create_buffer_init("indices", bytes_of(indices), BufferUsage::Index);
    auto color = target(TextureFormat::Rgba8Unorm);
    auto enc = g->device.create_command_encoder("base vertex");
    {
        auto pass = enc.begin_render_pass({"quad", {{color.create_view(), LoadOp::Clear, {0, 0, 1, 1}}}, {}});
        pass.set_pipeline(pipeline);
        pass.set_vertex_buffer(0, buffer, 4 * sizeof(Vertex));
        pass.set_index_buffer(index, IndexFormat::Uint32);
        // Index 4 with base −4 gives vertex 0 of the binding, which is vertex 4 of the buffer. If
        // the base were ignored, index 4 would read byte 128 + 4 · 32 = 256, just past the eight
        // vertices.
        pass.draw_indexed({0, 6}, -4);
    }
    g->queue.submit(enc.finish());
    auto image = read(color, "base_vertex");
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(pixel(image, 24, 16), red);
    // Were the buffer offset ignored and only the base applied, index 4 would reach vertex 0 and
    // this pixel would be green.
    EXPECT_EQ(pixel(image, 8, 16), blue);
}

// A full-screen pipeline painting the colour of a uniform block.
struct Painter {
    BindGroupLayout layout;
    RenderPipeline pipeline;
    Buffer paint;
    BindGroup group;
};

Painter make_painter(Device& device, const ShaderModule& module) {
    Painter p;
    // The same layout object goes into both the pipeline layout and the bind group, so the two
    // match at group 0 binding 0.
    p.layout = device.create_bind_group_layout({"paint layout", {BindGroupLayoutEntry::uniform(0, ShaderStage::Fragment)}});
    RenderPipelineDescriptor d;
    d.label = "paint";
    d.layout = device.create_pipeline_layout({"paint", {p.layout}});
    // There are no vertex buffers, so the draws that use this entry just ask for three vertices.
    d.vertex = {module, "vs_fullscreen", {}};
    d.fragment = FragmentState{module, "fs_paint", {{TextureFormat::Rgba8Unorm, std::nullopt, ColorWrite::All}}};
    p.pipeline = device.create_render_pipeline(d);
    // 16 bytes hold one colour of four floats. CopyDst is what lets the queue write into the
    // buffer after creation.
    p.paint = device.create_buffer({"paint", 16, BufferUsage::Uniform | BufferUsage::CopyDst});
    p.group = device.create_bind_group({"paint group", p.layout, {BindGroupEntry::of(0, p.paint)}});
    return p;
}

TEST_F(GlConformance, QueueWriteAfterEncodingBeforeSubmitIsSeenAndWorkDoneFollowsTheFence) {
    auto painter = make_painter(g->device, module);
    ASSERT_TRUE(painter.group.is_valid());
    auto color = target(TextureFormat::Rgba8Unorm);
    const float red_paint[4] = {1, 0, 0, 1};
    const float green_paint[4] = {0, 1, 0, 1};
    // Red must not reach the picture; it marks the case where the pass used the contents the
    // buffer had while it was encoded.
    g->queue.write_buffer(painter.paint, 0, {reinterpret_cast<const std::uint8_t*>(red_paint), 16});
    auto enc = g->device.create_command_encoder("paint");
    {
        auto pass = enc.begin_render_pass({"paint", {{color.create_view(), LoadOp::Clear, {0, 0, 1, 1}}}, {}});
        pass.set_pipeline(painter.pipeline);
        pass.set_bind_group(0, painter.group);
        pass.draw({0, 3});
    }
    auto commands = enc.finish();
    // The commands are already finished but not yet submitted. Encoding refers to the buffer and
    // does not copy its contents, and queue writes made before a submit come first, so the pass
    // must see green.
    g->queue.write_buffer(painter.paint, 0, {reinterpret_cast<const std::uint8_t*>(green_paint), 16});
    int done = 0;
    g->queue.submit(std::move(commands));
    // The callback holds done by reference, so the poll that runs it has to happen while this
    // test's locals are alive.
    g->queue.on_submitted_work_done([&] { ++done; });
    EXPECT_EQ(done, 0);  // only a poll runs it
    // Passing true makes the poll wait for the submitted work, so the callback has run exactly
    // once when it returns.
    ASSERT_TRUE(g->device.poll(true));
    EXPECT_EQ(done, 1);
    auto image = read(color, "write_before_submit");
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(pixel(image, 16, 16), green);
}

TEST_F(GlConformance, ReadOnlyDepthSampledInItsPassReadsTheClearValue) {
    // TextureBinding is added because this one texture is both the depth attachment and the
    // texture the shader samples.
    auto depth = target(TextureFormat::Depth32Float, "nearest depth", TextureUsage::TextureBinding);
    auto color = target(TextureFormat::Rgba8Unorm);
    // A 32-bit float depth texture is declared unfilterable: the shader may read its values but
    // not have them blended by a filtering sampler.
    auto layout = g->device.create_bind_group_layout(
        {"depth layout", {BindGroupLayoutEntry::sampled_texture(0, ShaderStage::Fragment, TextureSampleType::FloatUnfilterable)}});
    auto group = g->device.create_bind_group({"depth group", layout, {BindGroupEntry::of(0, depth.create_view())}});
    RenderPipelineDescriptor d;
    d.label = "depth probe";
    // A layout's place in the list is its group number. The empty layout takes group 0 so that the
    // depth texture sits at group 1.
    auto none = g->device.create_bind_group_layout({"none", {}});
    d.layout = g->device.create_pipeline_layout({"probe", {none, layout}});
    d.vertex = {module, "vs_fullscreen", {}};
    // Depth writes are off, as the read-only pass needs, and Always lets each fragment through
    // whatever the stored depth is.
    d.depth_stencil = DepthStencilState{TextureFormat::Depth32Float, false, CompareFunction::Always};
    d.fragment = FragmentState{module, "fs_depth_probe", {{TextureFormat::Rgba8Unorm, std::nullopt, ColorWrite::All}}};
    auto probe = g->device.create_render_pipeline(d);
    auto empty_group = g->device.create_bind_group({"none", none, {}});
    auto enc = g->device.create_command_encoder("depth");
    {
        // This pass has no colour attachment and draws nothing; its load operation alone sets the
        // depth to 0.25. It must end before the next pass, because the clear writes to depth.
        RenderPassDescriptor clear{"clear depth", {}, RenderPassDepthStencilAttachment{depth.create_view(), LoadOp::Clear, 0.25f}};
        auto pass = enc.begin_render_pass(clear);
    }
    {
        RenderPassDescriptor read_only{"probe", {{color.create_view(), LoadOp::Clear, {0, 0, 1, 1}}}, RenderPassDepthStencilAttachment{depth.create_view()}};
        // Read-only depth is what allows the texture to be attached and sampled in one pass; with
        // writable depth the shader would read a texture that the pass may be changing.
        read_only.depth_stencil_attachment->depth_read_only = true;
        auto pass = enc.begin_render_pass(read_only);
        pass.set_pipeline(probe);
        pass.set_bind_group(0, empty_group);
        pass.set_bind_group(1, group);
        pass.draw({0, 3});
    }
    g->queue.submit(enc.finish());
    auto image = read(color, "read_only_depth");
    ASSERT_FALSE(image.empty());
    // The index picks the red channel of pixel (16, 16). 0.25 · 255 = 63.75, which rounds to 64.
    EXPECT_NEAR(image[(16 * side + 16) * 4], 64, 1);  // 0.25 · 255
}

TEST_F(GlConformance, UintTexelFetchesReturnTheWordsWritten) {
    TextureDescriptor d;
    d.label = "words";
    d.size = {2, 2, 1};
    d.format = TextureFormat::Rgba32Uint;
    d.usage = TextureUsage::TextureBinding | TextureUsage::CopyDst;
    auto words = g->device.create_texture(d);
    std::vector<std::uint32_t> texels(16);
    // All 16 words differ, so a swapped texel or component shows. For i = 1 the word is
    // 0xcfacbfee. So many significant bits would not survive a trip through 32-bit floats, so this
    // also proves that the path is integer throughout.
    for (std::uint32_t i = 0; i < 16; ++i) texels[i] = 0xdeadbeefu ^ (i * 0x01010101u) ^ (i << 28);
    // A row is 2 texels of 16 bytes, hence the 32 bytes per row; the whole upload is 64 bytes, the
    // 16 words.
    g->queue.write_texture({words, 0, {}}, bytes_of(texels), {0, 32, {}}, {2, 2, 1});
    auto out = target(TextureFormat::Rgba32Uint);
    auto layout = g->device.create_bind_group_layout(
        {"words layout", {BindGroupLayoutEntry::sampled_texture(0, ShaderStage::Fragment, TextureSampleType::Uint)}});
    auto group = g->device.create_bind_group({"words group", layout, {BindGroupEntry::of(0, words.create_view())}});
    RenderPipelineDescriptor p;
    p.label = "words";
    auto none = g->device.create_bind_group_layout({"none", {}});
    p.layout = g->device.create_pipeline_layout({"words", {none, layout}});
    p.vertex = {module, "vs_fullscreen", {}};
    p.fragment = FragmentState{module, "fs_words", {{TextureFormat::Rgba32Uint, std::nullopt, ColorWrite::All}}};
    auto pipeline = g->device.create_render_pipeline(p);
    auto enc = g->device.create_command_encoder("words");
    {
        auto pass = enc.begin_render_pass({"words", {{out.create_view(), LoadOp::Clear, {0, 0, 0, 0}}}, {}});
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, g->device.create_bind_group({"none", none, {}}));
        pass.set_bind_group(1, group);
        pass.draw({0, 3});
    }
    g->queue.submit(enc.finish());
    auto image = read(out, "words");
    // 32 · 32 texels of 16 bytes make 16,384 bytes. An empty vector from a failed read also stops
    // here, before word_at indexes it.
    ASSERT_EQ(image.size(), std::size_t(side) * side * 16);
    auto word_at = [&](std::uint32_t x, std::uint32_t y, int c) {
        std::uint32_t w;
        // pixel() cannot be used, as it expects four bytes per texel and these have 16. The copy
        // avoids reading words through a cast byte pointer.
        std::memcpy(&w, image.data() + (std::size_t(y) * side + x) * 16 + c * 4, 4);
        return w;
    };
    // Each source texel should fill a 16 × 16 block of the target, and the sample is taken inside
    // that block. For tx = 1, ty = 0 it is pixel (23, 7), compared with texels 4 to 7.
    for (std::uint32_t ty = 0; ty < 2; ++ty)
        for (std::uint32_t tx = 0; tx < 2; ++tx)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(word_at(tx * 16 + 7, ty * 16 + 7, c), texels[(ty * 2 + tx) * 4 + c]) << tx << "," << ty;
}

TEST_F(GlConformance, UintTexturesReadAsImagesReturnTheWordsOfTheirOwnGroupAndBinding) {
    auto words = [&](const char* label, std::uint32_t seed) {
        TextureDescriptor d;
        d.label = label;
        d.size = {2, 2, 1};
        d.format = TextureFormat::Rgba32Uint;
        d.usage = TextureUsage::TextureBinding | TextureUsage::CopyDst;
        auto t = g->device.create_texture(d);
        std::vector<std::uint32_t> texels(16);
        for (std::uint32_t i = 0; i < 16; ++i) texels[i] = seed ^ (i * 0x01010101u) ^ (i << 28);
        g->queue.write_texture({t, 0, {}}, bytes_of(texels), {0, 32, {}}, {2, 2, 1});
        return std::pair{t, texels};
    };
    // The seeds keep the two sets apart: the low bytes of the first run from 0xe0 to 0xef and
    // those of the second from 0x00 to 0x0f, so no word is in both and a mixed-up texture cannot
    // pass.
    const auto [first, first_texels] = words("first words", 0xdeadbeefu);
    const auto [second, second_texels] = words("second words", 0x0badf00du);
    auto layout_at = [&](std::uint32_t binding, TextureSampleType type) {
        return g->device.create_bind_group_layout(
            {"words layout", {BindGroupLayoutEntry::sampled_texture(binding, ShaderStage::Fragment, type)}});
    };
    auto none = g->device.create_bind_group_layout({"none", {}});
    const auto first_layout = layout_at(0, TextureSampleType::Uint);
    // Binding 1 in group 2, against binding 0 in group 1: the two images differ in both numbers,
    // so neither number alone may be mistaken for the place of a texture.
    const auto second_layout = layout_at(1, TextureSampleType::Uint);
    auto out = target(TextureFormat::Rgba32Uint);
    RenderPipelineDescriptor p;
    p.label = "image words";
    p.layout = g->device.create_pipeline_layout({"image words", {none, first_layout, second_layout}});
    p.vertex = {module, "vs_fullscreen", {}};
    p.fragment = FragmentState{module, "fs_image_words", {{TextureFormat::Rgba32Uint, std::nullopt, ColorWrite::All}}};
    auto pipeline = g->device.create_render_pipeline(p);
    ASSERT_TRUE(pipeline.is_valid());
    auto enc = g->device.create_command_encoder("image words");
    {
        auto pass = enc.begin_render_pass({"image words", {{out.create_view(), LoadOp::Clear, {0, 0, 0, 0}}}, {}});
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, g->device.create_bind_group({"none", none, {}}));
        // Group 2 is set before group 1 on purpose. Each texture must be found by its group and
        // binding, not by the order of the calls.
        pass.set_bind_group(2, g->device.create_bind_group({"second", second_layout, {BindGroupEntry::of(1, second.create_view())}}));
        pass.set_bind_group(1, g->device.create_bind_group({"first", first_layout, {BindGroupEntry::of(0, first.create_view())}}));
        pass.draw({0, 3});
    }
    g->queue.submit(enc.finish());
    auto image = read(out, "image_words");
    ASSERT_EQ(image.size(), std::size_t(side) * side * 16);
    auto word_at = [&](std::uint32_t x, std::uint32_t y, int c) {
        std::uint32_t w;
        std::memcpy(&w, image.data() + (std::size_t(y) * side + x) * 16 + c * 4, 4);
        return w;
    };
    // The shader's output carries components 0 and 1 from the first texture and 2 and 3 from the
    // second. For tx = 1, ty = 1, c = 2 the expected word is second_texels[14].
    for (std::uint32_t ty = 0; ty < 2; ++ty)
        for (std::uint32_t tx = 0; tx < 2; ++tx)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(word_at(tx * 16 + 7, ty * 16 + 7, c), (c < 2 ? first_texels : second_texels)[(ty * 2 + tx) * 4 + c])
                    << tx << "," << ty << "," << c;

    // An image where the layout holds a float texture is refused.
    p.layout = g->device.create_pipeline_layout(
        {"float words", {none, layout_at(0, TextureSampleType::FloatUnfilterable), second_layout}});
    // The descriptor is the one that just made a valid pipeline, with only the layout changed, so
    // the refusal can only come from the layout. The scope keeps the error from TearDown's check.
    g->device.push_error_scope(ErrorFilter::Validation);
    auto refused = g->device.create_render_pipeline(p);
    auto err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->description,
              "Image first_words at group 1 binding 0 has no two-dimensional unsigned-integer texture in the pipeline "
              "layout.");
    EXPECT_FALSE(refused.is_valid());
}

// What a driver at OpenGL 4.5's minimums would refuse is refused here too,
// though llvmpipe has more room: the vertex stage's outputs are counted
// against the reported inter-stage limit (each matrix column and array
// element one location), and an image that a stage reads must be visible to
// that stage in the layout, so that the layout's count per stage holds.
TEST(GlStageLimits, OutputsPastTheInterStageLimitAndImagesOutsideTheirStageAreRefused) {
    // This test brings its own instance because the limits have to be in place before the device
    // is opened from it. It is declared before the device and so outlives it.
    Instance instance(InstanceDescriptor{{BackendKind::Gl}, std::uint64_t(256) << 20});
    // The last number, 16, is the inter-stage limit that the refusal texts below name.
    instance.test_hooks().stage_limits = StageLimits{0, 8, 16};
    auto g = GpuDevice::open(BackendKind::Gl, std::uint64_t(256) << 20, nullptr, &instance);
    ASSERT_TRUE(g);
    // The vertex stage writes what it declares; the fragment stage reads
    // nothing of it.
    auto handing_on = [](const std::string& declared, const std::string& writes) {
        // Both entries are in one source, each behind its own guard. The declarations go before
        // main and the writes inside it, so each case supplies just those two pieces.
        return "#ifdef ENTRY_vs_hand\n" + declared + "void main() {\n    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n" +
               writes + "}\n#endif\n#ifdef ENTRY_fs_hand\nlayout(location = 0) out vec4 colour;\n"
               "void main() { colour = vec4(0.0); }\n#endif\n";
    };
    struct Case {
        const char* what;
        std::string source;
        // Null means that the pipeline must be created without an error; otherwise this is the
        // exact description expected.
        const char* refusal;
    };
    // The first two cases sit on either side of the limit. In the third, four mat4 of four columns
    // take locations 0 to 15 and the flat word takes 16, which makes 17; counting variables would
    // give only 2.
    const std::vector<Case> cases = {
        {"sixteen vectors", handing_on("layout(location = 0) out vec4 v[16];\n",
                                       "    for (int i = 0; i < 16; ++i) v[i] = vec4(i);\n"),
         nullptr},
        {"seventeen vectors", handing_on("layout(location = 0) out vec4 v[17];\n",
                                         "    for (int i = 0; i < 17; ++i) v[i] = vec4(i);\n"),
         "The vertex stage hands on 17 locations, past the driver's limit of 16."},
        {"four matrices and a flat word",
         handing_on("layout(location = 0) out mat4 m[4];\nlayout(location = 16) flat out uint w;\n",
                    "    for (int i = 0; i < 4; ++i) m[i] = mat4(i);\n    w = 1u;\n"),
         "The vertex stage hands on 17 locations, past the driver's limit of 16."},
    };
    auto layout = g->device.create_pipeline_layout({"no groups", {}});
    for (const auto& c : cases) {
        const auto& source = c.source;
        RenderPipelineDescriptor p;
        p.label = c.what;
        p.layout = layout;
        auto module = g->device.create_shader_module({"handing on", source});
        p.vertex = {module, "vs_hand", {}};
        p.fragment = FragmentState{module, "fs_hand", {{TextureFormat::Rgba8Unorm, std::nullopt, ColorWrite::All}}};
        // The scope is pushed and popped within each round, so an error from one case cannot be
        // taken for the next one's.
        g->device.push_error_scope(ErrorFilter::Validation);
        auto pipeline = g->device.create_render_pipeline(p);
        auto err = settle(g->device.pop_error_scope());
        EXPECT_EQ(pipeline.is_valid(), c.refusal == nullptr) << c.what;
        if (c.refusal) {
            ASSERT_TRUE(err) << c.what;
            EXPECT_EQ(err->description, c.refusal) << c.what;
        } else {
            // The description is read only if the expectation fails, and then err holds a value.
            EXPECT_FALSE(err) << c.what << ": " << err->description;
        }
    }

    // The vertex stage loads from the image, and the fragment stage sees only the passed-on
    // result. One flat vector is far below the inter-stage limit, so that check cannot be the one
    // that refuses.
    const char* const image_in_vertex_stage =
        "#ifdef ENTRY_vs_image\nlayout(binding = 0, rgba32ui) readonly uniform uimage2D words;\n"
        "layout(location = 0) flat out uvec4 w;\n"
        "void main() { w = imageLoad(words, ivec2(0)); gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n#endif\n"
        "#ifdef ENTRY_fs_image\nlayout(location = 0) flat in uvec4 w;\nlayout(location = 0) out uvec4 colour;\n"
        "void main() { colour = w; }\n#endif\n";
    auto module = g->device.create_shader_module({"image in the vertex stage", image_in_vertex_stage});
    RenderPipelineDescriptor p;
    p.label = "image in the vertex stage";
    // The entry has the right group, binding and texture type and lacks only visibility to the
    // vertex stage, so the stage is the one thing left to refuse.
    p.layout = g->device.create_pipeline_layout(
        {"fragment images",
         {g->device.create_bind_group_layout(
             {"words", {BindGroupLayoutEntry::sampled_texture(0, ShaderStage::Fragment, TextureSampleType::Uint)}})}});
    p.vertex = {module, "vs_image", {}};
    p.fragment = FragmentState{module, "fs_image", {{TextureFormat::Rgba32Uint, std::nullopt, ColorWrite::All}}};
    g->device.push_error_scope(ErrorFilter::Validation);
    auto pipeline = g->device.create_render_pipeline(p);
    auto err = settle(g->device.pop_error_scope());
    EXPECT_FALSE(pipeline.is_valid());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->description,
              "Image words at group 0 binding 0 is read by the vertex stage, which its layout entry is not visible to.");
}

TEST_F(GlConformance, ShaderThatDoesNotCompileIsAnInternalError) {
    RenderPipelineDescriptor p;
    p.label = "broken";
    p.layout = empty_layout;
    p.vertex = {module, "vs_fullscreen", {}};
    p.fragment = FragmentState{module, "fs_broken", {{TextureFormat::Rgba8Unorm, std::nullopt, ColorWrite::All}}};
    // A compile failure is an internal error, not a validation one. A validation scope here would
    // let it through to the handler, and TearDown would fail the test.
    g->device.push_error_scope(ErrorFilter::Internal);
    // The error appears here and not when the module is made: the fixture builds the same module
    // for every test, and those tests end with no uncaptured error.
    auto pipeline = g->device.create_render_pipeline(p);
    auto err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->source, "create_render_pipeline \"broken\"");
    EXPECT_NE(err->description.find("fs_broken"), std::string::npos) << err->description;
    EXPECT_FALSE(pipeline.is_valid());
}

TEST_F(GlConformance, ShaderBindingsOutsideThePipelineLayoutAreValidationErrors) {
    // fs_paint reads a uniform block at group 0 binding 0; these layouts lack it.
    auto texture_only = g->device.create_bind_group_layout(
        {"texture only", {BindGroupLayoutEntry::sampled_texture(0, ShaderStage::Fragment, TextureSampleType::FloatFilterable)}});
    struct Case {
        const char* what;
        PipelineLayout layout;
    };
    // A missing group and a group whose binding 0 is of the wrong kind are treated alike: both
    // give the same message, since either way no uniform buffer is found there.
    const std::vector<Case> cases = {
        {"no groups", empty_layout},
        {"a texture where the block is", g->device.create_pipeline_layout({"texture", {texture_only}})},
    };
    for (const auto& c : cases) {
        RenderPipelineDescriptor p;
        p.label = "paint";
        p.layout = c.layout;
        p.vertex = {module, "vs_fullscreen", {}};
        p.fragment = FragmentState{module, "fs_paint", {{TextureFormat::Rgba8Unorm, std::nullopt, ColorWrite::All}}};
        g->device.push_error_scope(ErrorFilter::Validation);
        auto pipeline = g->device.create_render_pipeline(p);
        auto err = settle(g->device.pop_error_scope());
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(err->description, "Uniform block Paint at group 0 binding 0 has no uniform buffer in the pipeline layout.")
            << c.what;
        EXPECT_FALSE(pipeline.is_valid());
    }
}

TEST_F(GlConformance, AdapterDescribesTheDriver) {
    const auto& info = g->adapter.info();
    EXPECT_EQ(info.backend, BackendKind::Gl);
    EXPECT_FALSE(info.name.empty());
    EXPECT_NE(info.debug_text().find("backend: Gl"), std::string::npos);
    // The adapter may offer more than 16384, but it must offer at least that, because the error
    // scope tests expect devices to report exactly this limit.
    EXPECT_GE(g->adapter.limits().max_texture_dimension_2d, 16384u);
}

}  // namespace
}  // namespace tovek::gpu::gl_conformance_test
