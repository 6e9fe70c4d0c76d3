/*
 * Checks the readers beneath the region loader: the snapshot header, the page entries, the page
 * payloads and the order of pages. Data passes through them in that sequence, since the header
 * gives the end of the page area, an entry read within that limit gives the payload's place and
 * codec, and decoding turns the payload into a page. The tests build a valid snapshot, change one
 * thing and expect a refusal at the right stage. The order check stands apart and compares the
 * origins of two neighbouring pages.
 */
#include "map/region_snapshot.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"
#include "snapshot_builder.hpp"

namespace tovek::map::region_snapshot_test {
namespace {

using test::page_payload;
using test::SnapshotBuilder;

// The size is added to the low corner (-8, 0, 100), so a size of 40 in x ends at world x 32.
world::World description(std::array<std::int64_t, 3> size = {48, 64, 32}, std::vector<std::string> materials = {"stone"}) {
    auto w = world::World::create_uncovered({{-8, 0, 100}, {-8 + size[0], size[1], 100 + size[2]}});
    world::World::Materials list;
    for (auto& m : materials) list.push_back({m});
    EXPECT_TRUE(w->set_materials(list));
    return std::move(*w);
}

// Success comes back as an empty string, so one comparison covers both accepted and refused
// headers.
std::string header_error(const std::vector<std::uint8_t>& s, const world::World& d, const world::World* retained = nullptr) {
    auto h = read_region_snapshot_header(s, d, retained);
    return h ? "" : std::string(h.error().text);
}

TEST(RegionSnapshot, HeaderRules) {
    const world::World d = description();
    const std::string bad = "invalid terrain region snapshot";
    struct Case {
        const char* what;
        std::function<void(SnapshotBuilder&)> change;
        bool ok;
    };
    // An interest edge must fall on a page boundary or on the edge of the world: of 48 cells, 32
    // is accepted and 40 is not. Byte 207 is the top byte of the u64 tile count at 200, which has
    // to be zero without retention.
    const std::vector<Case> cases = {
        {"valid", [](SnapshotBuilder&) {}, true},
        {"magic", [](SnapshotBuilder& b) { b.magic = "TRGM"; }, false},
        {"version 11", [](SnapshotBuilder& b) { b.version = 11; }, false},
        {"retained 2", [](SnapshotBuilder& b) { b.retained = 2; }, false},
        {"byte 7", [](SnapshotBuilder& b) { b.byte7 = 1; }, false},
        {"u32 at 124", [](SnapshotBuilder& b) { b.patch = [](auto& s) { s[124] = 1; }; }, false},
        {"byte 207 without retention", [](SnapshotBuilder& b) { b.patch = [](auto& s) { s[207] = 1; }; }, false},
        {"retained without a source", [](SnapshotBuilder& b) { b.retained = 1; b.retained_box = {{0, 0, 0}, {16, 32, 16}}; }, false},
        {"bounds differ", [](SnapshotBuilder& b) { b.bounds.max[2] += 1; }, false},
        {"reversed bounds", [](SnapshotBuilder& b) { b.bounds.max[0] = b.bounds.min[0]; }, false},
        {"interest max 40 of 48", [](SnapshotBuilder& b) { b.interest.max[0] = 40; }, false},
        {"interest max 32 of 48", [](SnapshotBuilder& b) { b.interest.max[0] = 32; }, true},
        {"interest min unaligned", [](SnapshotBuilder& b) { b.interest.min[2] = 8; }, false},
        {"water longer than the input", [](SnapshotBuilder& b) { b.patch = [](auto& s) { store_u64(&s[112], s.size() + 1); }; }, false},
        {"page count beyond the body", [](SnapshotBuilder& b) { b.page_count = 1; }, false},
        {"page count beyond the box",
         [](SnapshotBuilder& b) {
             // The box holds 3 x 2 x 2 = 12 pages. The 13 x 32 bytes give 13 entries of 32 bytes
             // enough room, so it is the box and not the body length that refuses the count.
             b.page_count = 13;
             b.pages.assign(13 * 32, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SnapshotBuilder b;
        c.change(b);
        EXPECT_EQ(header_error(b.build(), d), c.ok ? "" : bad) << c.what;
    }
    // The header takes 208 bytes, and the first page entry starts right after it. One byte less is
    // refused.
    EXPECT_EQ(header_error(std::vector<std::uint8_t>(207), d), bad);
}

TEST(RegionSnapshot, RetainedSources) {
    const world::World d = description();
    SnapshotBuilder b;
    b.retained = 1;
    b.retained_box = {{0, 0, 0}, {48, 64, 32}};
    // The patch writes distinct values, so a field read from the wrong offset would show in the
    // checks below. The three cut values are not adjacent: the third is at 192, after the boxes.
    b.patch = [](auto& s) {
        store_u32(&s[120], 77);
        store_u64(&s[128], 11);
        store_u64(&s[136], 22);
        store_u64(&s[192], 33);
    };
    const auto bytes = b.build();
    const world::World same = description();
    const world::World other_material = description({48, 64, 32}, {"sand"});
    EXPECT_EQ(header_error(bytes, d, &same), "");
    const auto carried = read_region_snapshot_header(bytes, d, &same);
    EXPECT_EQ(carried->cut_id, 77u);
    EXPECT_EQ(carried->cut_values, (std::array<std::uint64_t, 3>{11, 22, 33}));
    EXPECT_EQ(carried->retained_box.max[1], 64u);
    // 2^60 tiles would take 2^64 bytes: the count is refused before the
    // size arithmetic can wrap to 0.
    SnapshotBuilder wrapping = b;
    wrapping.patch = [](auto& s) { store_u64(&s[200], std::uint64_t{1} << 60); };
    EXPECT_EQ(header_error(wrapping.build(), d, &same), "invalid terrain region snapshot");
    // A retained source must have the same materials as the description, even when its bounds
    // agree.
    EXPECT_EQ(header_error(bytes, d, &other_material), "invalid terrain region snapshot");
    EXPECT_TRUE(retained_source_differs(other_material, d));
    EXPECT_FALSE(retained_source_differs(same, d));
    SnapshotBuilder plain;
    // Both sides have to agree on retention: a source given for a snapshot that does not use one
    // is refused too.
    EXPECT_EQ(header_error(plain.build(), d, &same), "invalid terrain region snapshot");
}

TEST(RegionSnapshot, PageRecordsAndDecoding) {
    const world::World d = description({40, 64, 32});
    const WorldSizes sizes{40, 64, 32};
    auto solid_at_zero = [](std::uint64_t i) { return i == 0 ? world::Voxel{0x03010203, 1} : world::Voxel{}; };
    SnapshotBuilder b;
    b.bounds.max[0] = -8 + 40;
    b.interest.max[0] = 40;
    // The world is 40 wide, so the page at x 32 is cut to 8 cells. With materials a voxel takes 6
    // bytes, which makes 8 x 32 x 16 x 6 = 24,576.
    b.add_page({32, 0, 0}, page_payload(8, 32, 16, solid_at_zero, true), 0, 1);
    // Nearly the whole page is air, so it does compress and the optional holds a value.
    const auto packed = *compress_if_shorter(page_payload(16, 32, 16, solid_at_zero, false));
    b.add_page({0, 32, 16}, packed, 1, 0);
    const auto bytes = b.build();
    auto h = read_region_snapshot_header(bytes, d, nullptr);
    ASSERT_TRUE(h);
    auto e = read_region_page_entry(bytes, 208, h->page_end, sizes);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->dims, (world::PageDims{8, 32, 16}));
    EXPECT_EQ(e->decoded_length, 8u * 32 * 16 * 6);
    RegionPageScratch scratch;
    auto page = decode_region_page(*e, bytes, 1, scratch);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->page);
    EXPECT_EQ(page->page->voxel(0), (world::Voxel{0x03010203, 1}));
    // Entries and payloads alternate, so the next entry starts where the stored payload of this
    // one ends.
    auto e2 = read_region_page_entry(bytes, e->payload_offset + e->stored_length, h->page_end, sizes);
    ASSERT_TRUE(e2);
    EXPECT_EQ(e2->codec, kRegionLz4);
    ASSERT_TRUE(decode_region_page(*e2, bytes, 1, scratch));
    EXPECT_FALSE(page_out_of_order(e->origin, e2->origin));
}

TEST(RegionSnapshot, PageRefusals) {
    const world::World d = description();
    const WorldSizes sizes{48, 64, 32};
    struct Case {
        const char* what;
        std::function<world::Voxel(std::uint64_t)> voxel;
        bool materials;
        bool ok;
    };
    // The inner lambda copies v, because it is called long after this parameter is gone.
    auto one = [](world::Voxel v) { return [v](std::uint64_t i) { return i == 5 ? v : world::Voxel{}; }; };
    // An odd top byte alone is not enough: 1, 3, 5 and 249 pass, but 251 and 253 do not. Materials
    // count from 1, with 0 for none. In the last case the solid voxel at index 1 keeps the page
    // from being all air, so the material on air is what gets refused.
    const std::vector<Case> cases = {
        {"top byte 1", one({0x01ABCDEF}), false, true},
        {"top byte 2", one({0x02000001}), false, false},
        {"top byte 3", one({0x03000000}), false, true},
        {"top byte 5", one({0x05000000}), false, true},
        {"top byte 249", one({0xF9FFFFFF}), false, true},
        {"top byte 251", one({0xFB000000}), false, false},
        {"top byte 253", one({0xFD000000}), false, false},
        {"material 1 of 1", one({0x03000000, 1}), true, true},
        {"material 2 of 1", one({0x03000000, 2}), true, false},
        {"material on air", [](std::uint64_t i) { return i == 0 ? world::Voxel{0, 1} : i == 1 ? world::Voxel{0x03000000} : world::Voxel{}; }, true, false},
    };
    for (const Case& c : cases) {
        SnapshotBuilder b;
        // The flag has to match the payload, which has 6 bytes a voxel with materials and 4
        // without.
        b.add_page({16, 0, 0}, page_payload(16, 32, 16, c.voxel, c.materials), 0, c.materials ? 1 : 0);
        const auto bytes = b.build();
        auto h = read_region_snapshot_header(bytes, d, nullptr);
        ASSERT_TRUE(h) << c.what;
        auto e = read_region_page_entry(bytes, 208, h->page_end, sizes);
        ASSERT_TRUE(e) << c.what;
        RegionPageScratch scratch;
        EXPECT_EQ(decode_region_page(*e, bytes, 1, scratch).ok(), c.ok) << c.what;
    }
    // All air: an open region, which the loader refuses.
    SnapshotBuilder air;
    air.add_page({0, 0, 0}, page_payload(16, 32, 16, [](std::uint64_t) { return world::Voxel{}; }, false));
    const auto air_bytes = air.build();
    auto e = read_region_page_entry(air_bytes, 208, air_bytes.size(), sizes);
    RegionPageScratch scratch;
    auto region = decode_region_page(*e, air_bytes, 1, scratch);
    ASSERT_TRUE(region);
    EXPECT_FALSE(region->page);

    struct Entry {
        const char* what;
        world::TerrainCell origin;
        std::uint8_t codec;
        std::uint32_t stored;
        std::size_t payload;
    };
    const std::uint32_t full = 16 * 32 * 16 * 4;
    // stored is the length the entry claims and payload the bytes really present. Compressed data
    // must be shorter than the decoded page, and a retained page must claim no bytes. The
    // zero-filled contents do not matter, as nothing is decoded here.
    const std::vector<Entry> entries = {
        {"unaligned x", {8, 0, 0}, 0, full, full},
        {"outside z", {0, 0, 32}, 0, full, full},
        {"codec 3", {0, 0, 0}, 3, full, full},
        {"raw with nothing", {0, 0, 0}, 0, 0, 0},
        {"LZ4 of equal length", {0, 0, 0}, 1, full, full},
        {"retained with a payload", {0, 0, 0}, 2, 4, 4},
        {"payload past the end", {0, 0, 0}, 0, full, full - 1},
    };
    for (const Entry& x : entries) {
        SnapshotBuilder b;
        b.add_page(x.origin, std::vector<std::uint8_t>(x.payload, 0), x.codec, 0, x.stored);
        const auto bytes = b.build();
        EXPECT_FALSE(read_region_page_entry(bytes, 208, bytes.size(), sizes)) << x.what;
    }
    // The entry's own flags: materials above 1 and the reserved u16.
    for (const std::size_t at : {std::size_t{208 + 25}, std::size_t{208 + 26}, std::size_t{208 + 27}}) {
        SnapshotBuilder b;
        b.add_page({0, 0, 0}, std::vector<std::uint8_t>(full, 0));
        // Byte 25 of the entry may be 0 or 1, so 2 is the smallest value that breaks it.
        b.patch = [at](auto& s) { s[at] = 2; };
        const auto bytes = b.build();
        EXPECT_FALSE(read_region_page_entry(bytes, 208, bytes.size(), sizes)) << "byte " << at;
    }
    SnapshotBuilder retained_page;
    retained_page.add_page({0, 0, 0}, {}, 2, 0, 0);
    const auto rb = retained_page.build();
    // The entry reader accepts a retained page without knowing whether the snapshot has a source;
    // that is left to the loader.
    EXPECT_TRUE(read_region_page_entry(rb, 208, rb.size(), sizes));
}

TEST(RegionSnapshot, TreeOrder) {
    struct Case {
        world::TerrainCell previous, next;
        bool out_of_order;
    };
    // Origins are in cells, so a step of one page is 16 in x and z and 32 in y. Groups of 8 pages
    // a side are compared first, and inside a group z decides, then y, then x. Page (8, 0, 0)
    // therefore follows (0, 0, 7) although its z is lower. Equal origins count as out of order,
    // which rules out duplicate pages.
    const std::vector<Case> cases = {
        {{0, 0, 0}, {0, 0, 0}, true},
        {{0, 0, 16}, {16, 0, 0}, true},      // (1,0,0) after (0,0,1)
        {{16, 0, 0}, {0, 0, 16}, false},
        {{0, 0, 0}, {16, 0, 0}, false},
        {{16 * 7, 0, 0}, {0, 32, 0}, false},  // same group: y decides over x
        {{0, 32, 0}, {16 * 7, 0, 0}, true},
        {{0, 0, 16 * 7}, {16 * 8, 0, 0}, false},  // x needs a second group
        {{16 * 8, 0, 0}, {0, 0, 16 * 7}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(page_out_of_order(c.previous, c.next), c.out_of_order);
}

}  // namespace
}  // namespace tovek::map::region_snapshot_test
