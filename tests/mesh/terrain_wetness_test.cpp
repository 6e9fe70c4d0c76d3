// Terrain face wetness: the face list follows the mesh and keeps what
// survives a re-mesh; the update soaks faces the rain reaches and dries the
// rest, with the soak and dry times' exponential approach.
#include "mesh/terrain_wetness.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "mesh/terrain_mesher.hpp"
#include "mesh_test_support.hpp"
#include "sim/wave_regional.hpp"

namespace tovek::mesh {
namespace {

using test::make_world;
using test::put;
using test::solid;
using world::Cell3;

constexpr Cell3 kOrigin{0, 0, 0};

defs::Weather rainy() {
    defs::Weather w;
    w.rain = defs::WeatherRain{};
    w.rain->speed = 10.0f;
    w.wetness = defs::Wetness{10.0f, 100.0f, 0.5f};
    return w;
}

sim::WeatherSample full_rain() {
    sim::WeatherSample s;
    s.rain = 1.0f;
    return s;
}

ChunkMesh mesh_of(const world::World& w) {
    ChunkMesh m;
    mesh_terrain_page(m, w, kOrigin, {16, 32, 16}, true);
    return m;
}

std::size_t face_index(const TerrainWetness& wet, std::uint32_t x, std::uint32_t y, std::uint32_t z, int face,
                       bool border = false) {
    const std::uint32_t code = wet_face_code(x, y, z, face, border);
    for (std::size_t i = 0; i < wet.faces.size(); ++i)
        if (wet.faces[i].code == code) return i;
    ADD_FAILURE() << "no face " << code;
    return 0;
}

// Advances every face once to the tick.
void pass(TerrainWetness& wet, const world::World& w, const defs::Weather& settings, const sim::WeatherSample& s,
          std::int32_t tick) {
    wet.cursor = 0;
    for (std::size_t i = 0; i < wet.faces.size(); ++i) update_face_wetness(wet, w, kOrigin, settings, s, tick);
}

TEST(TerrainWetness, FaceListFollowsTheMeshInCodeOrder) {
    auto w = make_world({-16, 0, 0}, {32, 32, 16});
    put(w, {3, 4, 5}, solid(0x123456));
    put(w, {-1, 7, 2}, solid(0x654321));  // the neighbour chunk's +x face looks into cell (0, 7, 2)
    TerrainWetness wet;
    const ChunkMesh m = mesh_of(w);
    rebuild_wet_faces(wet, w, m, 77);
    ASSERT_EQ(wet.faces.size(), 7u);
    EXPECT_EQ(wet.values, std::vector<float>(7, 0.0f));
    EXPECT_EQ(wet.tick, 77);
    EXPECT_EQ(wet.cursor, 0u);
    for (std::size_t i = 1; i < wet.faces.size(); ++i) EXPECT_LT(wet.faces[i - 1].code, wet.faces[i].code);
    const std::size_t border = face_index(wet, 0, 7, 2, 0, true);
    EXPECT_EQ(wet.faces[border].code, ((2u * 32 + 7) * 16 + 0) * 12 + 0 + 1);
    EXPECT_EQ(wet.faces[border].colour_low, 0x4321);
    EXPECT_EQ(wet.faces[border].colour_high, 0x65);
    const std::size_t top = face_index(wet, 3, 4, 5, 2);
    EXPECT_EQ(wet.faces[top].code, ((5u * 32 + 4) * 16 + 3) * 12 + 4);
    EXPECT_EQ(wet.faces[top].last_tick, 77);
}

TEST(TerrainWetness, RainSoaksFacesByIncidenceOverTheSoakTime) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {5, 5, 5}, solid(0x808080));
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, mesh_of(w), 0);
    pass(wet, w, rainy(), full_rain(), 600);
    // Soak 10 s, full rain on an upward face: 1 - e^-1 after 10 s.
    EXPECT_NEAR(wet.values[face_index(wet, 5, 5, 5, 2)], 1.0 - std::exp(-1.0), 1e-6);
    for (int face : {0, 1, 3, 4, 5}) EXPECT_EQ(wet.values[face_index(wet, 5, 5, 5, face)], 0.0f) << face;
    for (const WetFace& f : wet.faces) EXPECT_EQ(f.last_tick, 600);

    // Wind from -x slants the rain: the -x face now catches a share of it.
    sim::WeatherSample windy = full_rain();
    windy.wind = {10.0f, 0.0f, 0.0f};
    TerrainWetness slanted;
    rebuild_wet_faces(slanted, w, mesh_of(w), 0);
    pass(slanted, w, rainy(), windy, 600);
    EXPECT_GT(slanted.values[face_index(slanted, 5, 5, 5, 1)], 0.5f);
    EXPECT_EQ(slanted.values[face_index(slanted, 5, 5, 5, 0)], 0.0f);
}

// A regional wave that cannot be placed (its wavelength gives no finite
// wave number) takes away only its own share of the rain: the face soaks as
// with no regional variation at all.
TEST(TerrainWetness, AnUnplaceableRegionalWaveLeavesTheRainWhole) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {5, 5, 5}, solid(0x808080));
    sim::WeatherSample regional = full_rain();
    regional.regional_present = true;
    regional.regional.wavelength = 0.0f;
    regional.regional.contrast = 1.0f;
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, mesh_of(w), 0);
    pass(wet, w, rainy(), regional, 600);
    EXPECT_NEAR(wet.values[face_index(wet, 5, 5, 5, 2)], 1.0 - std::exp(-1.0), 1e-6);
}

TEST(TerrainWetness, FaceUnderAnOverhangDriesEvenInRain) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {5, 5, 5}, solid(0x808080));
    put(w, {5, 9, 5}, solid(0x808080));  // a roof above
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, mesh_of(w), 0);
    const std::size_t top = face_index(wet, 5, 5, 5, 2);
    wet.values[top] = 1.0f;
    pass(wet, w, rainy(), full_rain(), 600);
    EXPECT_NEAR(wet.values[top], std::exp(-0.1), 1e-6);  // dry 100 s, 10 s elapsed
    EXPECT_GT(wet.values[face_index(wet, 5, 9, 5, 2)], 0.6f);  // the roof itself is wet
}

TEST(TerrainWetness, RemeshKeepsUnchangedFacesAndRecolouredFacesStartDry) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {5, 5, 5}, solid(0x808080));
    put(w, {6, 5, 5}, solid(0x808080));
    put(w, {9, 5, 5}, solid(0x808080));
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, mesh_of(w), 0);
    pass(wet, w, rainy(), full_rain(), 600);
    const float soaked = wet.values[face_index(wet, 5, 5, 5, 2)];
    ASSERT_GT(soaked, 0.6f);

    put(w, {6, 5, 5}, 0);                // a neighbouring block removed
    put(w, {9, 5, 5}, solid(0x808081));  // another recoloured
    rebuild_wet_faces(wet, w, mesh_of(w), 700);
    EXPECT_EQ(wet.values[face_index(wet, 5, 5, 5, 2)], soaked);
    EXPECT_EQ(wet.faces[face_index(wet, 5, 5, 5, 2)].last_tick, 600);
    EXPECT_EQ(wet.values[face_index(wet, 5, 5, 5, 0)], 0.0f);  // new face, once hidden
    EXPECT_EQ(wet.faces[face_index(wet, 5, 5, 5, 0)].last_tick, 700);
    EXPECT_EQ(wet.values[face_index(wet, 9, 5, 5, 2)], 0.0f);
    EXPECT_EQ(wet.faces[face_index(wet, 9, 5, 5, 2)].last_tick, 700);
    EXPECT_EQ(wet.tick, 700);
}

TEST(TerrainWetness, AlreadyAdvancedFacesOnlyMoveTheCursor) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {5, 5, 5}, solid(0x808080));
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, mesh_of(w), 100);
    const std::size_t top = face_index(wet, 5, 5, 5, 2);
    wet.cursor = top;
    update_face_wetness(wet, w, kOrigin, rainy(), full_rain(), 100);
    EXPECT_EQ(wet.cursor, top + 1);
    EXPECT_EQ(wet.values[top], 0.0f);
    wet.cursor = top;
    update_face_wetness(wet, w, kOrigin, rainy(), full_rain(), 90);
    EXPECT_EQ(wet.values[top], 0.0f);
    EXPECT_EQ(wet.faces[top].last_tick, 100);
    // Without wetness settings nothing changes either.
    defs::Weather dry = rainy();
    dry.wetness.reset();
    wet.cursor = top;
    update_face_wetness(wet, w, kOrigin, dry, full_rain(), 700);
    EXPECT_EQ(wet.values[top], 0.0f);
    EXPECT_EQ(wet.cursor, top + 1);
    wet.cursor = wet.faces.size();
    update_face_wetness(wet, w, kOrigin, rainy(), full_rain(), 700);  // past the end: the caller wraps
    EXPECT_EQ(wet.cursor, wet.faces.size());
    // One tick later the face is behind and advances.
    wet.cursor = top;
    update_face_wetness(wet, w, kOrigin, rainy(), full_rain(), 101);
    EXPECT_GT(wet.values[top], 0.0f);
    EXPECT_EQ(wet.faces[top].last_tick, 101);
}

// A face belongs to the chunk's own voxel down to local x, y and z = 0, and
// its rain is sampled at its own cell: here a roof over the next column
// toward -z (where a face code read one layer off would sample) leaves the
// face open to the sky.
TEST(TerrainWetness, FacesAtTheChunksLowEdgesAreItsOwnAndSampleTheirOwnCell) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {0, 0, 0}, solid(0x808080));
    put(w, {2, 0, 5}, solid(0x808080));
    put(w, {2, 9, 4}, solid(0x808080));  // a roof over column (2, 4) only
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, mesh_of(w), 0);
    pass(wet, w, rainy(), full_rain(), 600);
    for (int face = 0; face < 6; ++face) {
        const std::size_t i = face_index(wet, 0, 0, 0, face);
        EXPECT_EQ(wet.faces[i].code, wet_face_code(0, 0, 0, face, false));
    }
    EXPECT_NEAR(wet.values[face_index(wet, 0, 0, 0, 2)], 1.0 - std::exp(-1.0), 1e-6);
    EXPECT_NEAR(wet.values[face_index(wet, 2, 0, 5, 2)], 1.0 - std::exp(-1.0), 1e-6);
}

// Where the regional wave is low it thins the rain by its contrast: with
// contrast 1 the target wetness is the wave's value w itself.
TEST(TerrainWetness, ARegionalWaveThinsTheRainByItsContrast) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {5, 5, 5}, solid(0x808080));
    sim::WeatherSample regional = full_rain();
    regional.regional_present = true;
    regional.regional.wavelength = 12.0f;
    regional.regional.contrast = 1.0f;
    regional.seed = 7;
    const auto wave = sim::regional_wave({regional.regional, regional.seed, regional.cloud_span},
                                         world::Position{{5, 6, 5}, {0.5f, 0.001f, 0.5f}}, w.bounds,
                                         regional.cloud_offset);
    ASSERT_TRUE(wave.has_value());
    ASSERT_GT(*wave, 0.05f);
    ASSERT_LT(*wave, 0.95f);
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, mesh_of(w), 0);
    pass(wet, w, rainy(), regional, 600);
    // Soak 10 s, dry 100 s, target e over 10 s.
    const double e = *wave, r1 = e / 10.0, r = r1 + (1.0 - e) / 100.0;
    EXPECT_NEAR(wet.values[face_index(wet, 5, 5, 5, 2)], r1 / r * (1.0 - std::exp(-r * 10.0)), 1e-6);
}

// A chunk away from the world's origin samples each face's rain at the
// face's own place in the world: a roof at the chunk-local cell's
// coordinates taken as world cells does not shelter it.
TEST(TerrainWetness, FacesOfAChunkAwayFromTheOriginSampleInTheWorld) {
    auto w = make_world({0, 0, 0}, {64, 32, 64});
    const Cell3 origin{32, 0, 48};
    put(w, {37, 5, 53}, solid(0x808080));  // local (5, 5, 5)
    put(w, {5, 9, 5}, solid(0x808080));    // a roof over world column (5, 5)
    ChunkMesh m;
    mesh_terrain_page(m, w, origin, {16, 32, 16}, true);
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, m, 0);
    for (std::size_t i = 0; i < wet.faces.size(); ++i) update_face_wetness(wet, w, origin, rainy(), full_rain(), 600);
    EXPECT_NEAR(wet.values[face_index(wet, 5, 5, 5, 2)], 1.0 - std::exp(-1.0), 1e-6);
}

// Admission refuses wetness without rain, so a weather that has one without
// the other is the program's own fault.
TEST(TerrainWetnessDeathTest, WetnessWithoutRainStops) {
    auto w = make_world({0, 0, 0}, {16, 32, 16});
    put(w, {5, 5, 5}, solid(0x808080));
    TerrainWetness wet;
    rebuild_wet_faces(wet, w, mesh_of(w), 100);
    defs::Weather no_rain = rainy();
    no_rain.rain.reset();
    EXPECT_DEATH(update_face_wetness(wet, w, kOrigin, no_rain, full_rain(), 700), "validated wetness rain");
}

}  // namespace
}  // namespace tovek::mesh
