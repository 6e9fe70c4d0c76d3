#include "assets/object_cache.hpp"

#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assets/cache_fixture.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/os_error.hpp"

namespace tovek::assets {
namespace {

using namespace std::chrono_literals;
using testing::bytes_of;
using testing::FakeVolume;
using testing::hash_of;
using testing::TempFolder;

constexpr std::uint64_t kUnit = 4096;

TEST(CacheNames, FileNamesAndEntryRule) {
    ContentHash h{};
    h[0] = 0xAB;
    h[31] = 0x0F;
    const std::string name = object_file_name(h);
    EXPECT_EQ(name, "ab" + std::string(60, '0') + "0f");
    EXPECT_TRUE(is_object_file_name(name));
    EXPECT_FALSE(is_object_file_name(std::string(64, 'A')));
    EXPECT_FALSE(is_object_file_name(std::string(63, 'a')));
    EXPECT_FALSE(is_object_file_name(std::string(65, 'a')));
    EXPECT_FALSE(is_object_file_name(std::string(63, 'a') + "g"));
    EXPECT_FALSE(is_object_file_name(".1-2.tmp"));
}

TEST(CacheNames, DefaultFolder) {
    EXPECT_EQ(default_cache_dir(os::FixedEnvironment{{"LOCALAPPDATA", "/data"}}),
              std::filesystem::path("/data/tovek/objects"));
    EXPECT_FALSE(default_cache_dir(os::FixedEnvironment{}).has_value());
}

TEST(CacheCharges, ChargedSizesTable) {
    struct Case {
        std::uint64_t size, unit;
        std::optional<std::uint64_t> charged;
    } cases[] = {
        {1000, 4096, 4096}, {4096, 4096, 4096}, {4097, 4096, 8192}, {0, 4096, 4096}, {0, 1, 1},
        {5, 0, std::nullopt}, {UINT64_MAX, 4096, std::nullopt}, {UINT64_MAX, 1, UINT64_MAX},
    };
    for (const auto& c : cases) {
        auto r = charged_size(c.size, c.unit);
        ASSERT_EQ(r.ok(), c.charged.has_value()) << c.size << "/" << c.unit;
        if (r.ok()) {
            EXPECT_EQ(*r, *c.charged);
        } else {
            EXPECT_EQ(r.error().message(), kInvalidFilesystemHeadroom);
        }
    }
}

TEST(CacheCharges, AgesAndBuckets) {
    const os::WallTime now{1'000'000s};
    struct Case {
        os::WallTime written;
        std::uint64_t age;
        std::size_t bucket;
    } cases[] = {
        {now, 0, 0},           {now + 5s, 0, 0},       {now - 999ms, 0, 0},  {now - 1s, 1, 1},
        {now - 1999ms, 1, 1},  {now - 3s, 3, 2},       {now - 4s, 4, 3},     {now - 100s, 100, 7},
    };
    for (const auto& c : cases) {
        const std::uint64_t age = entry_age_seconds(c.written, now);
        EXPECT_EQ(age, c.age);
        EXPECT_EQ(age_bucket(age), c.bucket);
    }
    EXPECT_EQ(age_bucket(UINT64_MAX), 64u);
}

TEST(CacheCharges, EvictionThresholdTable) {
    const auto usage = [](std::initializer_list<std::pair<std::size_t, std::uint64_t>> buckets) {
        CacheUsage u;
        for (auto [k, bytes] : buckets) u.age_buckets[k] = bytes, u.used += bytes;
        return u;
    };
    struct Case {
        CacheUsage usage;
        std::uint64_t need;
        std::optional<std::uint64_t> threshold;
    } cases[] = {
        {usage({{1, 4096}}), 1, 1},
        {usage({{2, 4096}}), 4096, 2},
        {usage({{7, 4096}, {2, 4096}}), 4096, 64},
        {usage({{7, 4096}, {2, 4096}}), 4097, 2},
        {usage({{0, 4096}, {2, 4096}}), 8192, 0},
        {usage({{64, 1}}), 1, std::uint64_t{1} << 63},
        {usage({{3, 4096}}), 4097, std::nullopt},
        {usage({}), 1, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = eviction_age_threshold(c.usage, c.need);
        ASSERT_EQ(r.ok(), c.threshold.has_value()) << c.need;
        if (r.ok()) {
            EXPECT_EQ(*r, *c.threshold);
        } else {
            EXPECT_EQ(r.error().message(), kCacheStorageBusy);
            EXPECT_EQ(r.error().kind(), core::ErrorKind::WouldBlock);
        }
    }
    CacheUsage overflowing;
    overflowing.age_buckets[64] = UINT64_MAX;
    overflowing.age_buckets[63] = 1;
    // The oldest class alone reaches the need before the sum could overflow.
    EXPECT_EQ(eviction_age_threshold(overflowing, UINT64_MAX).value(), std::uint64_t{1} << 63);
    overflowing.age_buckets[64] = UINT64_MAX - 1;
    auto r = eviction_age_threshold(overflowing, UINT64_MAX);
    ASSERT_TRUE(r.ok());  // UINT64_MAX - 1 + 1 reaches it exactly in bucket 63
    EXPECT_EQ(*r, std::uint64_t{1} << 62);
    CacheUsage sum_overflows;
    sum_overflows.age_buckets[64] = UINT64_MAX - 1;
    sum_overflows.age_buckets[63] = 2;
    auto overflow = eviction_age_threshold(sum_overflows, UINT64_MAX);
    ASSERT_FALSE(overflow.ok());
    EXPECT_EQ(overflow.error().message(), kCacheAccountingOverflow);
}

class CacheStore : public ::testing::Test {
protected:
    CacheStore() : clock_(os::MonotonicTime{}, os::system_clock().now_wall()) {
        volume_->unit = kUnit;
    }
    ObjectCache cache() { return ObjectCache(folder_.path() / "objects", testing::fake_services(volume_, clock_)); }
    std::filesystem::path root() const { return folder_.path() / "objects"; }
    std::filesystem::path place(const std::string& name, std::size_t size, std::chrono::seconds age) {
        std::filesystem::create_directories(root());
        const auto path = root() / name;
        testing::write_file(path, size);
        testing::set_last_write(path, clock_.now_wall() - age);
        return path;
    }
    std::optional<CachedObject> read(const ContentHash& h, std::uint64_t length) {
        std::atomic<bool> cancelled{false};
        return read_cached_object(root(), h, length, cancelled);
    }

    TempFolder folder_;
    std::shared_ptr<FakeVolume> volume_ = std::make_shared<FakeVolume>();
    os::ManualClock clock_;
};

TEST_F(CacheStore, WriteThenReadGivesTheBytesWhole) {
    const auto bytes = bytes_of(20'000);
    ObjectCache c = cache();
    ASSERT_TRUE(write_verified_object(c, hash_of(bytes), bytes).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 5 * kUnit}));
    // Only the object is left: the temporary file was moved into place.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{object_file_name(hash_of(bytes))});

    auto hit = read(hash_of(bytes), bytes.size());
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit->bytes, bytes);
    EXPECT_EQ(hit->reservation.reserved(), bytes.size() + 8192);

    const auto empty = bytes_of(0);
    ASSERT_TRUE(write_verified_object(c, hash_of(empty), empty).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 6 * kUnit}));  // an empty object is charged one unit
    auto empty_hit = read(hash_of(empty), 0);
    ASSERT_TRUE(empty_hit.has_value());
    EXPECT_TRUE(empty_hit->bytes->empty());
}

TEST_F(CacheStore, UnverifiedBytesAreRefusedUntouched) {
    const auto bytes = bytes_of(100);
    ContentHash wrong = hash_of(bytes);
    wrong[5] ^= 1;
    ObjectCache c = cache();
    auto r = write_verified_object(c, wrong, bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), kCacheNeedsVerifiedBytes);
    EXPECT_EQ(r.error().kind(), core::ErrorKind::InvalidData);
    EXPECT_FALSE(std::filesystem::exists(root()));
}

TEST_F(CacheStore, ReadMissesTable) {
    const auto bytes = bytes_of(3 * 8192 + 17);
    const ContentHash h = hash_of(bytes);
    ASSERT_TRUE(write_verified_object(cache(), h, bytes).ok());
    const auto path = root() / object_file_name(h);

    EXPECT_FALSE(read(h, bytes.size() - 1).has_value()) << "one byte short of the file";
    EXPECT_FALSE(read(h, bytes.size() + 1).has_value()) << "one byte beyond the file";
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(read_cached_object(root(), h, bytes.size(), cancelled).has_value()) << "cancelled";

    // A damaged file is a miss and stays until the object is written again.
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(9000);
        f.put('\x55' ^ static_cast<char>(bytes[9000]));
    }
    EXPECT_FALSE(read(h, bytes.size()).has_value()) << "damaged";
    ASSERT_TRUE(write_verified_object(cache(), h, bytes).ok());
    EXPECT_TRUE(read(h, bytes.size()).has_value()) << "rewritten";

    // A folder, or a pipe that would block a reader, under an object's name.
    const auto other = bytes_of(10, 3);
    std::filesystem::create_directory(root() / object_file_name(hash_of(other)));
    EXPECT_FALSE(read(hash_of(other), 10).has_value()) << "folder";
    const auto empty = bytes_of(0);
    ASSERT_EQ(::mkfifo((root() / object_file_name(hash_of(empty))).c_str(), 0600), 0);
    EXPECT_FALSE(read(hash_of(empty), 0).has_value()) << "pipe";
    EXPECT_FALSE(read(hash_of(bytes_of(5, 9)), 5).has_value()) << "absent";

    // A link under an object's name is no cache entry, even to the right
    // bytes elsewhere.
    const auto linked = bytes_of(700, 4);
    const auto elsewhere = folder_.path() / "elsewhere";
    {
        std::ofstream f(elsewhere, std::ios::binary);
        f.write(reinterpret_cast<const char*>(linked.data()), static_cast<std::streamsize>(linked.size()));
    }
    std::filesystem::create_symlink(elsewhere, root() / object_file_name(hash_of(linked)));
    EXPECT_FALSE(read(hash_of(linked), linked.size()).has_value()) << "symbolic link";
}

TEST_F(CacheStore, ReadIsChargedToTheLedger) {
    const auto bytes = bytes_of(10'000);
    ASSERT_TRUE(write_verified_object(cache(), hash_of(bytes), bytes).ok());
    // Half of the least figure is the ledger's capacity.
    const auto ledger_of = [](std::uint64_t memory) {
        return std::make_unique<world::LoadingLedger>(
            [memory]() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{memory, memory, memory}; });
    };
    std::atomic<bool> cancelled{false};
    auto small = ledger_of(2 * (10'000 + 8192) - 2);
    EXPECT_FALSE(read_cached_object(root(), hash_of(bytes), bytes.size(), cancelled, *small).has_value());
    auto enough = ledger_of(2 * (10'000 + 8192));
    auto hit = read_cached_object(root(), hash_of(bytes), bytes.size(), cancelled, *enough);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(enough->state().reserved, 10'000u + 8192);
    hit.reset();
    EXPECT_EQ(enough->state().reserved, 0u);
}

TEST_F(CacheStore, ExactFitAndOneUnitTooMany) {
    volume_->free_bytes = 100 * kUnit;
    const auto fits = bytes_of(50 * kUnit);
    ObjectCache c = cache();
    ASSERT_TRUE(write_verified_object(c, hash_of(fits), fits).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 50 * kUnit}));

    TempFolder other_folder;
    ObjectCache fresh(other_folder.path(), testing::fake_services(volume_, clock_));
    const auto too_big = bytes_of(50 * kUnit + 1);
    auto r = write_verified_object(fresh, hash_of(too_big), too_big);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), kCacheStorageBusy);
    EXPECT_EQ(r.error().kind(), core::ErrorKind::WouldBlock);
    EXPECT_FALSE(fresh.accounting().has_value());
    EXPECT_TRUE(std::filesystem::is_empty(other_folder.path()));
}

TEST_F(CacheStore, RewritingChargesOnlyTheDifference) {
    ObjectCache c = cache();
    const auto bytes = bytes_of(3 * kUnit);
    ASSERT_TRUE(write_verified_object(c, hash_of(bytes), bytes).ok());
    ASSERT_TRUE(write_verified_object(c, hash_of(bytes), bytes).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 3 * kUnit}));

    // Beside another entry the rewrite still takes off what it replaces.
    place(std::string(64, 'e'), 2 * kUnit, 10s);
    ObjectCache scanned = cache();
    ASSERT_TRUE(write_verified_object(scanned, hash_of(bytes), bytes).ok());
    EXPECT_EQ(scanned.accounting(), (CacheAccounting{kUnit, 5 * kUnit}));
    ASSERT_TRUE(write_verified_object(scanned, hash_of(bytes), bytes).ok());
    EXPECT_EQ(scanned.accounting(), (CacheAccounting{kUnit, 5 * kUnit}));
}

// The object must fit the free space, an equal size included: a damaged
// copy of 3 units under its name leaves the cache's share room for 2 units,
// and 2 units are free.
TEST_F(CacheStore, AnObjectAsLargeAsTheFreeSpaceFits) {
    const auto bytes = bytes_of(2 * kUnit);
    place(object_file_name(hash_of(bytes)), 3 * kUnit, 10s);
    volume_->free_bytes = 2 * kUnit;
    ObjectCache c = cache();
    ASSERT_TRUE(write_verified_object(c, hash_of(bytes), bytes).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 2 * kUnit}));
    auto hit = read(hash_of(bytes), bytes.size());
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit->bytes, bytes);
}

// Eviction stops as soon as enough is freed: of three entries of one age
// class, one unit is needed and one entry goes.
TEST_F(CacheStore, EvictionStopsOnceEnoughIsFreed) {
    for (char c : {'1', '2', '3'}) place(std::string(64, c), kUnit, 100s);
    // U = 3 units of a 6-unit volume: a 1-unit write makes P = 4, L = 3.
    volume_->capacity = 6 * kUnit;
    ObjectCache c = cache();
    const auto bytes = bytes_of(kUnit);
    ASSERT_TRUE(write_verified_object(c, hash_of(bytes), bytes).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 3 * kUnit}));
    int left = 0;
    for (char k : {'1', '2', '3'}) left += std::filesystem::exists(root() / std::string(64, k)) ? 1 : 0;
    EXPECT_EQ(left, 2);
}

// A stale total that says the write does not fit is checked by a scan; when
// the scan shows it fits, nothing is deleted.
TEST_F(CacheStore, AStaleTotalIsRescannedBeforeAnythingIsDeleted) {
    const auto old_a = place(std::string(64, '1'), kUnit, 100s);
    const auto old_b = place(std::string(64, '2'), kUnit, 100s);
    volume_->capacity = 10 * kUnit;
    ObjectCache c = cache();
    const auto first = bytes_of(kUnit, 1);
    ASSERT_TRUE(write_verified_object(c, hash_of(first), first).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 3 * kUnit}));
    // Deleted behind the cache's back: its total still counts them.
    std::filesystem::remove(old_a);
    std::filesystem::remove(old_b);
    // By the total P = 3 + 4 > L = (3 + 9) / 2; by the scan P = 1 + 4 = L.
    const auto second = bytes_of(4 * kUnit, 2);
    ASSERT_TRUE(write_verified_object(c, hash_of(second), second).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 5 * kUnit}));
    EXPECT_TRUE(std::filesystem::exists(root() / object_file_name(hash_of(first))));
}

TEST_F(CacheStore, FirstWriteScansLaterWritesUseTheTotal) {
    place(std::string(64, 'a'), 5000, 10s);  // 2 units, counted
    ObjectCache c = cache();
    const auto one = bytes_of(10, 1), two = bytes_of(10, 2);
    ASSERT_TRUE(write_verified_object(c, hash_of(one), one).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 3 * kUnit}));
    // A file added behind the cache's back is not seen until the next scan.
    place(std::string(64, 'b'), 10, 10s);
    ASSERT_TRUE(write_verified_object(c, hash_of(two), two).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 4 * kUnit}));
    // A change of allocation unit makes the next write scan again.
    volume_->unit = 2 * kUnit;
    const auto three = bytes_of(10, 3);
    ASSERT_TRUE(write_verified_object(c, hash_of(three), three).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{2 * kUnit, 5 * 2 * kUnit}));
}

TEST_F(CacheStore, EvictionDeletesTheOldestClassOnlyAndNeverOtherFiles) {
    const auto oldest = place(std::string(64, '1'), kUnit, 100s);  // bucket 7 (64..127 s)
    const auto middle = place(std::string(64, '2'), kUnit, 10s);   // bucket 4
    const auto young = place(std::string(64, '3'), kUnit, 1s);     // bucket 1
    // Never counted, never deleted, however old.
    const auto upper = place(std::string(64, 'A'), kUnit, 1000s);
    const auto short_name = place(std::string(63, '4'), kUnit, 1000s);
    const auto temp = place(".1-2.tmp", kUnit, 1000s);
    std::filesystem::create_directory(root() / std::string(64, '5'));
    std::filesystem::create_symlink(upper, root() / std::string(64, '6'));

    // U = 3 units. With 4 units free the write of one unit needs half a unit
    // freed: the 64-second class is deleted, nothing younger.
    volume_->free_bytes = 4 * kUnit;
    ObjectCache c = cache();
    const auto bytes = bytes_of(kUnit);
    ASSERT_TRUE(write_verified_object(c, hash_of(bytes), bytes).ok());
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 3 * kUnit}));
    EXPECT_FALSE(std::filesystem::exists(oldest));
    for (const auto& p : {middle, young, upper, short_name, temp, root() / std::string(64, '5')}) {
        EXPECT_TRUE(std::filesystem::exists(p)) << p;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(root() / std::string(64, '6')));
}

TEST_F(CacheStore, NotEnoughOldEntriesLeavesThemAndRefuses) {
    const auto a = place(std::string(64, '1'), kUnit, 100s);
    volume_->free_bytes = kUnit / 2;  // the object alone does not fit the free space
    ObjectCache c = cache();
    const auto bytes = bytes_of(2 * kUnit);
    auto r = write_verified_object(c, hash_of(bytes), bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), kCacheStorageBusy);
    EXPECT_TRUE(std::filesystem::exists(a));  // the threshold failed before any deletion
}

TEST_F(CacheStore, FutureEntriesGoOnlyAtThresholdZero) {
    const auto future = place(std::string(64, '7'), kUnit, -50s);
    const auto old = place(std::string(64, '8'), kUnit, 3s);
    // U = 2 units; 2 of 4 units free; a 2-unit write needs P - L = 4 - 2 = 2
    // units, which takes both classes: threshold 0.
    volume_->capacity = 4 * kUnit;
    ObjectCache c = cache();
    const auto bytes = bytes_of(2 * kUnit);
    ASSERT_TRUE(write_verified_object(c, hash_of(bytes), bytes).ok());
    EXPECT_FALSE(std::filesystem::exists(future));
    EXPECT_FALSE(std::filesystem::exists(old));
}

TEST_F(CacheStore, ScanCountsEntriesAndLeavesTheWrittenObjectOutOfTheBuckets) {
    place(std::string(64, '1'), 1000, 1s);   // bucket 1
    place(std::string(64, '2'), 5000, 3s);   // bucket 2, two units
    place(std::string(64, '3'), 0, 100s);    // the object being written
    place(std::string(64, 'F'), 1000, 1s);   // uppercase: not an entry
    place(".7-0.tmp", 1000, 1s);
    auto usage = scan_cache_dir(root(), std::string(64, '3'), kUnit, clock_.now_wall());
    ASSERT_TRUE(usage.ok());
    EXPECT_EQ(usage->used, 4 * kUnit);
    EXPECT_EQ(usage->age_buckets[1], kUnit);
    EXPECT_EQ(usage->age_buckets[2], 2 * kUnit);
    EXPECT_EQ(usage->age_buckets[7], 0u);
    EXPECT_FALSE(scan_cache_dir(folder_.path() / "absent", "", kUnit, clock_.now_wall()).ok());
}

TEST_F(CacheStore, ZeroAllocationUnitIsRefused) {
    volume_->unit = 0;
    const auto bytes = bytes_of(10);
    auto r = write_verified_object(cache(), hash_of(bytes), bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), kInvalidFilesystemHeadroom);
}


// The id of a process that has ended.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A pipe under an object's name is charged its own size and replaced by the
// object, as any other file there would be.
TEST_F(CacheStore, APipeUnderAnObjectsNameIsReplaced) {
    const auto bytes = bytes_of(3 * kUnit);
    const auto hash = hash_of(bytes);
    std::filesystem::create_directories(root());
    const auto path = root() / object_file_name(hash);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    volume_->free_bytes = 100 * kUnit;
    ObjectCache c = cache();
    const auto written = write_verified_object(c, hash, bytes);
    ASSERT_TRUE(written.ok()) << written.error().text();
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, 3 * kUnit}));
    const auto back = read(hash, bytes.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back->bytes, bytes);
}

// Temporary files a write left when its process ended are removed by a
// later write's folder scan once they are over a day old; a running
// writer's, a young one and anything not named or made as a write makes it
// are left.
TEST_F(CacheStore, AbandonedTemporaryFilesGoInALaterScan) {
    const std::string ended = std::to_string(ended_process());
    const std::string running = std::to_string(::getpid());
    struct Case {
        std::string name;
        std::chrono::seconds age;
        bool folder;
        bool removed;
    };
    const Case cases[] = {
        {"." + ended + "-0.tmp", 2 * 86400s, false, true},
        {"." + ended + "-1.tmp", 86400s + 1s, false, true},
        {"." + ended + "-2.tmp", 86400s, false, false},   // exactly a day
        {"." + ended + "-3.tmp", 3600s, false, false},
        {"." + running + "-999999.tmp", 2 * 86400s, false, false},
        {"." + ended + "-x.tmp", 2 * 86400s, false, false},
        {"." + ended + ".tmp", 2 * 86400s, false, false},
        {"." + ended + "-4.tmp", 2 * 86400s, true, false},
    };
    std::filesystem::create_directories(root());
    for (const auto& c : cases) {
        if (c.folder) {
            std::filesystem::create_directory(root() / c.name);
            testing::set_last_write(root() / c.name, clock_.now_wall() - c.age);
        } else {
            place(c.name, 10 * kUnit, c.age);
        }
    }
    volume_->free_bytes = 100 * kUnit;
    ObjectCache c = cache();
    const auto bytes = bytes_of(kUnit);
    ASSERT_TRUE(write_verified_object(c, hash_of(bytes), bytes).ok());
    for (const auto& k : cases) EXPECT_EQ(std::filesystem::exists(root() / k.name), !k.removed) << k.name;
    // Temporary files are never counted.
    EXPECT_EQ(c.accounting(), (CacheAccounting{kUnit, kUnit}));
}

// A placement that fails after the temporary file is written (a folder
// holds the object's name, so the move fails) leaves no temporary file and
// nothing counted.
TEST_F(CacheStore, AFailedPlacementLeavesNoTemporaryFile) {
    const auto bytes = bytes_of(2 * kUnit);
    const auto hash = hash_of(bytes);
    std::filesystem::create_directories(root() / object_file_name(hash));
    volume_->free_bytes = 100 * kUnit;
    ObjectCache c = cache();
    const auto written = write_verified_object(c, hash, bytes);
    ASSERT_FALSE(written.ok());
    // The system's own error, as the move reported it.
    EXPECT_EQ(written.error().message(), os::errno_text(EISDIR)) << written.error().text();
    for (const auto& e : std::filesystem::directory_iterator(root())) {
        EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
    EXPECT_FALSE(c.accounting().has_value());
    EXPECT_EQ(scan_cache_dir(root(), "", kUnit, clock_.now_wall())->used, 0u);
}
}  // namespace
}  // namespace tovek::assets
