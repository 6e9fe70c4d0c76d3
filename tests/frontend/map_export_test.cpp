// The SAVE MAP job: a small world encoded in 1 ms slices, written by the
// export thread, and decoded again; a full disk leaves no file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/map_export.hpp"
#include "map/document_texts.hpp"
#include "map/map_export.hpp"
#include "map/typed_sections.hpp"
#include "map/native_decoder.hpp"

namespace tovek::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

world::LoadingLedger::MemorySource plenty() {
    return []() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 33;
        return os::MemoryStatus{g, g, g};
    };
}

world::World small_world() {
    world::World w = std::move(*world::World::create({{0, 0, 0}, {24, 16, 24}}));
    EXPECT_TRUE(w.set_materials({{"stone"}}));
    for (std::int64_t x = 0; x < 24; ++x)
        for (std::int64_t z = 0; z < 24; ++z)
            for (std::int64_t y = 0; y <= (x * 3 + z) % 9; ++y) EXPECT_TRUE(w.set_voxel({x, y, z}, (3ull << 24) | 0x404040));
    return w;
}

// A disk map carries its document; the least one is its information.
map::MapDocument small_document() {
    map::MapDocument d;
    d.info = *map::check_typed_map_section<defs::Info>(map::test::bytes(map::test::kInfoText));
    return d;
}

class MapExportJob : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tovek-map-job-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(MapExportJob, PumpedInSlicesUntilSavedThenDecoded) {
    const world::World w = small_world();
    auto encoder = map::export_native_map(w, small_document(), map::PayloadKind::DiskMap, plenty());
    ASSERT_TRUE(encoder) << encoder.error().text;
    const fs::path target = dir_ / "maps" / "tovek-Cove-r1.tmap";
    MapExport job(std::move(*encoder), target);
    EXPECT_EQ(job.status_text(), "Preparing map… 0%");
    EXPECT_EQ(job.pump(0ns).kind, MapExportOutcome::Kind::Nothing);  // a zero slice encodes nothing
    EXPECT_EQ(job.status_text(), "Preparing map… 0%");
    MapExportOutcome outcome;
    int pumps = 0;
    // No wall-clock bound: on a loaded machine the export thread may wait long
    // for a core, and CTest's timeout catches a job that never ends.
    while (outcome.kind == MapExportOutcome::Kind::Nothing) {
        outcome = job.pump(1ms);
        ++pumps;
        const auto status = job.status_text();
        if (outcome.kind == MapExportOutcome::Kind::Nothing) {
            ASSERT_TRUE(status && (status->starts_with("Preparing map… ") || *status == "Saving map…"));
        }
    }
    ASSERT_EQ(outcome.kind, MapExportOutcome::Kind::Saved) << outcome.text;
    EXPECT_GT(pumps, 1);
    EXPECT_TRUE(job.idle());
    EXPECT_EQ(job.status_text(), std::nullopt);

    std::ifstream in(target, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto map = map::decode_disk_map(bytes, plenty()(), map::DecoderServices{});
    ASSERT_TRUE(map) << map.error().text;
    for (std::int64_t x = 0; x < 24; ++x)
        for (std::int64_t y = 0; y < 16; ++y)
            for (std::int64_t z = 0; z < 24; ++z) ASSERT_EQ(map->world.voxel_at({x, y, z}), w.voxel_at({x, y, z}));
}

TEST_F(MapExportJob, ExistingFileIsKept) {
    const fs::path target = dir_ / "taken.tmap";
    fs::create_directories(dir_);
    { std::ofstream(target) << "mine"; }
    auto encoder = map::export_native_map(small_world(), small_document(), map::PayloadKind::DiskMap, plenty());
    ASSERT_TRUE(encoder);
    MapExport job(std::move(*encoder), target);
    MapExportOutcome outcome;
    // No wall-clock bound: on a loaded machine the export thread may wait long
    // for a core, and CTest's timeout catches a job that never ends.
    while (outcome.kind == MapExportOutcome::Kind::Nothing) {
        outcome = job.pump(5ms);
    }
    ASSERT_EQ(outcome.kind, MapExportOutcome::Kind::Failed);
    EXPECT_EQ(outcome.text, "This file already exists. Choose another filename.");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

TEST_F(MapExportJob, FullDiskLeavesNoFile) {
    const fs::path target = dir_ / "full.tmap";
    fs::create_directories(dir_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit stands in for a full disk: writes beyond it fail.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        auto r = map::write_map_file(target, std::vector<std::uint8_t>(1 << 16, 7));
        const bool expected = !r.ok() && r.error().message().starts_with("Could not save map: ");
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(dir_));  // neither the map nor its temporary file
}

}  // namespace
}  // namespace tovek::frontend
