// The start-up pipelines drawing on llvmpipe: compact terrain ownership, the
// scene upscale's coverage and orientation, and the immersed-camera water
// pass against the CPU mirror of its functions and across the zones of the
// tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>

#include "mesh/chunk_mesh.hpp"
#include "mesh/compact_terrain.hpp"
#include "render/camera_view.hpp"
#include "platform/gpu/png_writer.hpp"
#include "render/camera_uniform.hpp"
#include "render/shader_mirror.hpp"
#include "render/vertex_layouts.hpp"
#include "startup_fixture.hpp"
#include "water_atlas_fixture.hpp"
#include "support/render/camera_block.hpp"

namespace tovek::render::scene_pipelines_gl_test {
namespace {

using gpu::BackendKind;

// The default usage suits a texture that is drawn to and sampled. Textures filled by write_texture
// replace it with one that has CopyDst.
gpu::TextureDescriptor target(std::string label, std::uint32_t w, std::uint32_t h, gpu::TextureFormat format,
                              gpu::TextureUsage usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding) {
    gpu::TextureDescriptor d;
    d.label = std::move(label);
    d.size = {w, h, 1};
    d.format = format;
    d.usage = usage;
    return d;
}

// A view of the vector's memory, not a copy: the vector must stay alive and unchanged while the
// span is in use. The elements go to the GPU as they lie in memory, padding included, so T must be
// laid out as the vertex or texel format expects.
template <class T>
std::span<const std::uint8_t> bytes(const std::vector<T>& v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// One renderer serves the whole suite, so its state carries over from test to test. The camera
// buffer is shared too: a test that binds the camera group writes its own camera first and must
// not rely on what another test left there.
class ScenePipelinesGl : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. A failed start leaves no renderer but an error
    // text, which is why the tests begin by asserting the renderer and printing that text.
    static void SetUpTestSuite() {
        started_ = new testing::Started(testing::start(BackendKind::Gl, 32, 32));
    }
    static void TearDownTestSuite() {
        // Deleting here ends the renderer before static destruction; the null keeps the pointer
        // from dangling if the suite is set up again in a repeated run.
        delete started_;
        started_ = nullptr;
    }
    // Dereferences the renderer unchecked, so a test must have asserted it before the first call.
    Renderer& r() { return *started_->renderer; }
    static testing::Started* started_;
};
testing::Started* ScenePipelinesGl::started_ = nullptr;

// The face's bits travel in the fourth component of the vertex position and the owned set in the
// fourth component of the chunk origin. Bits 4 against owned 2 (100 and 010 in binary) share
// nothing and the quad vanishes; against owned 6 (110) they share the 4 and it is drawn. A face
// with bits 0 is drawn even when the owned set is 0.
TEST_F(ScenePipelinesGl, ACompactTerrainQuadWhoseBitsMissTheOwnedSetVanishes) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    constexpr std::uint32_t side = 16;
    CameraUniform camera;
    // The identity makes world positions clip positions, so the quad's place on the target can be
    // read straight from its coordinates.
    camera.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    camera.weather = {1, 0, 0, 0};
    camera.light.direction = {0, 1, 0, 0.38f};
    camera.light.solar = {1, 1, 1, 0};
    camera.screen = {side, side, 100, 0};
    camera.fog = {0, 0, 0, 200};
    camera.water_tint = {1, 1, 1, 1};
    r().queue.write_buffer(r().camera, 0, camera.bytes());

    struct Case {
        std::uint8_t bits;
        float owned;
        bool drawn;
    };
    for (const Case c : {Case{0, 0, true}, Case{4, 2, false}, Case{4, 6, true}}) {
        // One quad at depth 0.5 across the middle, in both windings so that
        // culling keeps one of them whatever the view.
        std::vector<mesh::CompactTerrainVertex> quad;
        const std::uint8_t corners[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (int winding = 0; winding < 2; ++winding) {
            for (int i = 0; i < 6; ++i) {
                // Walking the list backwards turns each triangle round: the second winding starts
                // with corners 5, 4, 3, which are (0, 1), (1, 1), (0, 0).
                const auto* p = corners[winding ? 5 - i : i];
                quad.push_back({{p[0], p[1], 0, c.bits}, {255, 255, 255, 255}});
            }
        }
        // The origin moves the unit square to -0.5 to 0.5 in x and y. On 16 pixels that covers 4
        // to 11 each way, so the centre pixel 8 is inside the quad and pixel 0 outside it.
        const std::vector<ChunkOrigin> origin{{{-0.5f, -0.5f, 0.5f, c.owned}}};
        auto vertices = r().device.create_buffer_init("quad", bytes(quad), gpu::BufferUsage::Vertex);
        auto origins = r().device.create_buffer_init("origin", bytes(origin), gpu::BufferUsage::Vertex);
        auto color = r().device.create_texture(target("terrain colour", side, side, gpu::TextureFormat::Rgba8UnormSrgb));
        auto depth = r().device.create_texture(target("terrain depth", side, side, gpu::TextureFormat::Depth32Float));
        auto enc = r().device.create_command_encoder("terrain");
        {
            gpu::RenderPassDescriptor pass;
            pass.label = "world";
            pass.color_attachments.push_back({color.create_view(), gpu::LoadOp::Clear, {0, 0, 1, 1}, gpu::StoreOp::Store});
            pass.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth.create_view()};
            // The pass object lives only in this block, so it is destroyed before enc.finish() is
            // called.
            auto rp = enc.begin_render_pass(pass);
            rp.set_pipeline(r().state.compact_terrain);
            rp.set_bind_group(0, r().state.camera_group);
            rp.set_vertex_buffer(0, vertices);
            rp.set_vertex_buffer(1, origins);
            // Twelve vertices, six for each winding, and one instance, which takes the single
            // origin in slot 1.
            rp.draw({0, 12}, {0, 1});
        }
        r().queue.submit(enc.finish());
        ASSERT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(color);
        ASSERT_TRUE(image);
        std::cout << "terrain: "
                  << gpu::testing::write_png("render_compact_terrain_bits" + std::to_string(c.bits) + "_owned" +
                                                 std::to_string(int(c.owned)),
                                             side, side, *image)
                         .string()
                  << "\n";
        // Byte offset of pixel (8, 8): (8 × 16 + 8) × 4 = 544. The cast comes first so that the
        // product is worked out in size_t.
        const std::size_t centre = (std::size_t(side / 2) * side + side / 2) * 4;
        // Drawn: white lit by the wall ambient 0.48 (linear), encoded ≈ 184;
        // vanished: the blue clear colour.
        if (c.drawn) {
            EXPECT_NEAR((*image)[centre + 0], 184, 2) << int(c.bits);
            EXPECT_NEAR((*image)[centre + 2], 184, 2);
        } else {
            EXPECT_EQ((*image)[centre + 0], 0) << int(c.bits);
            EXPECT_EQ((*image)[centre + 2], 255);
        }
        EXPECT_EQ((*image)[0], 0) << "the corner stays clear";
    }
    // The lines belong to the shared fixture: one is expected from the start-up and none from
    // drawing. A draw that adds a line fails this check here and in the later tests that repeat
    // it.
    EXPECT_TRUE(started_->lines.size() == 1) << started_->lines.back();
}

// Wear darkens a terrain face by scaling its encoded colour, down to 40 %
// at no remaining strength, before the colour is decoded: encoded 200 lit
// by the wall ambient 0.48 shows as 144 whole, 100 half worn and 55 worn
// out (scaling after decoding would show 94 there).
TEST_F(ScenePipelinesGl, WornTerrainDarkensItsEncodedColour) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    constexpr std::uint32_t side = 16;
    CameraUniform camera;
    camera.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    camera.weather = {1, 0, 0, 0};
    camera.light.direction = {0, 1, 0, 0.38f};
    camera.light.solar = {1, 1, 1, 0};
    camera.screen = {side, side, 100, 0};
    camera.fog = {0, 0, 0, 200};
    camera.water_tint = {1, 1, 1, 1};
    // Written again although the values match the ownership test's, because tests can run alone or
    // in another order and the buffer is shared.
    r().queue.write_buffer(r().camera, 0, camera.bytes());

    struct Case {
        std::uint8_t strength;
        int shown;
    };
    // Worked for strength 128: the scale is 0.4 + 0.6 × 128 / 255 ≈ 0.70, so encoded 200 becomes
    // about 140. That decodes to about 0.263, the ambient 0.48 takes it to 0.126, and this encodes
    // to about 100.
    for (const Case c : {Case{255, 144}, Case{128, 100}, Case{0, 55}}) {
        std::vector<mesh::CompactTerrainVertex> quad;
        const std::uint8_t corners[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (int winding = 0; winding < 2; ++winding) {
            for (int i = 0; i < 6; ++i) {
                const auto* p = corners[winding ? 5 - i : i];
                // The strength is the fourth byte of the colour. The face's bits are 0 and so is
                // the owned set below, the pair the ownership test expects to be drawn, so wear
                // alone decides the result.
                quad.push_back({{p[0], p[1], 0, 0}, {200, 200, 200, c.strength}});
            }
        }
        const std::vector<ChunkOrigin> origin{{{-0.5f, -0.5f, 0.5f, 0.0f}}};
        auto vertices = r().device.create_buffer_init("worn quad", bytes(quad), gpu::BufferUsage::Vertex);
        auto origins = r().device.create_buffer_init("worn origin", bytes(origin), gpu::BufferUsage::Vertex);
        auto color = r().device.create_texture(target("worn colour", side, side, gpu::TextureFormat::Rgba8UnormSrgb));
        auto depth = r().device.create_texture(target("worn depth", side, side, gpu::TextureFormat::Depth32Float));
        auto enc = r().device.create_command_encoder("worn terrain");
        {
            gpu::RenderPassDescriptor pass;
            pass.label = "world";
            pass.color_attachments.push_back({color.create_view(), gpu::LoadOp::Clear, {0, 0, 1, 1}, gpu::StoreOp::Store});
            pass.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth.create_view()};
            auto rp = enc.begin_render_pass(pass);
            rp.set_pipeline(r().state.compact_terrain);
            rp.set_bind_group(0, r().state.camera_group);
            rp.set_vertex_buffer(0, vertices);
            rp.set_vertex_buffer(1, origins);
            rp.draw({0, 12}, {0, 1});
        }
        r().queue.submit(enc.finish());
        ASSERT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(color);
        ASSERT_TRUE(image);
        const std::size_t centre = (std::size_t(side / 2) * side + side / 2) * 4;
        // A grey face under white light stays grey, so the three channels share one expected
        // value. The tolerance of 1 is far below the gap between 55 and the 94 that scaling in the
        // wrong order would give.
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR((*image)[centre + channel], c.shown, 1) << "strength " << int(c.strength);
    }
    EXPECT_TRUE(started_->lines.size() == 1) << started_->lines.back();
}

// The sun and moon fade out as they set: a body seen more than slightly
// below the horizon is discarded (the clear colour stays), one well above it
// shows its own colour at full opacity.
TEST_F(ScenePipelinesGl, ACelestialBodyBelowTheHorizonIsDiscarded) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    constexpr std::uint32_t side = 16;
    struct Case {
        const char* what;
        float eye_y;  // the body's elevation at the centre is about -2 × this
        bool shown;
    };
    for (const Case c : {Case{"below the horizon", 0.1f, false}, Case{"above the horizon", -0.1f, true}}) {
        CameraUniform camera;
        camera.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Moving the eye instead of the body keeps the triangle on the same pixels in both cases.
        // From an eye at y 0.1 the point (0, 0, 0.5) lies along (0, -0.1, 0.5), whose unit vector
        // has y ≈ -0.196; from y -0.1 it is 0.196.
        camera.eye = {0, c.eye_y, 0, 1};
        camera.weather = {1, 0, 0, 0};
        // No light is set in this camera, unlike in the terrain tests: the expected bytes are the
        // body's own vertex colour, unlit.
        camera.screen = {side, side, 100, 0};
        camera.fog = {0, 0, 0, 200};
        camera.water_tint = {1, 1, 1, 1};
        r().queue.write_buffer(r().camera, 0, camera.bytes());

        std::vector<mesh::MeshVertex> body;
        const float corners[][2] = {{-0.5f, -0.5f}, {0.0f, 0.5f}, {0.5f, -0.5f}};
        for (int winding = 0; winding < 2; ++winding)
            for (int i = 0; i < 3; ++i) {
                // As with the quads, the triangle is given in both windings, the second by reading
                // the corners backwards, so that culling cannot be what hides the body.
                const auto* p = corners[winding ? 2 - i : i];
                body.push_back({{p[0], p[1], 0.5f}, {255, 128, 0, 255}});
            }
        // Three rows of an identity placement and a white tint, so neither the position nor the
        // colour of the body is changed on the way.
        const std::vector<TintedModelInstance> placement{
            TintedModelInstance{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, 1, 1, 1}}};
        auto vertices = r().device.create_buffer_init("body", bytes(body), gpu::BufferUsage::Vertex);
        auto instances = r().device.create_buffer_init("body placement", bytes(placement), gpu::BufferUsage::Vertex);
        auto color = r().device.create_texture(target("sky colour", side, side, gpu::TextureFormat::Rgba8UnormSrgb));
        auto depth = r().device.create_texture(target("sky depth", side, side, gpu::TextureFormat::Depth32Float));
        auto enc = r().device.create_command_encoder("celestial");
        {
            gpu::RenderPassDescriptor pass;
            pass.label = "world";
            pass.color_attachments.push_back({color.create_view(), gpu::LoadOp::Clear, {0, 0, 1, 1}, gpu::StoreOp::Store});
            pass.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth.create_view()};
            auto rp = enc.begin_render_pass(pass);
            rp.set_pipeline(r().state.celestial);
            rp.set_bind_group(0, r().state.camera_group);
            rp.set_vertex_buffer(0, vertices);
            rp.set_vertex_buffer(1, instances);
            rp.draw({0, 6}, {0, 1});
        }
        r().queue.submit(enc.finish());
        ASSERT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(color);
        ASSERT_TRUE(image);
        const std::size_t centre = (std::size_t(side / 2) * side + side / 2) * 4;
        if (c.shown) {
            EXPECT_NEAR((*image)[centre + 0], 255, 1) << c.what;
            EXPECT_NEAR((*image)[centre + 1], 128, 1) << c.what;
            // The body has no blue and the clear colour is full blue, so a body drawn partly
            // transparent would show up in this channel.
            EXPECT_NEAR((*image)[centre + 2], 0, 1) << c.what;
        } else {
            EXPECT_EQ((*image)[centre + 0], 0) << c.what;
            EXPECT_EQ((*image)[centre + 2], 255) << c.what;
        }
    }
    EXPECT_TRUE(started_->lines.size() == 1) << started_->lines.back();
}

// Here each face has one winding, unlike in the flat quad tests, because culling is the thing
// under test. A mesher winding turned the wrong way would swap the two results.
TEST_F(ScenePipelinesGl, AMeshedVoxelIsDrawnFromOutsideAndCulledFromInside) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    constexpr std::uint32_t side = 16;
    // The unit voxel as the meshers wind it: each face's corners in drawing
    // order, triangles (0, 1, 2) and (0, 2, 3).
    std::vector<mesh::MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (const auto& face : mesh::TERRAIN_FACES) {
        const auto base = std::uint32_t(vertices.size());
        for (const auto& c : face.corners) vertices.push_back({{c[0], c[1], c[2]}, {255, 255, 255, 255}});
        // Each face adds its own four vertices, so its indices are shifted by the count before it:
        // the second face starts at 4 and gives 4, 5, 6, 4, 6, 7.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
    }
    const std::vector<ModelInstance> identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    auto vb = r().device.create_buffer_init("voxel", bytes(vertices), gpu::BufferUsage::Vertex);
    auto ib = r().device.create_buffer_init("voxel indices", bytes(indices), gpu::BufferUsage::Index);
    auto rows = r().device.create_buffer_init("voxel placement", bytes(identity), gpu::BufferUsage::Vertex);

    struct Case {
        const char* name;
        glm::vec3 eye;
        bool drawn;
    };
    // Both eyes look along −z through the middle of the voxel, which spans 0 to 1. From z 3.5 the
    // nearest face is the one at z 1, seen from its front; from z 0.5 the view meets the face at z
    // 0 from behind, and culling must leave the clear colour.
    for (const Case c : {Case{"outside", {0.5f, 0.5f, 3.5f}, true}, Case{"inside", {0.5f, 0.5f, 0.5f}, false}}) {
        const ViewBasis basis = view_basis(glm::vec3(0.0f, 0.0f, -1.0f), 0.0f);
        const glm::mat4 vp = reversed_projection(70.0f, 1.0f, 0.05f, 50.0f) * view_matrix(basis, c.eye);
        CameraUniform camera;
        // glm keeps its sixteen floats together, column after column, so the matrix is copied
        // whole as 64 bytes.
        std::memcpy(camera.view_projection.data(), &vp[0][0], 64);
        camera.eye = {c.eye.x, c.eye.y, c.eye.z, 1};
        camera.weather = {1, 0, 0, 0};
        camera.light.direction = {0, 1, 0, 0.38f};
        camera.light.solar = {1, 1, 1, 0};
        camera.screen = {side, side, 100, 0};
        camera.fog = {0, 0, 0, 200};
        camera.water_tint = {1, 1, 1, 1};
        r().queue.write_buffer(r().camera, 0, camera.bytes());
        auto color = r().device.create_texture(target("voxel colour", side, side, gpu::TextureFormat::Rgba8UnormSrgb));
        auto depth = r().device.create_texture(target("voxel depth", side, side, gpu::TextureFormat::Depth32Float));
        auto enc = r().device.create_command_encoder("voxel");
        {
            gpu::RenderPassDescriptor pass;
            pass.label = "world";
            pass.color_attachments.push_back({color.create_view(), gpu::LoadOp::Clear, {0, 0, 1, 1}, gpu::StoreOp::Store});
            pass.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth.create_view()};
            auto rp = enc.begin_render_pass(pass);
            rp.set_pipeline(r().state.instanced_models);
            rp.set_bind_group(0, r().state.camera_group);
            rp.set_vertex_buffer(0, vb);
            rp.set_vertex_buffer(1, rows);
            rp.set_index_buffer(ib, gpu::IndexFormat::Uint32);
            // The whole index range with base vertex 0, since the indices were already shifted per
            // face, and one instance for the identity placement.
            rp.draw_indexed({0, std::uint32_t(indices.size())}, 0, {0, 1});
        }
        r().queue.submit(enc.finish());
        ASSERT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(color);
        ASSERT_TRUE(image);
        std::cout << "voxel: "
                  << gpu::testing::write_png(std::string("render_voxel_") + c.name, side, side, *image).string() << "\n";
        const std::size_t centre = (std::size_t(side / 2) * side + side / 2) * 4;
        // The face towards the eye is a wall: ambient 0.48, encoded ≈ 184.
        if (c.drawn) {
            EXPECT_NEAR((*image)[centre + 0], 184, 2) << c.name;
        } else {
            EXPECT_EQ((*image)[centre + 0], 0) << c.name;
            EXPECT_EQ((*image)[centre + 2], 255) << c.name;
        }
    }
}

TEST_F(ScenePipelinesGl, UpscaleCoversEverySurfacePixelWithUvZeroAtTheTopLeft) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    auto scene = r().device.create_texture(target("scaled scene", 2, 2, gpu::TextureFormat::Rgba8UnormSrgb,
                                                  gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst));
    // Top-left red, top-right green, bottom-left blue, bottom-right white.
    const std::vector<std::uint8_t> texels{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // The layout gives offset 0, 8 bytes a row (two texels of 4 bytes) and 2 rows, the first of
    // which is the top one.
    r().queue.write_texture({scene, 0, {0, 0, 0}}, texels, {0, 8, 2}, {2, 2, 1});
    constexpr std::uint32_t side = 8;
    auto surface = r().device.create_texture(target("surface", side, side, gpu::TextureFormat::Rgba8UnormSrgb));
    // The upscale is built for a target format, which must be that of the surface it draws to
    // below.
    SceneUpscale upscale(r().device, gpu::TextureFormat::Rgba8UnormSrgb, scene.create_view());
    auto enc = r().device.create_command_encoder("upscale");
    upscale.draw(enc, surface.create_view());
    r().queue.submit(enc.finish());
    ASSERT_TRUE(r().device.poll(true));
    auto image = r().device.read_texture(surface);
    ASSERT_TRUE(image);
    std::cout << "upscale: " << gpu::testing::write_png("render_upscale", side, side, *image).string() << "\n";
    // Channels are widened to int so that they can be summed without wrapping and a failure prints
    // numbers instead of characters.
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const auto* p = &(*image)[(std::size_t(y) * side + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The corner pixel samples at 0.5 / 8 = 0.0625, short of the first texel's centre at 0.25, so
    // the exact texel colour is expected even if the middle of the picture is a blend. Four
    // different corners also show up a flip along either axis.
    EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(side - 1, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(0, side - 1), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(side - 1, side - 1), (std::array<int, 4>{255, 255, 255, 255}));
    // No pixel keeps the pass's black clear: every one was covered.
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const auto p = pixel(x, y);
            // Each source texel has at least one channel at 255, so a covered pixel sums well
            // above 60 while the black clear sums to 0.
            EXPECT_GT(p[0] + p[1] + p[2], 60) << x << "," << y;
        }
}

// A camera standing in a pond (water from y 0 to 4) at (8.5, 2, 12.5),
// looking along −z and a little down, sky everywhere behind the water
// (opaque depth 0); the mirror holds its camera block and water view.
constexpr std::uint32_t kImmersedSide = 64;
const glm::vec3 kImmersedEye(8.5f, 2.0f, 12.5f);

// Fills the uniform for the GPU and the mirror's copy from the same values, so that a difference
// between the pictures comes from the shader functions and not from their inputs. The atlas is not
// set here: a test installs it in the mirror itself.
CameraUniform immersed_camera(mirror::ShaderMirror& m) {
    const glm::mat4 view = glm::lookAt(kImmersedEye, kImmersedEye + glm::vec3(0.0f, -0.3f, -1.0f), glm::vec3(0, 1, 0));
    glm::mat4 projection = glm::perspectiveRH_ZO(glm::radians(70.0f), 1.0f, 0.1f, 100.0f);
    // Reversed depth: near 1, far 0.
    glm::mat4 reverse(1.0f);
    // The matrix turns z into w − z and is applied after the projection: depth 0 at the near plane
    // becomes 1 and depth 1 at the far plane becomes 0. glm indexes by column first, so [3][2] is
    // the share of w in z.
    reverse[2][2] = -1.0f;
    reverse[3][2] = 1.0f;
    const glm::mat4 vp = reverse * projection * view;
    CameraUniform camera;
    std::memcpy(camera.view_projection.data(), &vp[0][0], 64);
    camera.eye = {kImmersedEye.x, kImmersedEye.y, kImmersedEye.z, 1};
    camera.fog = {0, 0, 0, 12.0f};
    camera.weather = {1, 0, 0, 0};
    camera.light.direction = {0, 1, 0, 0.38f};
    camera.light.solar = {1, 1, 1, 0};
    // Every scene output ends with the tint: a tinted camera shows it here.
    camera.water_tint = {0.7f, 0.9f, 0.5f, 1.0f};
    // Taken once the camera is complete; a field changed after this would reach the GPU but not
    // the mirror.
    m.camera = mirror::camera_block(camera);
    m.water_optics_view.inverse = glm::inverse(vp);
    m.target_size = glm::vec2(kImmersedSide, kImmersedSide);
    return camera;
}

// The view from inside water drawn by the interior pass over an atlas.
std::vector<std::uint8_t> draw_interior(Renderer& r, const testing::Atlas& atlas, const mirror::ShaderMirror& m,
                                        const CameraUniform& camera, const char* png) {
    // Only the water view is read from the mirror here. The tables come from the atlas argument,
    // so a caller can draw an atlas that differs from the one installed in the mirror.
    constexpr std::uint32_t side = kImmersedSide;
    r.queue.write_buffer(r.camera, 0, camera.bytes());
    std::array<std::uint8_t, 96> view_bytes{};
    // The view goes up as the raw bytes of the mirror's struct, so that struct must keep the
    // layout of the shader's uniform block, with the inverse matrix among its 96 bytes.
    std::memcpy(view_bytes.data(), &m.water_optics_view, 96);
    auto view_buffer = r.device.create_buffer_init("water optics camera", view_bytes, gpu::BufferUsage::Uniform);
    auto upload = [&](const char* label, const mirror::WordAtlas& a) {
        auto t = r.device.create_texture(target(label, a.width, a.height, gpu::TextureFormat::Rgba32Uint,
                                                gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst));
        // A texel is four 32-bit words, hence 16 bytes times the width for a row. The integer
        // format hands the words over unchanged, which lets some of them hold the bits of floats.
        r.queue.write_texture({t, 0, {0, 0, 0}}, bytes(a.texels), {0, a.width * 16, a.height}, {a.width, a.height, 1});
        return t;
    };
    auto columns = upload("columns", atlas.columns);
    auto layers = upload("layers", atlas.layers);
    auto opaque = r.device.create_texture(target("opaque depth", side, side, gpu::TextureFormat::Depth32Float));
    auto nearest = r.device.create_texture(target("nearest depth", side, side, gpu::TextureFormat::Depth32Float));
    // The pass gets a depth attachment of its own because the opaque and nearest depths are bound
    // for reading while it runs.
    auto scratch = r.device.create_texture(target("pass depth", side, side, gpu::TextureFormat::Depth32Float));
    auto color = r.device.create_texture(target("water colour", side, side, gpu::TextureFormat::Rgba8UnormSrgb));
    // The entries must agree with water_optics_layout in number and kind. The group is bound at
    // index 1, beside the camera group at 0.
    auto group = r.device.create_bind_group({"water optical group",
                                             r.state.water_optics_layout,
                                             {gpu::BindGroupEntry::of(3, opaque.create_view()),
                                              gpu::BindGroupEntry::of(4, nearest.create_view()),
                                              gpu::BindGroupEntry::of(5, columns.create_view()),
                                              gpu::BindGroupEntry::of(6, layers.create_view()),
                                              gpu::BindGroupEntry::of(7, view_buffer)}});
    auto enc = r.device.create_command_encoder("water inside");
    // These passes draw nothing; they give both depth textures defined contents before the water
    // pass reads them. Recorded in the same encoder, they come ahead of it.
    for (auto* depth : {&opaque, &nearest}) {
        gpu::RenderPassDescriptor clear;
        clear.label = "clear depth";
        clear.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->create_view()};
        enc.begin_render_pass(clear).end();
    }
    {
        gpu::RenderPassDescriptor pass;
        pass.label = "water camera-ray optics";
        // Cleared to zero in colour and alpha, so the target ends up holding the pass's own
        // output, which the mirror test can then predict without a background term.
        pass.color_attachments.push_back({color.create_view(), gpu::LoadOp::Clear, {0, 0, 0, 0}, gpu::StoreOp::Store});
        pass.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{scratch.create_view()};
        auto rp = enc.begin_render_pass(pass);
        rp.set_pipeline(r.state.water_interior);
        rp.set_bind_group(0, r.state.camera_group);
        rp.set_bind_group(1, group);
        // No vertex buffer is set: the vertex stage has to make the corners of the triangle from
        // the vertex index.
        rp.draw({0, 3}, {0, 1});
    }
    r.queue.submit(enc.finish());
    // Failure to finish or to read back gives an empty vector, so callers check the size before
    // they index or compare the image.
    if (!r.device.poll(true)) return {};
    auto image = r.device.read_texture(color);
    if (!image) return {};
    std::cout << "water inside: " << gpu::testing::write_png(png, side, side, *image).string() << "\n";
    return std::move(*image);
}

TEST_F(ScenePipelinesGl, ImmersedCameraWaterMatchesTheCpuMirror) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    constexpr std::uint32_t side = kImmersedSide;
    mirror::ShaderMirror m;
    // The lambda is called on the spot to build the atlas's one chunk, with the same layer from y
    // 0 to 4 in each column, so the eye at y 2 is under water whichever way a ray goes.
    const auto atlas = testing::build_atlas({[] {
        testing::AtlasChunk c;
        testing::AtlasLayer layer{0, 4, 30, 120, 200, 40, {0, 0.5f, 0.25f, 0}};
        for (auto& column : c.columns) column = {layer};
        return c;
    }()});
    testing::install_atlas(m, atlas);
    const CameraUniform camera = immersed_camera(m);
    const auto image = draw_interior(r(), atlas, m, camera, "render_water_inside");
    ASSERT_EQ(image.size(), std::size_t(side) * side * 4);
    // The target encodes sRGB on write: compare the bytes with the mirror's
    // blended colour (colour × alpha over a zero background), encoded.
    auto encode = [](double linear) {
        linear = std::clamp(linear, 0.0, 1.0);
        return 255.0 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
    };
    int checked = 0;
    double worst = 0;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // The half added to x and y is the pixel's centre, where the GPU evaluates the
            // fragment.
            const glm::vec4 want = m.water_inside_color(glm::vec2(x + 0.5f, y + 0.5f), 0.0f);
            const auto* p = &image[(std::size_t(y) * side + x) * 4];
            ASSERT_GT(want.w, 0.0f) << "every pixel of an immersed camera is drawn";
            for (int c = 0; c < 3; ++c) {
                // The tint multiplies the colour and not the alpha, and the clamp comes before the
                // blend. A colour of 0.4 under the red tint 0.7 with alpha 0.5 gives 0.14, which
                // encodes to about 105.
                const double expected =
                    encode(double(std::clamp(want[c] * camera.water_tint[c], 0.0f, 1.0f)) * want.w);
                worst = std::max(worst, std::abs(p[c] - expected));
                EXPECT_NEAR(p[c], expected, 2.0) << x << "," << y << " channel " << c;
            }
            // Alpha is stored linearly in an sRGB format, so it is compared without the encoding.
            EXPECT_NEAR(p[3], want.w * 255.0f, 2.0f) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_EQ(checked, int(side * side));
    std::cout << "largest byte difference " << worst << "\n";
}


// The interior pass takes the zones the tables wrote: zones claiming red
// water over a chunk dry but for the eye's column turn the view red, where
// the zones the tables wrote leave it the green of that one column.
TEST_F(ScenePipelinesGl, TheInteriorPassCrossesTheZonesTheTablesWrote) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    mirror::ShaderMirror m;
    auto atlas = testing::build_atlas({[] {
        testing::AtlasChunk c;
        // Columns are stored z by z: 12 × 16 + 8 is the column x 8, z 12, which holds the eye at
        // (8.5, 12.5). Its layer is pure green, so red in the picture can only come from the
        // zones.
        c.columns[12 * 16 + 8] = {testing::AtlasLayer{0, 4, 0, 255, 0, 40, {0, 0, 0, 0}}};
        return c;
    }()});
    testing::install_atlas(m, atlas);
    const CameraUniform camera = immersed_camera(m);
    auto red_at_centre = [&](const testing::Atlas& a, const char* png) {
        const auto image = draw_interior(r(), a, m, camera, png);
        const std::size_t centre = (std::size_t(kImmersedSide / 2) * kImmersedSide + kImmersedSide / 2) * 4;
        // A failed draw gives -1, which neither the check for exactly 0 nor the one for more than
        // 100 accepts.
        return image.size() > centre ? int(image[centre]) : -1;
    };
    EXPECT_EQ(red_at_centre(atlas, "render_water_inside_zones_written"), 0);
    // Records 1 to 6 (after the one descriptor) carry the chunk's zones.
    const float claimed[4] = {-1.0f, 0.5f, 3.5f, 5.0f};
    // The table texture holds integers, so the floats are stored by their bits. Only the fourth
    // word of each texel is replaced, and the columns themselves stay as they were built.
    for (int k = 0; k < 4; ++k) atlas.columns.texels[1 + k].w = std::bit_cast<std::uint32_t>(claimed[k]);
    atlas.columns.texels[5].w = testing::packed_colour(testing::AtlasLayer{0, 4, 255, 0, 0, 40, {}});
    EXPECT_GT(red_at_centre(atlas, "render_water_inside_zones_claimed"), 100);
}

// A driver at OpenGL 4.5's minimums reads no image in the vertex stage and
// hands on 16 locations: the renderer starts there with the interior pass
// worked out per pixel, and it draws the same bytes as the pass that works
// out the shared values once a vertex, over the plain atlas and over zones.
TEST_F(ScenePipelinesGl, AtTheMinimumStageLimitsTheInteriorPassDrawsTheSamePicture) {
    ASSERT_TRUE(started_->renderer) << started_->error;
    // Unless this driver offers more than the minimum, both renderers would take the per-pixel
    // path and the comparison would prove nothing.
    ASSERT_TRUE(interior_water_shared_by_vertex(r().device.stage_limits()));
    // The hook puts default stage limits in place of the driver's own, giving a second renderer on
    // the same backend. Its device is separate, so draw_interior uploads the camera and the tables
    // to it afresh.
    testing::Started minimum = testing::start(BackendKind::Gl, 32, 32, std::uint64_t(256) << 20,
                                     [](gpu::TestHooks& h) { h.stage_limits = gpu::StageLimits{}; });
    ASSERT_TRUE(minimum.renderer) << minimum.error;
    EXPECT_FALSE(interior_water_shared_by_vertex(minimum.renderer->device.stage_limits()));
    // Asserted because the pass is drawn with below; the composite pipeline is only checked for
    // having been built.
    ASSERT_TRUE(minimum.renderer->state.water_interior.is_valid());
    EXPECT_TRUE(minimum.renderer->state.water_composite.is_valid());

    mirror::ShaderMirror m;
    auto atlas = testing::build_atlas({[] {
        testing::AtlasChunk c;
        testing::AtlasLayer layer{0, 4, 30, 120, 200, 40, {0, 0.5f, 0.25f, 0}};
        for (auto& column : c.columns) column = {layer};
        // Set after the loop, which would otherwise overwrite it. The eye's green column inside
        // bluish water makes rays cross from one kind of water into another.
        c.columns[12 * 16 + 8] = {testing::AtlasLayer{0, 4, 0, 255, 0, 40, {0, 0, 0, 0}}};
        return c;
    }()});
    testing::install_atlas(m, atlas);
    const CameraUniform camera = immersed_camera(m);
    auto same_picture = [&](const testing::Atlas& a, const std::string& name) {
        const auto shared = draw_interior(r(), a, m, camera, ("render_water_inside_" + name + "_vertex").c_str());
        const auto per_pixel =
            draw_interior(*minimum.renderer, a, m, camera, ("render_water_inside_" + name + "_per_pixel").c_str());
        // The size is checked first because two failed draws would give equal empty images. The
        // assertion returns from the lambda alone, so the zones are still compared after a failure
        // on the plain atlas.
        ASSERT_EQ(shared.size(), std::size_t(kImmersedSide) * kImmersedSide * 4) << name;
        // Two pictures left at the zero clear would also be equal, so at least one byte must have
        // been drawn.
        EXPECT_GT(std::count_if(shared.begin(), shared.end(), [](std::uint8_t v) { return v != 0; }), 0) << name;
        EXPECT_TRUE(shared == per_pixel) << name;
    };
    same_picture(atlas, "plain");
    const float claimed[4] = {-1.0f, 0.5f, 3.5f, 5.0f};
    // The same zone words as in the test above. The camera and view stay as they were, so the
    // second comparison differs from the first in the tables alone.
    for (int k = 0; k < 4; ++k) atlas.columns.texels[1 + k].w = std::bit_cast<std::uint32_t>(claimed[k]);
    atlas.columns.texels[5].w = testing::packed_colour(testing::AtlasLayer{0, 4, 255, 0, 0, 40, {}});
    same_picture(atlas, "zones");
}

}  // namespace
}  // namespace tovek::render::scene_pipelines_gl_test
