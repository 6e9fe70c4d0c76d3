/*
 * Checks the water section codec in both directions: sections built by hand go to the reader, and
 * sections written from a world are walked and read back. A section is a 16-byte header with the
 * record count n and the covered column count c, then blocks of an 8-byte header and 72-byte
 * records, stored raw or as LZ4. build_section turns a fixture into bytes, with overrides that
 * spoil single fields, and read_all steps a plan over them to an error or a finished load.
 * write_all runs the writer, so the round trip can compare a restored world with its source.
 */
#include "map/water_section.hpp"

#include <gtest/gtest.h>
#include <lz4.h>

#include <functional>
#include <string>
#include <vector>

#include "map/container.hpp"
#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"

namespace tovek::map::water_section_test {
namespace {

// Records must stay within these sizes; the highest level allowed is 64 * 256 = 16384, since a
// level counts in 256ths of a cell.
const WorldSizes kSizes{64, 64, 64};

// Bounds are half open, so (0, 0, 1, 1) covers one column. bottom counts whole cells but top
// counts 256ths: the defaults give a floor of 2 * 256 = 512 and a level of 768, which has to be
// the larger.
world::WaterRegion region(std::uint64_t x0, std::uint64_t z0, std::uint64_t x1, std::uint64_t z1,
                          std::uint64_t bottom = 2, core::u128 top = 3 * 256) {
    world::WaterRegion r;
    r.x0 = x0;
    r.z0 = z0;
    r.x1 = x1;
    r.z1 = z1;
    r.bottom = bottom;
    r.top = top;
    r.style.color = {10, 20, 30};
    r.style.opacity = 200;
    r.style.body = 7;
    r.flow = {-3, 4};
    return r;
}

// One record per column of a 64 x 64 footprint, as many as asked.
std::vector<world::WaterRegion> column_records(std::uint64_t n) {
    std::vector<world::WaterRegion> out;
    // x runs fastest, then z, and a new layer starts after 4096 records. Record 4096 is back at
    // column (0, 0) with bottom 4 (1024 in 256ths) and top 1280, clear of layer 0, whose top is
    // 256.
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(region(i % 64, i / 64 % 64, i % 64 + 1, i / 64 % 64 + 1, i / 4096 * 4, i / 4096 * 1024 + 256));
    return out;
}

struct WaterFixture {
    std::vector<world::WaterRegion> records;
    // Replace the header counts; when unset, the counts follow from the records.
    std::optional<std::uint64_t> n, c;
    std::vector<std::uint64_t> block_sizes;  // default: 1024 each
    bool compress = false;
    std::vector<std::uint8_t> trailer;
    std::function<void(std::vector<std::uint8_t>&)> patch;  // on the whole section
};

std::vector<std::uint8_t> build_section(const WaterFixture& s) {
    std::vector<std::uint8_t> out(16);
    std::uint64_t c = 0;
    // The areas add up to c: a 2 x 1 record counts 2. An empty rectangle adds 0, so a case with
    // one has to set c itself to get past the header.
    for (const auto& r : s.records) c += (r.x1 - r.x0) * (r.z1 - r.z0);
    store_u64(out.data(), s.n.value_or(s.records.size()));
    store_u64(out.data() + 8, s.c.value_or(c));
    std::size_t at = 0;
    std::size_t b = 0;
    while (at < s.records.size()) {
        // Listed sizes are taken as they are, so their sum must not exceed the number of records.
        // Once the list is used up, a block holds 1024 records or what is left.
        const std::size_t k = b < s.block_sizes.size() ? s.block_sizes[b] : std::min<std::size_t>(1024, s.records.size() - at);
        ++b;
        std::vector<std::uint8_t> raw(k * 72);
        for (std::size_t i = 0; i < k; ++i) write_water_record(raw.data() + 72 * i, s.records[at + i]);
        at += k;
        std::vector<std::uint8_t> body = raw;
        std::uint8_t codec = 0;
        if (s.compress) {
            // Without a packed result the block stays raw with codec 0, so setting compress does
            // not promise that each block is LZ4.
            if (auto packed = compress_if_shorter(raw)) {
                body = *packed;
                codec = 1;
            }
        }
        // Four length bytes, the codec, then three bytes that stay zero.
        std::vector<std::uint8_t> header(8, 0);
        store_u32(header.data(), static_cast<std::uint32_t>(body.size()));
        header[4] = codec;
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), body.begin(), body.end());
    }
    out.insert(out.end(), s.trailer.begin(), s.trailer.end());
    // Runs last, after the trailer, so a patch can use offsets from the start of the section: 16
    // for the first block header, 24 for the first record.
    if (s.patch) s.patch(out);
    return out;
}

struct Outcome {
    std::string error;  // "" when the load came out
    // Includes the call that failed or finished; stays 0 when open itself refuses.
    int steps = 0;
    std::optional<world::WaterLoad> load;
};

Outcome read_all(const std::vector<std::uint8_t>& section, const WorldSizes& sizes = kSizes,
                 const ColumnBoxLimit* box = nullptr) {
    Outcome o;
    auto plan = WaterPlan::open(section, 0, section.size(), sizes);
    if (!plan) {
        o.error = plan.error().text;
        return o;
    }
    for (;;) {
        ++o.steps;
        auto r = box ? plan->step_in_box(section, *box) : plan->step(section);
        if (!r) {
            o.error = r.error().text;
            // Sticky: the same text again without reading.
            auto again = plan->step(std::span<const std::uint8_t>());
            EXPECT_EQ(again.error().text, o.error);
            return o;
        }
        // Any other alternative means that blocks are left, so the loop goes on.
        if (auto* load = std::get_if<world::WaterLoad>(&*r)) {
            o.load.emplace(std::move(*load));
            return o;
        }
    }
}

TEST(WaterSection, HeaderChecks) {
    std::vector<std::uint8_t> s(15);
    EXPECT_EQ(read_water_header(s, kSizes).error().text, "invalid water header");
    s.assign(16, 0);
    EXPECT_EQ(read_water_header(s, kSizes).error().text, "invalid water counts");  // n = 0
    // Nine bytes are the least a block can take: 8 of header and 1 of body.
    s.resize(16 + 9);
    store_u64(s.data(), 1);
    // A record stays within one 16 x 16 tile and so covers at most 256 columns. For n = 1 that
    // makes 257 too many, while 256 passes below.
    store_u64(s.data() + 8, 257);
    EXPECT_EQ(read_water_header(s, kSizes).error().text, "invalid water counts");
    store_u64(s.data() + 8, 256);
    EXPECT_TRUE(read_water_header(s, kSizes));
    store_u64(s.data(), 1025);  // two blocks need at least 18 bytes
    // Equal to n, so that the missing room for a second block is the only thing wrong.
    store_u64(s.data() + 8, 1025);
    EXPECT_EQ(read_water_header(s, kSizes).error().text, "invalid water counts");
    store_u64(s.data(), 2);  // c above the world's volume
    store_u64(s.data() + 8, 3);
    // The volume is 2, one less than c = 3; for n = 2 the other limits would let that c pass.
    EXPECT_EQ(read_water_header(s, {1, 1, 2}).error().text, "invalid water counts");
    store_u64(s.data(), UINT64_MAX);  // c below n
    EXPECT_EQ(read_water_header(s, kSizes).error().text, "invalid water counts");
}

// Each case changes one aspect of a small section and expects the exact text; an empty message
// means that the load has to finish.
TEST(WaterSection, ReaderRefusals) {
    struct Case {
        const char* what;
        WaterFixture fixture;
        const char* message;
    };
    auto with = [](std::vector<world::WaterRegion> r) {
        WaterFixture s;
        s.records = std::move(r);
        return s;
    };
    WaterFixture trailing = with({region(0, 0, 1, 1)});
    trailing.trailer = {0};
    WaterFixture short_c = with({region(0, 0, 2, 1)});
    // The record covers 2 columns, so 3 passes the header limits and is refused only when the
    // areas are added up.
    short_c.c = 3;
    WaterFixture short_block = with(column_records(1100));
    // 1023 + 77 = 1100, so no record is missing; the reader still expects 1024 in the first of the
    // two blocks.
    short_block.block_sizes = {1023, 77};
    WaterFixture bad_flags = with({region(0, 0, 1, 1)});
    bad_flags.patch = [](auto& s) { s[16 + 5] = 1; };
    WaterFixture bad_flag_clear = with({region(0, 0, 1, 1)});
    // 24 is the first record: 16 bytes of section header plus 8 of block header.
    bad_flag_clear.patch = [](auto& s) { s[24 + 68] = 2; };
    WaterFixture reserved_record = with({region(0, 0, 1, 1)});
    reserved_record.patch = [](auto& s) { s[24 + 70] = 1; };
    WaterFixture truncated = with({region(0, 0, 1, 1)});
    // The body holds one record of 72 bytes, so a length of 73 reaches one byte past the end of
    // the section.
    truncated.patch = [](auto& s) { store_u32(s.data() + 16, 73); };
    WaterFixture wrong_codec = with({region(0, 0, 1, 1)});
    // Claims LZ4 while the length stays at the raw 72; a packed body must be shorter than the raw
    // one.
    wrong_codec.patch = [](auto& s) { s[16 + 4] = 1; };
    auto bottom_top = [&](core::u128 top) { return with({region(0, 0, 1, 1, 2, top)}); };
    WaterFixture empty_rect = with({region(3, 0, 3, 1)});
    empty_rect.c = 1;
    world::WaterRegion clear = region(0, 0, 1, 1);
    clear.style.opacity = 0;
    world::WaterRegion high = region(0, 0, 1, 1, 2, 64 * 256 + 1);

    // The tile cases turn on multiples of 16: 16..32 fills one tile exactly, while 15..17 has a
    // column on either side of 16.
    const std::vector<Case> cases = {
        {"one record", with({region(0, 0, 1, 1)}), ""},
        {"tile 16..32", with({region(16, 0, 32, 1)}), ""},
        {"crossing x 15..17", with({region(15, 0, 17, 1)}), "water record crosses a tile boundary"},
        {"crossing z", with({region(0, 15, 1, 17)}), "water record crosses a tile boundary"},
        {"empty rectangle", empty_rect, "water record crosses a tile boundary"},
        {"level = 256 bottom", bottom_top(2 * 256), "invalid water volumes"},
        {"level = 256 bottom + 1", bottom_top(2 * 256 + 1), ""},
        {"level above the world", with({high}), "invalid water volumes"},
        {"class 0", with({clear}), "invalid water volumes"},
        {"beyond x", with({region(64, 0, 65, 1)}), "invalid water volumes"},
        {"trailing byte", trailing, "trailing water data"},
        {"areas short of c", short_c, "invalid water volumes"},
        {"first block of 1023", short_block, "invalid map section codec/length"},
        {"block flags", bad_flags, "invalid water block flags"},
        {"flag_clear 2", bad_flag_clear, "invalid water record flags"},
        {"record reserved", reserved_record, "invalid water record flags"},
        {"body beyond the section", truncated, "truncated water block"},
        {"LZ4 of equal length", wrong_codec, "invalid map section codec/length"},
    };
    for (const Case& c : cases) {
        const auto section = build_section(c.fixture);
        EXPECT_EQ(read_all(section).error, c.message) << c.what;
    }
}

TEST(WaterSection, BlocksOfAThousandAndTwentyFour) {
    WaterFixture s;
    s.records = column_records(2049);
    s.compress = true;
    const auto section = build_section(s);
    auto plan = WaterPlan::open(section, 0, section.size(), kSizes);
    ASSERT_TRUE(plan);
    // Each record covers one column, so n and c are both 2049 and the work is 14343 + 2049 + 1 =
    // 16393.
    EXPECT_EQ(plan->work(), 7 * 2049 + 2049 + 1u);
    const auto outcome = read_all(section);
    EXPECT_EQ(outcome.error, "");
    // 2049 = 1024 + 1024 + 1: one step for each block, and the last one also hands out the load.
    EXPECT_EQ(outcome.steps, 3);
}

TEST(WaterSection, InputShorterThanTheSectionIsAChangedInput) {
    WaterFixture s;
    s.records = column_records(2);
    const auto section = build_section(s);
    auto plan = WaterPlan::open(section, 0, section.size(), kSizes);
    ASSERT_TRUE(plan);
    // The bytes are passed anew to each step, so they can differ from what open saw; one byte less
    // is enough to be refused.
    auto r = plan->step(std::span<const std::uint8_t>(section.data(), section.size() - 1));
    EXPECT_EQ(r.error().text, "native input changed during decode");
}

TEST(WaterSection, RecordsOutsideTheBox) {
    WaterFixture s;
    s.records = {region(16, 16, 20, 20)};
    const auto section = build_section(s);
    const ColumnBoxLimit inside{16, 16, 32, 32};
    // Ends at x = 16, exclusive, just where the record begins, so touching the box is not enough.
    const ColumnBoxLimit outside{0, 0, 16, 64};
    EXPECT_EQ(read_all(section, kSizes, &inside).error, "");
    EXPECT_EQ(read_all(section, kSizes, &outside).error, "water record outside admitted region coverage");
}

TEST(WaterSection, RetiringAnUnfinishedPlan) {
    WaterFixture s;
    s.records = column_records(2000);
    const auto section = build_section(s);
    auto plan = WaterPlan::open(section, 0, section.size(), kSizes);
    ASSERT_TRUE(plan);
    // Reads 1024 of the 2000 records, which leaves the plan with a block still to come.
    ASSERT_TRUE(plan->step(section));
    // retire_step returns true once nothing is left. At most nine calls may return false before
    // that, and later calls have to keep returning true.
    int units = 0;
    while (!plan->retire_step()) ASSERT_LT(++units, 10);
    EXPECT_TRUE(plan->retire_step());

    // One summary entry per unit: the first block's five opaque levels and
    // one flow entry, then the record list, then done.
    WaterFixture opaque;
    for (std::uint64_t i = 0; i < 1030; ++i) {
        // The levels run through 768, 1024, 1280, 1536 and 1792 while the flow is the same for
        // all, hence five level entries and one flow entry.
        world::WaterRegion r = region(i % 64, i / 64, i % 64 + 1, i / 64 + 1, 2, (3 + i % 5) * 256);
        r.style.opacity = 255;
        opaque.records.push_back(r);
    }
    const auto small = build_section(opaque);
    auto three = WaterPlan::open(small, 0, small.size(), kSizes);
    ASSERT_TRUE(three);
    ASSERT_TRUE(three->step(small));
    // 5 + 1 + 1 = 7 calls still find something to release; the eighth reports the end.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(three->retire_step()) << i;
    EXPECT_TRUE(three->retire_step());
    EXPECT_TRUE(three->retire_step());
}

std::optional<world::World> world_with_water(std::uint64_t columns) {
    // The bounds start away from zero while water columns count from the minimum corner, so mixing
    // up the two would show.
    auto w = world::World::create({{-8, -4, 100}, {-8 + 64, -4 + 64, 100 + 64}});
    for (std::uint64_t i = 0; i < columns; ++i) {
        world::WaterRegion a = region(i % 64, i / 64 % 64, i % 64 + 1, i / 64 % 64 + 1, 1, 2 * 256 + 7);
        a.style.body = static_cast<std::uint32_t>(i);  // no two columns alike: one record each
        a.style.allow_building = i % 3 == 0;
        world::WaterRegion b = a;
        b.bottom = 5;
        b.top = 6 * 256;
        b.style.opacity = 255;
        const world::WaterRegion both[] = {a, b};
        // Every fifth column also gets b, which starts at 5 * 256 = 1280, above the level of a at
        // 519.
        if (!w->replace_water_column(i % 64, i / 64 % 64, i % 5 == 0 ? std::span(both, 2) : std::span(both, 1))) return std::nullopt;
    }
    return w;
}

std::vector<std::uint8_t> write_all(const world::World& w, int* steps = nullptr) {
    auto writer = WaterWriter::for_world(w);
    EXPECT_TRUE(writer);
    int n = 0;
    for (;;) {
        ++n;
        auto r = writer->step();
        EXPECT_TRUE(r);
        // A failed EXPECT does not leave the function, so an error has to end the loop here as
        // well.
        if (!r || *r) break;
    }
    if (steps) *steps = n;
    std::vector<std::uint8_t> out;
    for (const auto& c : writer->chunks()) out.insert(out.end(), c.begin(), c.end());
    return out;
}

TEST(WaterSection, WriterThenReaderRestoresTheColumns) {
    // 200 of the 1000 columns hold two regions, which makes 1200 records and so two blocks.
    auto w = world_with_water(1000);
    ASSERT_TRUE(w);
    const auto section = write_all(*w);
    auto outcome = read_all(section);
    ASSERT_EQ(outcome.error, "");
    // The load is stepped to its end before install moves it into a world of the same bounds.
    while (!*outcome.load->step(1000)) {
    }
    auto copy = world::World::create(w->bounds);
    ASSERT_TRUE(world::WaterLoad::install(std::move(*outcome.load), *copy));
    EXPECT_EQ(copy->water, w->water);
    EXPECT_EQ(copy->region_count, w->region_count);
    // The indexes are kept beside the columns, so equal water alone would not show that they were
    // restored.
    EXPECT_EQ(*copy->level_index, *w->level_index);
    EXPECT_EQ(*copy->flow_index, *w->flow_index);
}

TEST(WaterSection, WriterBlocksAndHeader) {
    auto w = world_with_water(1250);  // 250 columns hold two regions: 1,500 records
    ASSERT_TRUE(w);
    const auto section = write_all(*w);
    ASSERT_GE(section.size(), 16u);
    EXPECT_EQ(load_u64(section.data()), 1500u);
    EXPECT_EQ(load_u64(section.data() + 8), 1500u);
    // Walk the blocks: 1,024 and 476 records.
    std::vector<std::uint64_t> records;
    std::size_t at = 16;
    while (at < section.size()) {
        const std::uint32_t stored = load_u32(section.data() + at);
        const std::uint8_t codec = section[at + 4];
        // Room for a full block, 73728 bytes. The block header holds only the stored length, so
        // the record count of a packed block comes from its unpacked size.
        std::vector<std::uint8_t> out(1024 * 72);
        if (codec == 0) {
            records.push_back(stored / 72);
        } else {
            const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(section.data() + at + 8),
                                              reinterpret_cast<char*>(out.data()), static_cast<int>(stored),
                                              static_cast<int>(out.size()));
            // LZ4 returns a negative number on failure; the cast turns it into a huge count that
            // fails the comparison below.
            records.push_back(static_cast<std::uint64_t>(n) / 72);
        }
        at += 8 + stored;
    }
    EXPECT_EQ(records, (std::vector<std::uint64_t>{1024, 476}));

    auto dry = world::World::create(w->bounds);
    // A world without water gives the bare header with both counts 0, which read_water_header
    // would refuse.
    EXPECT_EQ(write_all(*dry), std::vector<std::uint8_t>(16, 0));
}

}  // namespace
}  // namespace tovek::map::water_section_test
