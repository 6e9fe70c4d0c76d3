// The application's models as the renderer owns them: a replacement takes
// both lists, counts them with the interface's application bytes, and two
// lists of different lengths are a fault of the caller that stops the
// process.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gpu/device.hpp"
#include "render/dynamic_state.hpp"
#include "render/frame.hpp"
#include "render/instance_batches.hpp"
#include "render/renderer_statistics.hpp"
#include "startup_fixture.hpp"

namespace tovek::render::application_atlas_test {
namespace {

// 1024 x 768 one-byte interface atlas and 512 x 512 RGBA overview.
constexpr std::uint64_t kTextureBytes = 786'432u + 1'048'576u;

std::vector<mesh::ChunkMesh> cubes(std::size_t n) { return std::vector<mesh::ChunkMesh>(n, build_unit_cube()); }

TEST(ApplicationAtlas, AReplacementIsKeptAndCountedUntilTheNextOne) {
    testing::Started started = testing::start(gpu::BackendKind::Fake, 64, 48);
    ASSERT_TRUE(started.renderer) << started.error;
    Renderer& r = *started.renderer;
    EXPECT_EQ(interface_stats(r).application_bytes, kTextureBytes);

    const ModelExtent box{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    replace_application_atlas(r, {box, box}, cubes(2));
    ASSERT_EQ(r.atlas.description.size(), 2u);
    ASSERT_EQ(r.atlas.pixels.size(), 2u);
    // A unit cube: 24 vertices of 16 bytes and 36 four-byte indices.
    const std::uint64_t cube = 24 * 16 + 36 * 4;
    EXPECT_EQ(cube, r.atlas.pixels[0].vertices.capacity() * 16 + r.atlas.pixels[0].indices.capacity() * 4);
    const std::uint64_t lists = r.atlas.description.capacity() * sizeof(ModelExtent) +
                                r.atlas.pixels.capacity() * sizeof(mesh::ChunkMesh);
    EXPECT_EQ(interface_stats(r).application_bytes, kTextureBytes + lists + 2 * cube);

    // Dropping the session's view gives the renderer nothing to draw.
    replace_application_atlas(r, {}, {});
    EXPECT_TRUE(r.atlas.description.empty());
    EXPECT_TRUE(r.atlas.pixels.empty());
    EXPECT_EQ(interface_stats(r).application_bytes, kTextureBytes);
}

TEST(ApplicationAtlasDeathTest, ListsOfDifferentLengthsStopTheProcess) {
    testing::Started started = testing::start(gpu::BackendKind::Fake, 64, 48);
    ASSERT_TRUE(started.renderer) << started.error;
    Renderer& r = *started.renderer;
    EXPECT_DEATH(replace_application_atlas(r, {ModelExtent{}}, cubes(2)), "application atlas lengths");
    EXPECT_DEATH(replace_application_atlas(r, {}, cubes(1)), "application atlas lengths");
}

}  // namespace
}  // namespace tovek::render::application_atlas_test
