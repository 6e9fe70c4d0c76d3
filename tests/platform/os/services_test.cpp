/*
 * Tests the small system services: disk space, file locks, clocks, thread CPU time, web links and
 * errno translation. Pure calculations are checked with fixed inputs, and the parts that need the
 * system run against a temporary folder or live clocks. Bounds on live values are kept loose,
 * because exact figures vary between machines.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/os/clock.hpp"
#include "platform/os/disk.hpp"
#include "platform/os/file_lock.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/thread_time.hpp"
#include "platform/os/web_link.hpp"
#include "temp_folder.hpp"

namespace tovek::os {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

TEST(DiskSpace, FromBlocks) {
    EXPECT_EQ(*disk_space_from_blocks(10, 4096), (DiskSpace{40960, 4096}));
    EXPECT_EQ(*disk_space_from_blocks(0, 512), (DiskSpace{0, 512}));
    // A zero unit is refused, and so is 2^52 blocks of 4096 bytes, whose product is 2^64 and no
    // longer fits. Zero blocks, above, is a valid full disk.
    for (auto [blocks, unit] : {std::pair<std::uint64_t, std::uint64_t>{10, 0}, {std::uint64_t(1) << 52, 4096}}) {
        const auto refused = disk_space_from_blocks(blocks, unit);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), core::invalid_data("invalid filesystem headroom"));
    }
}

TEST(DiskSpace, RealVolume) {
    TempFolder dir;
    const auto space = disk_space(dir.path());
    ASSERT_TRUE(space.ok()) << space.error().text();
    EXPECT_GT(space->allocation_unit, 0u);
    const auto missing = disk_space(dir / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::NotFound);
    EXPECT_EQ(missing.error().text(), "No such file or directory");
}

TEST(FileLock, ExclusiveUntilReleased) {
    TempFolder dir;
    const auto lock_path = dir / "servers.lock";
    {
        // The lock lasts as long as this object, so it has to stay alive while the second attempt
        // runs; the closing brace releases it.
        auto first = FileLock::try_acquire(lock_path);
        ASSERT_TRUE(first.ok()) << first.error().text();
        // flock locks belong to the open file, so a second open is refused
        // as another process would be.
        const auto second = FileLock::try_acquire(lock_path);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().kind(), core::ErrorKind::WouldBlock);
    }
    EXPECT_TRUE(FileLock::try_acquire(lock_path).ok());
    // The lock file stays on disk after release, and locking writes nothing into it.
    EXPECT_EQ(std::filesystem::file_size(lock_path), 0u);
}

TEST(ManualClock, MovesOnlyWhenTold) {
    ManualClock clock(MonotonicTime(5s), WallTime(1000s));
    EXPECT_EQ(clock.now_monotonic(), MonotonicTime(5s));
    EXPECT_EQ(clock.now_wall(), WallTime(1000s));
    // Advancing moves both clocks by the same amount, 5 s to 5250 ms and 1000 s to 1000250 ms.
    // Setting the wall clock, even backwards, leaves the monotonic one alone.
    clock.advance(250ms);
    EXPECT_EQ(clock.now_monotonic(), MonotonicTime(5250ms));
    EXPECT_EQ(clock.now_wall(), WallTime(1000250ms));
    clock.set_wall(WallTime(10s));
    EXPECT_EQ(clock.now_wall(), WallTime(10s));
    EXPECT_EQ(clock.now_monotonic(), MonotonicTime(5250ms));

    const Clock& real = system_clock();
    const auto a = real.now_monotonic();
    // Two quick readings may be equal, so the test asks for no decrease rather than for progress.
    EXPECT_LE(a, real.now_monotonic());
    EXPECT_GT(real.now_wall().time_since_epoch(), 0ns);
}

TEST(ThreadTime, CountsOwnWorkOnly) {
    const auto before = current_thread_cpu_time();
    ASSERT_TRUE(before.ok());
    // Volatile keeps the compiler from removing the loop, whose work is what the CPU time must
    // show.
    volatile std::uint64_t sink = 0;
    for (std::uint64_t i = 0; i < 20'000'000; ++i) sink = sink + i;
    const auto after = current_thread_cpu_time();
    ASSERT_TRUE(after.ok());
    EXPECT_GT(*after, *before);

    // A thread that only sleeps uses next to no CPU.
    std::chrono::nanoseconds sleeper_time{};
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        // The reading must be taken inside the thread whose time it measures. A failed reading
        // becomes the maximum duration, so it fails the comparison below instead of passing as
        // zero.
        sleeper_time = current_thread_cpu_time().value_or(std::chrono::nanoseconds::max());
    });
    t.join();
    // The bound is half the sleep, so a function that measured elapsed time would report at least
    // 20 ms and fail.
    EXPECT_LT(sleeper_time, 10ms);
}

TEST(WebLink, OneArgumentNoShell) {
    // Spaces, quotes and shell substitutions must arrive unchanged as a single argument, with no
    // quoting added.
    const std::string link = "https://example.org/a?b=1&c=$(rm -rf ~);x `y` 'z'";
    EXPECT_EQ(*web_link_command(link), (std::vector<std::string>{"xdg-open", link}));
    // A leading dash could be taken as an option by the launched program. The explicit length 3
    // keeps the zero byte inside the view, where a plain literal would stop at "a".
    for (std::string_view bad : {std::string_view(""), std::string_view("--help"), std::string_view("a\0b", 3)})
        EXPECT_EQ(web_link_command(bad).error().kind(), core::ErrorKind::InvalidInput);
}

TEST(OsError, KindsAndMessages) {
    EXPECT_EQ(error_kind_from_errno(ENOENT), core::ErrorKind::NotFound);
    EXPECT_EQ(error_kind_from_errno(EACCES), core::ErrorKind::PermissionDenied);
    EXPECT_EQ(error_kind_from_errno(EEXIST), core::ErrorKind::AlreadyExists);
    EXPECT_EQ(error_kind_from_errno(EWOULDBLOCK), core::ErrorKind::WouldBlock);
    EXPECT_EQ(error_kind_from_errno(ENOMEM), core::ErrorKind::OutOfMemory);
    // EIO has no kind of its own here and falls into Other.
    EXPECT_EQ(error_kind_from_errno(EIO), core::ErrorKind::Other);
    EXPECT_EQ(error_kind_from_errno(EHOSTUNREACH), core::ErrorKind::HostUnreachable);
    EXPECT_EQ(error_kind_from_errno(ENETUNREACH), core::ErrorKind::NetworkUnreachable);
    EXPECT_EQ(error_kind_from_errno(EPIPE), core::ErrorKind::BrokenPipe);
    // The message joins action, path and system text: "cannot open", a space, the path, a colon,
    // then the description of the errno value.
    const core::Error e = os_error(ENOENT, "cannot open", "/x/settings.json");
    EXPECT_EQ(e.message(), "cannot open /x/settings.json: No such file or directory");
}

}  // namespace
}  // namespace tovek::os
