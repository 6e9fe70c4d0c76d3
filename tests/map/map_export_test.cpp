/*
 * Exports small worlds, writes the bytes to disk and reads them back. export_native_map yields an
 * encoder, encode drives it to a finished byte vector, and MapExportWriter puts that vector in a
 * file on its own thread while wait_for polls for the one report. The file tests work in a fresh
 * temporary folder and look at what is left there after success, failure or cancelling. The last
 * tests pin down the memory an export needs and the cases it refuses.
 */
#include "map/map_export.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "document_texts.hpp"
#include "map/map_export_writer.hpp"
#include "map/typed_sections.hpp"
#include "support/memory_sources.hpp"

namespace tovek::map::map_export_test {
namespace {

using tovek::test::test_ledger;

namespace fs = std::filesystem;
using Outcome = MapExportReport::Outcome;

const DecoderServices kServices{&test_ledger()};
const os::MemoryStatus kMemory{1ull << 33, 1ull << 33, 1ull << 33};

world::LoadingLedger::MemorySource memory_of(std::uint64_t each) {
    return [each]() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{each, each, each}; };
}
const auto kPlenty = memory_of(1ull << 33);

std::vector<std::uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }

// Columns are 1 to 30 cells high with holes in them, and the lower corner is not the origin, so a
// lost offset or swapped axes show up in a comparison.
world::World small_world() {
    world::World w = std::move(*world::World::create({{-20, 0, 40}, {12, 40, 70}}));
    EXPECT_TRUE(w.set_materials({{"stone"}, {"sand"}}));
    for (std::int64_t z = 40; z < 70; ++z)
        for (std::int64_t x = -20; x < 12; ++x)
            for (std::int64_t y = 0; y < 1 + (x + 20 + z % 5) % 30; ++y)
                if ((x + 2 * y + z) % 7 != 0) {
                    // The colour takes bits 0 to 23, the 3 goes in from bit 24 and the material
                    // number from bit 32. The cast lets a negative sum wrap before the mask: at
                    // {-20, 0, 40} the sum is -220, stored as 0xFFFF24.
                    EXPECT_TRUE(w.set_voxel({x, y, z}, (static_cast<std::uint32_t>(x * 13 + y * 5 + z) & 0xFFFFFF) |
                                                           (3ull << 24) | (std::uint64_t((x + z) & 1) << 32)));
                }
    world::WaterRegion r;
    r.bottom = 10, r.top = 12 * 256 + 3;
    r.style.opacity = 255;
    // Water columns count from the world's lower corner: z 2 is no cell of a world that starts at
    // z 40. The region is reused, so its box is moved to the column before each call.
    for (std::uint64_t x = 0; x < 8; ++x) {
        r.x0 = x, r.x1 = x + 1, r.z0 = 2, r.z1 = 3;
        EXPECT_TRUE(w.replace_water_column(x, 2, std::span(&r, 1)));
    }
    return w;
}

MapDocument small_document() {
    MapDocument d;
    d.info = *check_typed_map_section<defs::Info>(test::bytes(test::kInfoText));
    d.editorial["notes"] = text("dug by hand");
    return d;
}

// Takes the encoder by value because finish_native_map consumes it. A failed finish marks the test
// as failed and returns an empty vector, since EXPECT does not stop the run.
std::vector<std::uint8_t> encode(NativeMapEncoder e) {
    while (!encode_native_map_with_budget(e, std::chrono::milliseconds(5))) {
    }
    auto out = finish_native_map(std::move(e));
    EXPECT_TRUE(out) << out.error().text;
    return out ? *out : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Has no time limit, and a report is handed out once, so a second call on the same writer would
// never return.
MapExportReport wait_for(MapExportWriter& writer) {
    for (;;) {
        if (auto r = writer.poll()) return *r;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class MapExportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs that go on side by side out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("tovek-map-export-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an earlier run with the same id would spoil the directory listings.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(MapExportFiles, ExportedFileDecodesToTheSameWorld) {
    world::World w = small_world();
    const MapDocument doc = small_document();
    auto encoder = export_native_map(w, doc, PayloadKind::DiskMap, kPlenty);
    ASSERT_TRUE(encoder) << encoder.error().text;
    const fs::path target = dir_ / "cove.tmap";
    MapExportWriter writer(target, encode(std::move(*encoder)));
    const auto report = wait_for(writer);
    ASSERT_EQ(report.outcome, Outcome::Written) << report.error;
    EXPECT_FALSE(writer.poll());  // handed out once

    auto map = decode_disk_map(read_all(target), kMemory, kServices);
    ASSERT_TRUE(map) << map.error().text;
    for (std::int64_t z = 40; z < 70; ++z)
        for (std::int64_t y = 0; y < 40; ++y)
            for (std::int64_t x = -20; x < 12; ++x) ASSERT_EQ(map->world.voxel_at({x, y, z}), w.voxel_at({x, y, z}));
    EXPECT_EQ(map->world.water, w.water);
    EXPECT_EQ(*map->world.materials, *w.materials);
    EXPECT_EQ(map->document.editorial, doc.editorial);
    EXPECT_EQ(map->document.info, doc.info);
}

TEST(MaterialsJson, CanonicalForm) {
    // The values after the id are resistance, bullet resistance, blast resistance, speed,
    // restitution and friction. Stone shows the defaults, and a bullet or blast resistance of 0 is
    // left out of the text.
    world::World::Materials list{{"stone"}, {"mud", 3, 7, 0, 12, 256, 65535}, {"glass", 2, 0, 9, 1, 0, 0}};
    EXPECT_EQ(*write_typed_map_section(MaterialList{}, 1000), "[]");
    EXPECT_EQ(*write_typed_map_section(list, 1000),
              R"([{"id":"stone","resistance":1,"speed":256,"restitution":0,"friction":0},)"
              R"({"id":"mud","resistance":3,"bullet_resistance":7,"speed":12,"restitution":256,"friction":65535},)"
              R"({"id":"glass","resistance":2,"blast_resistance":9,"speed":1,"restitution":0,"friction":0}])");
}

TEST_F(MapExportFiles, FailedWriteLeavesNoFileAndReportsTheError) {
    // A folder that cannot be made, under a file.
    const fs::path file = dir_ / "plain";
    { std::ofstream(file) << "x"; }
    // The target's parent is a regular file, so the operating system refuses the path, and the
    // report carries the system's plain text without the path.
    MapExportWriter writer(file / "cove.tmap", std::vector<std::uint8_t>(4096, 7));
    const auto report = wait_for(writer);
    EXPECT_EQ(report.outcome, Outcome::Failed);
    EXPECT_EQ(report.error, "Not a directory");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_), fs::directory_iterator()),
              std::vector<fs::path>{file});  // no temporary file left beside it
}

TEST_F(MapExportFiles, MissingFoldersAreMadeAndNoFileIsReplaced) {
    const fs::path target = dir_ / "maps" / "sub" / "cove.tmap";
    ASSERT_TRUE(write_map_file(target, std::vector<std::uint8_t>(10, 1)).ok());
    auto again = write_map_file(target, std::vector<std::uint8_t>(20, 2));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), "This file already exists. Choose another filename.");
    // The two attempts differ in length and byte value, so even a partial overwrite would show.
    EXPECT_EQ(read_all(target), std::vector<std::uint8_t>(10, 1));
}

TEST_F(MapExportFiles, FailedWriteKeepsAnEarlierExportWhole) {
    const fs::path target = dir_ / "cove.tmap";
    {
        MapExportWriter first(target, std::vector<std::uint8_t>(100, 1));
        ASSERT_EQ(wait_for(first).outcome, Outcome::Written);
    }
    // A folder in the way of the rename makes the second write fail.
    const fs::path blocked = dir_ / "blocked.tmap";
    fs::create_directories(blocked / "inside");
    MapExportWriter second(blocked, std::vector<std::uint8_t>(100, 2));
    EXPECT_EQ(wait_for(second).outcome, Outcome::Failed);
    // The failed write shares the folder with the first export but not its name, and must leave it
    // alone.
    EXPECT_EQ(read_all(target), std::vector<std::uint8_t>(100, 1));
    EXPECT_TRUE(fs::is_directory(blocked));
}

TEST_F(MapExportFiles, CancelledWriteIsWholeOrAbsent) {
    const std::vector<std::uint8_t> bytes(1 << 20, 0x5A);
    // Cancelling races with the writing thread, so either outcome is right in a given round, and
    // repeating gives both a chance to occur. What must hold is that a file, if present, has its
    // full 1 << 20 bytes.
    for (int round = 0; round < 20; ++round) {
        const fs::path target = dir_ / ("round-" + std::to_string(round) + ".tmap");
        MapExportWriter writer(target, bytes);
        writer.cancel();
        const auto report = wait_for(writer);
        if (report.outcome == Outcome::Cancelled) {
            EXPECT_FALSE(fs::exists(target));
        } else {
            ASSERT_EQ(report.outcome, Outcome::Written) << report.error;
            EXPECT_EQ(fs::file_size(target), bytes.size());
        }
    }
    // Dropping a writer without polling waits for its thread and leaves no partial file.
    {
        MapExportWriter dropped(dir_ / "dropped.tmap", bytes);
    }
    if (fs::exists(dir_ / "dropped.tmap")) {
        EXPECT_EQ(fs::file_size(dir_ / "dropped.tmap"), bytes.size());
    }
    // A temporary file with another extension, left by a round or by the dropped writer, would
    // show up here.
    for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path().extension(), ".tmap");
}

TEST(MapExport, RefusalsAndMemoryChecks) {
    world::World w = small_world();
    const std::uint64_t n = page_count(w.terrain);
    ASSERT_GT(n, 0u);
    // The demand is 104 bytes for each terrain page on top of a fixed 2272.
    const std::uint64_t needed = 104 * n + 2272;

    // Allowance is half the least figure: exactly enough passes, one byte less fails.
    EXPECT_TRUE(export_native_map(w, small_document(), PayloadKind::DiskMap, memory_of(2 * needed)));
    // 2 * needed - 2 halves to needed - 1, the largest allowance that is too small.
    auto short_one = export_native_map(w, small_document(), PayloadKind::DiskMap, memory_of(2 * needed - 2));
    ASSERT_FALSE(short_one);
    EXPECT_EQ(short_one.error().text, "not enough memory to prepare map geometry");

    const world::LoadingLedger::MemorySource broken = []() -> core::Result<os::MemoryStatus> {
        return core::fail(core::Error(core::ErrorKind::Other, "no status"));
    };
    auto unread = export_native_map(w, std::nullopt, PayloadKind::WorldState, broken);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().text, "cannot determine map export memory budget");

    world::World dry_unknown = w;
    // The extents stay the same, so only the unknown contents can cause the refusal.
    dry_unknown.water = world::WaterColumns::all_unknown(w.water.x_extent, w.water.z_extent);
    auto water = export_native_map(dry_unknown, std::nullopt, PayloadKind::WorldState, kPlenty);
    ASSERT_FALSE(water);
    EXPECT_EQ(water.error().text, "cannot export unavailable water");
    // A map description never looks at terrain or water.
    EXPECT_TRUE(export_native_map(dry_unknown, small_document(), PayloadKind::MapDescription, kPlenty));
}

TEST(MapExport, EmptyTerrainExportsNoChunks) {
    world::World w = std::move(*world::World::create({{0, 0, 0}, {16, 16, 16}}));
    ASSERT_EQ(page_count(w.terrain), 0u);
    // With no pages the demand is the fixed part alone, and twice 2272 halves to just that.
    auto e = export_native_map(w, small_document(), PayloadKind::DiskMap, memory_of(2272 * 2));
    ASSERT_TRUE(e) << e.error().text;
    auto map = decode_disk_map(encode(std::move(*e)), kMemory, kServices);
    ASSERT_TRUE(map) << map.error().text;
    EXPECT_EQ(map->world.voxel_at({3, 3, 3}), w.voxel_at({3, 3, 3}));
}

}  // namespace
}  // namespace tovek::map::map_export_test
