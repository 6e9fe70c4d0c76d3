/*
 * Encodes small worlds and documents into native map bytes, then checks them by reading the byte
 * layout directly and by decoding them back. The helpers form one chain: a world is built, an
 * encoder takes it over, document sections are attached, and the encoder is stepped until it
 * reports completion and then finished into bytes. Finishing before that point is an error. Other
 * tests drive the encoder from a fake clock and count the units a time budget admits, where the
 * estimate kept in the encoder links one call to the next.
 */
#include "map/native_encoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_texts.hpp"
#include "map/typed_sections.hpp"
#include "map/le_bytes.hpp"
#include "support/memory_sources.hpp"

namespace tovek::map::native_encoder_test {
namespace {

using tovek::test::test_ledger;

const DecoderServices kServices{&test_ledger()};
const os::MemoryStatus kMemory{1ull << 33, 1ull << 33, 1ull << 33};

std::vector<std::uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }

world::World make_world(const world::WorldBounds& b) { return std::move(*world::World::create(b)); }

// The top byte gets 3 and bits 32 to 47 the material, so rgb must stay below 2^24. Colour 4 with
// material 1 is stored as 0x0000000103000004. A failed assertion leaves this helper but not the
// calling test.
void put(world::World& w, const world::Cell3& c, std::uint32_t rgb, std::uint16_t material = 0) {
    ASSERT_TRUE(w.set_voxel(c, (rgb | (3ull << 24)) | (std::uint64_t{material} << 32)));
}

// The sections are built against the world inside the encoder, since w has been moved from by
// then. With no document the encoder comes back with nothing attached.
MapResult<NativeMapEncoder> encoder_for(world::World w, PayloadKind kind, std::optional<MapDocument> doc) {
    auto e = NativeMapEncoder::create(std::move(w), kind);
    if (!e || !doc) return e;
    auto builder = begin_document_sections(e->world(), std::move(*doc), 1 << 30, test_ledger());
    if (!builder) return core::fail(builder.error());
    e->attach_document(std::move(*builder));
    return e;
}

// n counts the calls that left work over, and the completing call adds one more. The loop must run
// to its end before finishing, when done has to equal total.
std::vector<std::uint8_t> encode_all(world::World w, PayloadKind kind, std::optional<MapDocument> doc, int* units = nullptr) {
    auto e = encoder_for(std::move(w), kind, std::move(doc));
    EXPECT_TRUE(e);
    int n = 0;
    while (!encode_native_map(*e, 1)) ++n;
    if (units) *units = n + 1;
    const auto p = e->progress();
    EXPECT_EQ(p.done, p.total);
    auto out = finish_native_map(std::move(*e));
    EXPECT_TRUE(out);
    return out ? *out : std::vector<std::uint8_t>{};
}

MapDocument info_document() {
    MapDocument d;
    d.info = *check_typed_map_section<defs::Info>(test::bytes(test::kInfoText));
    return d;
}

struct Entry {
    std::string name;
    std::uint64_t offset, stored, decoded;
    std::uint8_t codec, required;
};
// Reads the directory without the decoder, so a mistake the two sides share would still show. The
// count is at byte 64 and the 56-byte entries start at 80; entry 2 therefore starts at 80 + 112 =
// 192. A name is read up to its first zero byte.
std::vector<Entry> directory(const std::vector<std::uint8_t>& c) {
    std::vector<Entry> out;
    for (std::uint64_t i = 0; i < load_u64(&c[64]); ++i) {
        const std::uint8_t* e = &c[80 + 56 * i];
        out.push_back({std::string(reinterpret_cast<const char*>(e)), load_u64(e + 24), load_u64(e + 32), load_u64(e + 40), e[48], e[49]});
    }
    return out;
}
const Entry& find(const std::vector<Entry>& d, std::string_view name) {
    for (const auto& e : d)
        if (e.name == name) return e;
    // The static entry gives the reference something valid to refer to once the failure is
    // recorded. Otherwise the result points into d, which must outlive it.
    static const Entry none{};
    ADD_FAILURE() << "no section " << name;
    return none;
}

TEST(NativeEncoder, RoundTripThroughTheDecoder) {
    world::World w = make_world({{-30, 4, 1000}, {10, 60, 1033}});
    ASSERT_TRUE(w.set_materials({{"stone"}, {"sand"}, {"clay"}}));
    // Columns are 1 to 40 cells high, so y never passes 43 and stays inside the box. The colour
    // starts at 98 for (-30, 4, 1000) and stays below 2^24, so it never reaches the top byte.
    for (std::int64_t z = 1000; z < 1033; ++z)
        for (std::int64_t x = -30; x < 10; ++x)
            for (std::int64_t y = 4; y < 4 + 1 + (x + 30 + z % 7) % 40; ++y)
                if ((x + y + z) % 5 != 0) put(w, {x, y, z}, static_cast<std::uint32_t>(x * 31 + y * 7 + z), static_cast<std::uint16_t>((x + z) & 3));
    world::WaterRegion r;
    r.bottom = 50, r.top = 52 * 256 + 9;
    r.style.opacity = 255;
    for (std::uint64_t x = 0; x < 20; ++x)
        for (std::uint64_t z = 0; z < 3; ++z) {
            // Water columns count from the low corner of the box, not in world coordinates: x 0 is
            // world x -30 and z 0 is world z 1000.
            r.x0 = x, r.x1 = x + 1, r.z0 = z, r.z1 = z + 1;
            r.style.body = static_cast<std::uint32_t>(x / 5);
            ASSERT_TRUE(w.replace_water_column(x, z, std::span(&r, 1)));
        }
    MapDocument doc = info_document();
    doc.editorial["b-notes"] = text(std::string(5000, 'b'));
    doc.editorial["a-notes"] = text("first");

    const auto bytes = encode_all(w, PayloadKind::DiskMap, doc);
    auto map = decode_disk_map(bytes, kMemory, kServices);
    ASSERT_TRUE(map) << map.error().text;
    for (std::int64_t z = 1000; z < 1033; ++z)
        for (std::int64_t y = 4; y < 60; ++y)
            for (std::int64_t x = -30; x < 10; ++x) ASSERT_EQ(map->world.voxel_at({x, y, z}), w.voxel_at({x, y, z}));
    EXPECT_EQ(map->world.water, w.water);
    EXPECT_EQ(*map->world.materials, *w.materials);
    EXPECT_EQ(map->document.editorial, doc.editorial);
    EXPECT_EQ(map->document.info, doc.info);

    const auto d = directory(bytes);
    EXPECT_EQ(find(d, "a-notes").required, 0);
    EXPECT_EQ(find(d, "b-notes").codec, kCodecLz4);   // 5,000 equal bytes shrink
    EXPECT_EQ(find(d, "a-notes").codec, kCodecRaw);   // five bytes do not
    EXPECT_EQ(find(d, "tovek.info").required, 1);
}

TEST(NativeEncoder, EmptyWorldAndDescription) {
    const world::WorldBounds b{{0, 0, 0}, {20, 20, 20}};
    auto bytes = encode_all(make_world(b), PayloadKind::DiskMap, info_document());
    auto d = directory(bytes);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].name, "tovek.geometry");
    // Eight bytes hold just the page count, here 0. A world without materials gets no materials
    // section, which leaves two entries.
    EXPECT_EQ(d[0].stored, 8u);
    EXPECT_EQ(d[1].name, "tovek.info");
    EXPECT_TRUE(decode_disk_map(bytes, kMemory, kServices));

    // The voxel shows that a description leaves geometry out even when the world has some.
    world::World with_voxel = make_world(b);
    put(with_voxel, {1, 1, 1}, 5);
    bytes = encode_all(with_voxel, PayloadKind::MapDescription, info_document());
    d = directory(bytes);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TCTX");
    auto decoder = open_native_payload(bytes, 1 << 30, PayloadKind::MapDescription, nullptr, kServices);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(*decoder->step(bytes, 100));
}

TEST(NativeEncoder, DirectoryOffsetsAndChunkOrder) {
    world::World w = make_world({{0, 0, 0}, {40, 64, 32}});
    ASSERT_TRUE(w.set_materials({{"stone"}}));
    put(w, {0, 32, 0}, 1);   // page (0, 1, 0)
    put(w, {16, 0, 0}, 2);   // page (1, 0, 0)
    put(w, {0, 0, 16}, 3);   // page (0, 0, 1)
    put(w, {39, 0, 0}, 4, 1);  // page (2, 0, 0): 8 wide, with a material
    MapDocument doc = info_document();
    const auto bytes = encode_all(w, PayloadKind::DiskMap, doc);
    const auto d = directory(bytes);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].name, "tovek.geometry");
    // The header's 80 bytes and three 56-byte entries make 248, so the first section follows the
    // directory without a gap.
    EXPECT_EQ(d[0].offset, 248u);
    EXPECT_EQ(d[1].name, "tovek.info");
    EXPECT_EQ(d[2].name, "tovek.materials");
    EXPECT_EQ(load_u16(&bytes[56]), 16);
    EXPECT_EQ(load_u16(&bytes[58]), 32);

    const std::uint8_t* g = &bytes[d[0].offset];
    // After the u64 page count comes one 56-byte record per page, record i at 8 + 56i. It has the
    // page coordinates at 0, 8 and 16, the payload offset at 24, the decoded length at 40 and the
    // material flag at 49.
    ASSERT_EQ(load_u64(g), 4u);
    std::vector<std::array<std::uint64_t, 3>> order;
    for (int i = 0; i < 4; ++i) order.push_back({load_u64(g + 8 + 56 * i), load_u64(g + 16 + 56 * i), load_u64(g + 24 + 56 * i)});
    // z decides first, then y, then x, whatever order the voxels were set in.
    EXPECT_EQ(order, (std::vector<std::array<std::uint64_t, 3>>{{1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    // The 8-wide page with a material: 8 x 32 x 16 voxels of 6 bytes.
    EXPECT_EQ(load_u64(g + 8 + 56 + 40), 8u * 32 * 16 * 6);
    EXPECT_EQ(g[8 + 56 + 49], 1);
    EXPECT_EQ(load_u64(g + 8 + 40), 16u * 32 * 16 * 4);
    EXPECT_EQ(g[8 + 49], 0);
    // Payload offsets count from the start of the section, and the first payload follows the four
    // records directly, at 232.
    EXPECT_EQ(load_u64(g + 8 + 24), 8u + 4 * 56);
    auto map = decode_disk_map(bytes, kMemory, kServices);
    ASSERT_TRUE(map) << map.error().text;
    EXPECT_EQ(map->world.voxel_at({39, 0, 0}), w.voxel_at({39, 0, 0}));
}

TEST(NativeEncoder, ZeroBudgetAdvancesOneUnitAndFinishingEarlyFails) {
    world::World w = make_world({{0, 0, 0}, {40, 40, 40}});
    put(w, {3, 3, 3}, 9);
    auto e = encoder_for(w, PayloadKind::DiskMap, info_document());
    ASSERT_TRUE(e);
    std::int64_t now = 0;
    const MonotonicClock clock = [&] { return std::chrono::nanoseconds(now += 5); };
    const auto p0 = e->progress();
    EXPECT_FALSE(encode_native_map_with_budget(*e, std::chrono::nanoseconds(0), clock));
    EXPECT_EQ(e->progress().done, p0.done + 1);  // the document section
    EXPECT_FALSE(encode_native_map_with_budget(*e, std::chrono::nanoseconds(0), clock));
    EXPECT_EQ(e->progress().done, p0.done + 2);  // one coordinate collected
    auto early = encoder_for(w, PayloadKind::DiskMap, info_document());
    EXPECT_EQ(finish_native_map(std::move(*early)).error().text, "incomplete native encode");
}

// The budgeted driver fits whole units into the budget by its running
// estimate of a unit: a slow unit raises the estimate at once, fast ones
// lower it a quarter of the way at a time, and the estimate carries over
// to the next call. Every unit takes the cost the test gives it.
TEST(NativeEncoder, TheBudgetedDriverFitsUnitsByItsRunningEstimate) {
    world::World w = make_world({{0, 0, 0}, {16 * 8, 64, 16 * 8}});
    put(w, {3, 3, 3}, 9);
    std::int64_t now = 0;
    std::int64_t unit_cost = 0;
    std::uint64_t readings = 0;
    // The first reading of a call is its start; then each unit is read
    // before and after, and it is the reading after that takes its time.
    const MonotonicClock clock = [&] {
        // readings is already raised when the second condition looks at it. The first reading
        // therefore adds nothing, while the third, fifth and so on, taken after a unit, add its
        // cost.
        if (readings++ % 2 == 0 && readings > 1) now += unit_cost;
        return std::chrono::nanoseconds(now);
    };
    const auto units_of = [&](NativeMapEncoder& e, std::int64_t cost, std::int64_t budget) {
        unit_cost = cost;
        readings = 0;
        // The call has to stop on its budget and not because the encode is complete, or the count
        // would say nothing about the estimate.
        EXPECT_FALSE(encode_native_map_with_budget(e, std::chrono::nanoseconds(budget), clock));
        return (readings - 1) / 2;
    };
    auto fresh = [&] { return encoder_for(w, PayloadKind::DiskMap, info_document()); };
    {
        // 10 ns units in 100 ns: after the k-th, 10k + 10 reaches the budget at k = 9.
        auto e = fresh();
        ASSERT_TRUE(e);
        EXPECT_EQ(units_of(*e, 10, 100), 9u);
    }
    {
        // A slow unit counts in full at once: 80 ns units in 200 ns give 2
        // (an average alone would be 20 after the first and let a third in).
        auto e = fresh();
        ASSERT_TRUE(e);
        // After two units, 160 + 80 passes 200. The average alone would then be (3 x 20 + 80) / 4
        // = 35, and 195 would leave room.
        EXPECT_EQ(units_of(*e, 80, 200), 2u);
        // The next call starts from that estimate: its first 10 ns unit
        // brings it to (3 x 80 + 10) / 4 = 62, and 10 + 62 reaches 60 ns.
        EXPECT_EQ(units_of(*e, 10, 60), 1u);
    }
    {
        // Started afresh, the same call fits five.
        auto e = fresh();
        ASSERT_TRUE(e);
        EXPECT_EQ(units_of(*e, 10, 60), 5u);
    }
}

TEST(NativeEncoder, ManyPagesSortAndRoundTrip) {
    // The grid is 20 x 2 x 17 pages. Steps of 7 and 5 are shorter than the 16-cell page edge, so
    // no column of pages stays empty.
    world::World w = make_world({{0, 0, 0}, {16 * 20, 64, 16 * 17}});
    for (std::int64_t x = 0; x < 16 * 20; x += 7)
        for (std::int64_t z = 0; z < 16 * 17; z += 5) put(w, {x, (x + z) % 64, z}, static_cast<std::uint32_t>(x ^ z));
    int units = 0;
    const auto bytes = encode_all(w, PayloadKind::DiskMap, info_document(), &units);
    auto map = decode_disk_map(bytes, kMemory, kServices);
    ASSERT_TRUE(map) << map.error().text;
    for (std::int64_t z = 0; z < 16 * 17; ++z)
        for (std::int64_t y = 0; y < 64; ++y)
            for (std::int64_t x = 0; x < 16 * 20; ++x) ASSERT_EQ(map->world.voxel_at({x, y, z}), w.voxel_at({x, y, z}));
}

TEST(SectionPieces, ByteBudget) {
    EncodedSection s;
    // Presetting the length avoids building a section that large. Two bytes land exactly on the
    // limit and pass; the next one is refused and must leave the pieces as they were.
    s.stored_length = kEncodedByteBudget - 2;
    EXPECT_TRUE(append_section_piece(s, {1, 2}));
    EXPECT_EQ(append_section_piece(s, {3}).error().text, "map exceeds encoded byte budget");
    EXPECT_EQ(s.pieces.size(), 1u);
}

}  // namespace
}  // namespace tovek::map::native_encoder_test
