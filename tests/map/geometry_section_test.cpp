/*
 * Runs built geometry sections through GeometryDecoder and checks the resulting world, the error
 * text or the progress of the work. The decode helper fixes the order of calls: read the
 * directory, validate in batches until validated, then step units until one reports the end,
 * stopping at the first error. The tests cover intact sections, sections with one thing wrong, and
 * the way terrain pages are written, compacted or left open. Sections count cells from zero, while
 * the world they fill starts at MapSetup's min.
 */
#include "map/geometry_section.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "geometry_builder.hpp"
#include "map/le_bytes.hpp"
#include "world/terrain_pages.hpp"

namespace tovek::map::geometry_section_test {
namespace {

using test::BuiltChunk;
using test::geometry_section;
using test::make_chunks;

// Reports 2^36 bytes in each field, so that a memory refusal in these tests comes from MapSetup's
// budget and not from the machine they run on.
world::LoadingLedger::MemorySource plenty() {
    return []() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 36;
        return os::MemoryStatus{g, g, g};
    };
}

// Both unit counters are raised before the call they count, so a failing call is included. The
// world is created before the directory is read and is therefore present even after an error.
struct Decoded {
    std::string error;  // "" on success
    std::uint64_t validation_units = 0;
    std::uint64_t units = 0;
    std::optional<world::World> world;
    // Bytes still charged once decoding has finished; stays 0 when decoding fails.
    std::uint64_t used_after = 0;
};

// The default min is off zero on each axis, so mixing up section coordinates and world cells would
// show in the voxel comparison.
struct MapSetup {
    std::array<std::uint64_t, 3> extent{64, 64, 64};
    std::array<std::uint16_t, 3> chunk{32, 32, 32};
    world::Cell3 min{-40, 7, 1000};
    // How many materials the world defines. Voxels number them from 1, since 0 means none: with 2
    // defined, 1 and 2 are known and 3 is not.
    std::size_t materials = 0;
    std::uint64_t budget = std::uint64_t{1} << 32;
};

// The upper bound is min plus extent, so an x range of 64 cells from -40 ends at 24. The materials
// get the ids m0, m1 and so on, and the list may be empty.
world::World make_world(const MapSetup& s) {
    world::WorldBounds b;
    for (int a = 0; a < 3; ++a) {
        b.min[a] = s.min[a];
        b.max[a] = s.min[a] + static_cast<std::int64_t>(s.extent[a]);
    }
    auto w = world::World::create(b);
    world::World::Materials list;
    for (std::size_t i = 0; i < s.materials; ++i) list.push_back({"m" + std::to_string(i)});
    EXPECT_TRUE(w->set_materials(list));
    return std::move(*w);
}

// Returns the first error as text, or an empty text once the whole section is in the world.
// each_unit runs after each successful step, the last one included, and lets a test watch
// intermediate states.
Decoded decode(const MapSetup& s, const std::vector<std::uint8_t>& section,
               const std::function<void(GeometryDecoder&, const world::World&)>& each_unit = nullptr) {
    Decoded d;
    world::LoadingLedger ledger(plenty());
    auto allowance = admit_map_loading(ledger, s.budget);
    EXPECT_TRUE(allowance);
    d.world = make_world(s);
    // The last argument tells the directory reader whether the map defines materials; without
    // them, an entry with a material channel is refused.
    auto g =
        GeometryDecoder::decode_geometry_directory(section, 0, section.size(), s.extent, s.chunk, s.materials > 0);
    if (!g) {
        d.error = g.error().text;
        return d;
    }
    // Validation is done in bounded batches, so it may take several calls. All of it comes before
    // the first step that writes terrain.
    while (!g->validated()) {
        ++d.validation_units;
        auto v = g->validate_geometry_chunks(section, *allowance);
        if (!v) {
            d.error = v.error().text;
            return d;
        }
    }
    // A unit is not the same as a chunk: compaction can take units of its own after the last chunk
    // is decoded, so the loop relies on the returned flag and not on a chunk count.
    for (;;) {
        ++d.units;
        auto r = g->step_unit(section, *d.world, *allowance);
        if (!r) {
            d.error = r.error().text;
            return d;
        }
        if (each_unit) each_unit(*g, *d.world);
        if (*r) break;
    }
    EXPECT_TRUE(g->finished());
    d.used_after = allowance->used();
    return d;
}

// Sets the top byte to 3, which makes the voxel solid: solid(5) is 0x03000005. rgb must fit in 24
// bits or it would run into that byte.
world::Voxel solid(std::uint32_t rgb, std::uint16_t material = 0) { return {rgb | (3u << 24), material}; }

// Hills with caves and a few materials.
world::Voxel landscape(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    // Heights run from 10 to 32, so the highest solid cell is at y = 31 and everything from y = 32
    // up is air.
    const std::uint64_t height = 10 + (x * 7 + z * 3) % 23;
    if (y >= height) return {};
    // Integer division carves the caves as blocks of 3 x 2 x 5 cells. Cell (0, 0, 0) gives 0 and
    // is air.
    if ((x / 3 + y / 2 + z / 5) % 7 == 0) return {};
    // Materials cycle through 0, 1 and 2, so a map using this function must define at least two.
    // Air has already returned without one.
    return solid(static_cast<std::uint32_t>(x * 65536 + y * 256 + z) & 0xFFFFFF, static_cast<std::uint16_t>((x + z) % 3));
}

// Takes f in section coordinates and adds min to reach the world cell. A failed ASSERT leaves this
// helper but not the calling test, which goes on.
void expect_same_voxels(const world::World& w, const MapSetup& s, const test::VoxelFn& f) {
    for (std::uint64_t z = 0; z < s.extent[2]; ++z)
        for (std::uint64_t y = 0; y < s.extent[1]; ++y)
            for (std::uint64_t x = 0; x < s.extent[0]; ++x) {
                const world::Cell3 c{s.min[0] + static_cast<std::int64_t>(x), s.min[1] + static_cast<std::int64_t>(y),
                                     s.min[2] + static_cast<std::int64_t>(z)};
                const auto v = w.voxel_at(c);
                ASSERT_TRUE(v);
                ASSERT_EQ(*v, f(x, y, z)) << x << " " << y << " " << z;
            }
}

// The extent is not a multiple of the chunk on x and y: the last chunks are 100 - 64 = 36 cells
// wide and 70 - 64 = 6 high. The high ones hold no hills and are left out, so the test also covers
// clipping on x and gaps in the directory.
TEST(GeometrySection, RoundTripsVoxelByVoxel) {
    for (const bool compress : {false, true}) {
        MapSetup s;
        s.extent = {100, 70, 40};
        s.chunk = {64, 16, 8};
        s.materials = 2;
        const auto chunks = make_chunks(s.extent, s.chunk, landscape, compress);
        const auto d = decode(s, geometry_section(chunks));
        ASSERT_EQ(d.error, "");
        expect_same_voxels(*d.world, s, landscape);
        // Compaction gave back what the pages no longer need: less than
        // their dense staging stays charged.
        EXPECT_LT(d.used_after, 100u * 70 * 40 * 4);
        // The terrain was compacted: no page is left dense for compaction.
        EXPECT_FALSE(d.world->terrain.next_page_after(std::nullopt, true));
    }
}

// Eight zero bytes are a count of 0 with no entries, which is a valid all-air map. A ninth byte
// belongs to nothing and is refused.
TEST(GeometrySection, EmptySection) {
    MapSetup s;
    std::vector<std::uint8_t> section(8, 0);
    const auto d = decode(s, section);
    EXPECT_EQ(d.error, "");
    EXPECT_TRUE(d.world->terrain.root().is_empty());
    section.push_back(0);
    EXPECT_EQ(decode(s, section).error, "trailing geometry data");
}

// The first chunk is all air and omitted, so the one left is the clipped chunk at x = 64. Its
// decoded length must use the 36 cells that remain, giving 9216 bytes and not the 16384 of a full
// chunk.
TEST(GeometrySection, ClippedChunkAtTheFarFace) {
    MapSetup s;
    s.extent = {100, 8, 8};
    s.chunk = {64, 8, 8};
    auto f = [](std::uint64_t x, std::uint64_t, std::uint64_t) { return x >= 64 ? solid(5) : world::Voxel{}; };
    const auto chunks = make_chunks(s.extent, s.chunk, f);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].decoded, 36u * 8 * 8 * 4);
    const auto d = decode(s, geometry_section(chunks));
    ASSERT_EQ(d.error, "");
    expect_same_voxels(*d.world, s, f);
}

// Each case makes a section that should be refused with one exact message, or accepted when the
// message is empty. The base grid is 2 x 1 x 1, so a solid map has two chunks of 32 * 32 * 32 * 4
// = 131072 bytes.
TEST(GeometrySection, Refusals) {
    MapSetup base;
    base.extent = {64, 32, 32};
    base.chunk = {32, 32, 32};
    auto all_solid = [](std::uint64_t, std::uint64_t, std::uint64_t) { return solid(0x102030); };
    // Builds from base and not from the case's own setup, so what a case changes there affects
    // decoding alone.
    auto chunks_of = [&](const test::VoxelFn& f) { return make_chunks(base.extent, base.chunk, f); };
    // Puts the value under test in voxel 0 with a solid voxel beside it. The neighbour keeps the
    // chunk in the section even when the tested value has a zero top byte, which make_chunks takes
    // for air.
    auto one_voxel = [](std::uint32_t value, std::uint16_t material = 0) {
        return [=](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
            if (x == 0 && y == 0 && z == 0) return world::Voxel{value, material};
            if (x == 1 && y == 0 && z == 0) return solid(1);
            return world::Voxel{};
        };
    };
    struct Case {
        const char* what;
        std::function<std::vector<std::uint8_t>(MapSetup&)> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"valid", [&](MapSetup&) { return geometry_section(chunks_of(all_solid)); }, ""},
        {"section shorter than its count", [&](MapSetup&) { return std::vector<std::uint8_t>(7); }, "invalid geometry directory"},
        {"count beyond the section", [&](MapSetup&) { return geometry_section(chunks_of(all_solid), 3); }, "invalid geometry directory"},
        {"count beyond the grid",
         [&](MapSetup&) {
             // The section is long enough for three entries, 8 + 168 bytes, so it is the two-cell
             // grid that rules the count out.
             auto s = std::vector<std::uint8_t>(8 + 3 * 56, 0);
             store_u64(s.data(), 3);
             return s;
         },
         "invalid geometry directory"},
        {"descending x",
         [&](MapSetup&) {
             // Only the indices trade places, so x goes 1 then 0 while sizes and offsets stay
             // right.
             auto c = chunks_of(all_solid);
             std::swap(c[0].index, c[1].index);
             return geometry_section(c);
         },
         "invalid/duplicate geometry coordinate"},
        {"coordinate outside the grid",
         [&](MapSetup&) {
             // The grid is one chunk deep, so z index 1 lies outside it, although the order is
             // still ascending.
             auto c = chunks_of(all_solid);
             c[1].index[2] = 1;
             return geometry_section(c);
         },
         "invalid geometry coordinate"},
        {"channels 2",
         [&](MapSetup&) {
             auto c = chunks_of(all_solid);
             c[0].channels = 2;
             return geometry_section(c);
         },
         "invalid geometry channels"},
        {"reserved byte",
         [&](MapSetup&) {
             // Lands in the last byte of the entry; the refusal shares its text with a bad channel
             // value.
             auto c = chunks_of(all_solid);
             c[0].reserved = 1;
             return geometry_section(c);
         },
         "invalid geometry channels"},
        {"raw stored one short",
         [&](MapSetup&) {
             // The entry now says 131071 stored and 131072 decoded, which a raw chunk may not do.
             auto c = chunks_of(all_solid);
             c[0].stored.pop_back();
             return geometry_section(c);
         },
         "invalid geometry chunk entry"},
        {"LZ4 with stored = decoded",
         [&](MapSetup&) {
             // Marks a raw payload as compressed. A compressed chunk must be shorter than its
             // decoded length, so equality is refused before any LZ4 is read.
             auto c = chunks_of(all_solid);
             c[0].codec = 1;
             return geometry_section(c);
         },
         "invalid geometry chunk entry"},
        {"material channel without materials",
         [&](MapSetup&) { return geometry_section(chunks_of(one_voxel(solid(1).value, 1))); },
         "invalid geometry chunk entry"},
        {"gap between payloads",
         [&](MapSetup&) {
             // The second entry points one byte past the end of the first payload. Replacing its
             // last byte keeps the stored size as it was.
             auto c = chunks_of(all_solid);
             c[1].offset_shift = 1;
             c[1].stored.pop_back();
             c[1].stored.push_back(0);
             auto s = geometry_section(c);
             return s;
         },
         "invalid geometry chunk entry"},
        {"trailing byte",
         [&](MapSetup&) {
             auto s = geometry_section(chunks_of(all_solid));
             s.push_back(0);
             return s;
         },
         "trailing geometry data"},
        {"voxel (10,20,30,0)", [&](MapSetup&) { return geometry_section(chunks_of(one_voxel(0x001E140A))); }, "invalid native RGB/flags"},
        {"voxel flags 1", [&](MapSetup&) { return geometry_section(chunks_of(one_voxel(0x011E140A))); }, ""},
        {"voxel flags 249", [&](MapSetup&) { return geometry_section(chunks_of(one_voxel(0xF91E140A))); }, ""},
        {"voxel flags 253", [&](MapSetup&) { return geometry_section(chunks_of(one_voxel(0xFD1E140A))); }, "invalid native RGB/flags"},
        {"voxel flags 2", [&](MapSetup&) { return geometry_section(chunks_of(one_voxel(0x0200000A))); }, "invalid native RGB/flags"},
        {"air chunk",
         [&](MapSetup&) {
             // make_chunks would drop an air chunk, so a solid one is emptied afterwards. Its
             // sizes still fit the entry, and the refusal comes from the contents.
             auto c = chunks_of(all_solid);
             for (std::size_t v = 3; v < c[0].stored.size(); v += 4) c[0].stored[v] = 0;
             for (std::size_t v = 0; v < c[0].stored.size(); ++v) c[0].stored[v] = 0;
             return geometry_section(c);
         },
         "empty geometry chunk must be omitted"},
        {"unknown material",
         [&](MapSetup& s) {
             // Lets the material channel through the entry check, so the unknown number 3 is what
             // gets refused.
             s.materials = 2;
             return geometry_section(chunks_of(one_voxel(solid(1).value, 3)));
         },
         "unknown voxel material"},
        {"material on air",
         [&](MapSetup& s) {
             // Voxel 1 stays solid, so the chunk is not refused as empty instead.
             s.materials = 2;
             auto c = chunks_of(one_voxel(solid(1).value, 1));
             store_u32(c[0].stored.data(), 0);  // voxel 0 becomes air, keeps its material
             return geometry_section(c);
         },
         "air has material assignment"},
        {"material channel of zeros",
         [&](MapSetup& s) {
             s.materials = 2;
             auto c = chunks_of(one_voxel(solid(1).value, 1));
             // With materials, decoded is 6 bytes a voxel, so decoded / 6 * 4 is where the
             // material channel starts: 196608 / 6 * 4 = 131072. Voxel 0 has the one material in
             // the chunk, and clearing it leaves the channel all zero.
             store_u16(c[0].stored.data() + c[0].decoded / 6 * 4, 0);
             return geometry_section(c);
         },
         "empty optional material channel"},
        {"malformed LZ4",
         [&](MapSetup&) {
             auto c = chunks_of(all_solid);
             // Three bytes are shorter than the decoded length, so the entry passes and the LZ4
             // reader has to refuse the body.
             c[0].stored = {0xFF, 0xFF, 0xFF};
             c[0].codec = 1;
             return geometry_section(c);
         },
         "invalid LZ4 chunk"},
        {"short LZ4 output",
         [&](MapSetup&) {
             auto c = chunks_of(all_solid);
             // Well-formed LZ4 that lacks the last voxel: it unpacks to 131068 bytes where the
             // entry promises 131072.
             std::vector<std::uint8_t> prefix(c[0].stored.begin(), c[0].stored.end() - 4);
             c[0].stored = *compress_if_shorter(prefix);
             c[0].codec = 1;
             return geometry_section(c);
         },
         "incorrect decoded chunk length"},
        {"not enough memory",
         [&](MapSetup& s) {
             // Admission still succeeds with this budget; the refusal comes later, as 1000 bytes
             // cannot cover a chunk of 131072.
             s.budget = 1000;
             return geometry_section(chunks_of(all_solid));
         },
         "not enough memory to load this map"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, as make may change the materials or the budget. It has to
        // run before decode reads them.
        MapSetup s = base;
        const auto section = c.make(s);
        EXPECT_EQ(decode(s, section).error, c.message) << c.what;
    }
}

// The chunk x index falls from 5 to 0 while y rises from 0 to 1. That is still ascending, because
// order is judged by z, then y, then x, and not on each axis alone.
TEST(GeometrySection, AscendingAcrossRowsIsAccepted) {
    MapSetup s;
    s.extent = {64, 16, 8};
    s.chunk = {8, 8, 8};
    auto f = [](std::uint64_t x, std::uint64_t y, std::uint64_t) {
        return (x == 40 && y == 0) || (x == 0 && y == 8) ? solid(9) : world::Voxel{};
    };
    const auto chunks = make_chunks(s.extent, s.chunk, f);
    ASSERT_EQ(chunks.size(), 2u);  // (z0, y0, x5) then (z0, y1, x0)
    EXPECT_EQ(decode(s, geometry_section(chunks)).error, "");
}

// 600 chunks in a row take three validation calls: 256, 256 and 88.
TEST(GeometrySection, ValidationRunsInBatchesOf256) {
    MapSetup s;
    s.extent = {8 * 600, 8, 8};
    s.chunk = {8, 8, 8};
    auto f = [](std::uint64_t, std::uint64_t, std::uint64_t) { return solid(1); };
    const auto d = decode(s, geometry_section(make_chunks(s.extent, s.chunk, f)));
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.validation_units, 3u);
}

// The first chunk fills z 0 to 7 of the page and the second z 8 to 15, so the page must stay
// writable until both are in. The trace shows compaction as a separate unit, during which the
// decoded count stays at 2.
TEST(GeometrySection, PageSharedAlongZIsCompactedOnceAfterTheLaterChunk) {
    MapSetup s;
    s.extent = {16, 32, 16};  // one page
    s.chunk = {16, 32, 8};    // two chunks along z share it
    auto f = [](std::uint64_t, std::uint64_t y, std::uint64_t) { return y < 3 ? solid(4) : world::Voxel{}; };
    // (chunks decoded, the page still waits for compaction) per unit
    std::vector<std::pair<std::uint64_t, bool>> trace;
    const auto d = decode(s, geometry_section(make_chunks(s.extent, s.chunk, f)),
                          [&](GeometryDecoder& g, const world::World& w) {
                              // The world is a single page, so the root itself can be one; the
                              // null check covers a root that is not.
                              const auto* page = w.terrain.root().as_page();
                              trace.emplace_back(g.chunks_decoded(), page != nullptr && page->needs_compaction());
                          });
    ASSERT_EQ(d.error, "");
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], (std::pair<std::uint64_t, bool>{1, true}));  // written, not ready
    EXPECT_EQ(trace[1], (std::pair<std::uint64_t, bool>{2, true}));  // still pending
    EXPECT_EQ(trace[2], (std::pair<std::uint64_t, bool>{2, false}));  // compacted once
    const auto* page = d.world->terrain.root().as_page();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->needs_compaction());
}

TEST(GeometrySection, PagesAChunkFillsOnlyWithAirSettleOpen) {
    // A chunk four pages wide whose solid voxels all lie in its first page:
    // the three other pages are staged for it but receive only air. They
    // settle as open slots and free their staging; the map is not refused.
    MapSetup s;
    // Pages are 16 x 32 x 16 cells, so this extent is four pages along x and one on the other
    // axes.
    s.extent = {64, 32, 16};
    s.chunk = {64, 8, 8};  // not whole pages: written row by row
    auto f = [](std::uint64_t x, std::uint64_t y, std::uint64_t) { return x < 16 && y == 0 ? solid(9) : world::Voxel{}; };
    const auto d = decode(s, geometry_section(make_chunks(s.extent, s.chunk, f)));
    ASSERT_EQ(d.error, "");
    expect_same_voxels(*d.world, s, f);
    // The position counts from the terrain's own corner and not in world cells, and x = 16 falls
    // in the second page. A null page there is the open slot.
    EXPECT_EQ(d.world->terrain.region_at({16, 0, 0})->page, nullptr);
}

TEST(GeometrySection, ChunksOfWholePagesInstallTheSamePagesAsRowWrites) {
    // Chunks of 8 cells write row by row and compact each page once the
    // stream has passed it; chunks that are multiples of the page size
    // install their pages already compact. Both must leave the same tree:
    // the same pages in the same representation, and no more charged (the
    // row writes also keep their compaction frontier's growth).
    for (const bool compress : {false, true}) {
        // Chunks of 8 cells cannot cover a page, so this reference result comes from row writes
        // throughout.
        MapSetup rows;
        rows.extent = {100, 70, 40};
        rows.chunk = {8, 8, 8};
        rows.materials = 2;
        const auto reference = decode(rows, geometry_section(make_chunks(rows.extent, rows.chunk, landscape, compress)));
        ASSERT_EQ(reference.error, "");
        // Each shape is a multiple of the page size, 16 x 32 x 16, on all axes. The extent is not,
        // so pages cut off at the far faces are compared as well.
        for (const std::array<std::uint16_t, 3> chunk :
             {std::array<std::uint16_t, 3>{16, 32, 16}, {32, 32, 32}, {64, 64, 64}, {16, 64, 32}}) {
            SCOPED_TRACE(testing::Message() << chunk[0] << "x" << chunk[1] << "x" << chunk[2] << " compress " << compress);
            MapSetup s = rows;
            s.chunk = chunk;
            const auto d = decode(s, geometry_section(make_chunks(s.extent, s.chunk, landscape, compress)));
            ASSERT_EQ(d.error, "");
            EXPECT_EQ(d.world->terrain, reference.world->terrain);
            EXPECT_EQ(d.world->terrain.material_payload(), reference.world->terrain.material_payload());
            EXPECT_LE(d.used_after, reference.used_after);
            // Both walks advance together, and comparing the results before testing for the end
            // catches a tree that runs out of pages early.
            world::TerrainPages got(d.world->terrain), want(reference.world->terrain);
            std::size_t pages = 0;
            for (;;) {
                const auto a = got.next(), b = want.next();
                ASSERT_EQ(a, b);
                if (!a) break;
                ++pages;
                const auto* pa = d.world->terrain.region_at(a->origin)->page.get();
                const auto* pb = reference.world->terrain.region_at(b->origin)->page.get();
                ASSERT_TRUE(pa && pb);
                // Equal voxels could still be stored in different forms, so the kind of storage
                // and its size are compared too.
                EXPECT_EQ(pa->values().index(), pb->values().index());
                EXPECT_EQ(pa->byte_size(), pb->byte_size());
                EXPECT_FALSE(pa->needs_compaction());
            }
            // The page grid rounds up: 100 / 16 gives 7 and 40 / 16 gives 3, with a single layer
            // in y, so 21 pages.
            EXPECT_EQ(pages, 7u * 1 * 3);  // the hills stay below y = 32
            expect_same_voxels(*d.world, s, landscape);
        }
    }
}

// The first shape is exactly one page and the second splits it into 16 chunks written by rows.
TEST(GeometrySection, ChunkRefusalsComeInTheSameOrderForWholePagesAndRows) {
    // Row 0 of the chunk puts a material on air, row 1 names an unknown
    // material, and one later voxel is invalid: the invalid value wins, and
    // without it the earlier row's refusal does, whichever way the chunk is
    // written.
    for (const std::array<std::uint16_t, 3> chunk : {std::array<std::uint16_t, 3>{16, 32, 16}, {8, 8, 8}}) {
        for (const bool bad_value : {true, false}) {
            MapSetup s;
            s.extent = {16, 32, 16};
            s.chunk = chunk;
            s.materials = 2;
            // All three faults lie within the first 8 x 8 x 8 cells, so both shapes meet them in a
            // single chunk. Were the bad value in another chunk, an earlier chunk's refusal could
            // come first.
            auto f = [bad_value](std::uint64_t x, std::uint64_t y, std::uint64_t z) -> world::Voxel {
                if (x == 0 && y == 0 && z == 0) return {0, 1};
                if (x == 0 && y == 1 && z == 0) return solid(1, 3);
                if (bad_value && x == 5 && y == 7 && z == 7) return {0x0200000A, 0};
                return solid(2, 1);
            };
            // The unknown material in row 1 is not reported in either case, since the air voxel in
            // row 0 comes before it.
            EXPECT_EQ(decode(s, geometry_section(make_chunks(s.extent, s.chunk, f))).error,
                      bad_value ? "invalid native RGB/flags" : "air has material assignment");
        }
    }
}

}  // namespace
}  // namespace tovek::map::geometry_section_test
