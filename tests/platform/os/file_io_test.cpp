/*
 * Runs whole-file atomic writes and size-capped reads against real files in a temporary folder.
 * The write tests check the content, the permission bits and the number of folder entries, since a
 * stray temporary file would show up as an extra entry. Failures are provoked through the
 * operating system: a file-size limit, a folder in the target's place and a missing parent. The
 * read tests probe the cap from both sides, on ordinary files and on a kernel file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include "platform/os/file_io.hpp"
#include "temp_folder.hpp"

namespace tovek::os {
namespace {

using testing::entry_count;
using testing::put;
using testing::slurp;
using testing::TempFolder;

// Masks off the file type, leaving the nine permission bits to compare with values such as 0600.
// The zeroed struct makes a failed stat read as mode 0, which matches none of the modes expected
// here.
unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(AtomicWrite, CreatesAndReplacesWhole) {
    TempFolder dir;
    const auto target = dir / "settings.json";
    ASSERT_TRUE(write_file_atomic(target, std::string(10000, 'a')).ok());
    EXPECT_EQ(slurp(target), std::string(10000, 'a'));
    // Going from 10000 bytes to 5 would expose a tail of old content if the file were overwritten
    // in place without truncation.
    ASSERT_TRUE(write_file_atomic(target, "short").ok());
    EXPECT_EQ(slurp(target), "short");
    ASSERT_TRUE(write_file_atomic(target, "").ok());
    EXPECT_EQ(slurp(target), "");
    EXPECT_EQ(entry_count(dir.path()), 1u);  // no temporary file left behind
}

TEST(AtomicWrite, Permissions) {
    TempFolder dir;
    // The umask belongs to the whole process and shapes new files: 0666 with 022 cleared gives the
    // 0644 expected below, whatever umask the test was started with.
    const mode_t old_umask = ::umask(022);
    const auto secret = dir / "player-identity.key";
    ASSERT_TRUE(write_file_atomic(secret, "seed", {.owner_only = true}).ok());
    EXPECT_EQ(mode_of(secret), 0600u);

    const auto plain = dir / "servers.json";
    ASSERT_TRUE(write_file_atomic(plain, "{}").ok());
    EXPECT_EQ(mode_of(plain), 0644u);
    // A replaced file keeps its permission bits; owner-only narrows them.
    ::chmod(plain.c_str(), 0640);
    ASSERT_TRUE(write_file_atomic(plain, "{1}").ok());
    EXPECT_EQ(mode_of(plain), 0640u);
    // The file is 0640 at this point, so this shows that owner_only overrides the bits a plain
    // replacement would have kept.
    ASSERT_TRUE(write_file_atomic(plain, "{2}", {.owner_only = true}).ok());
    EXPECT_EQ(mode_of(plain), 0600u);
    ::umask(old_umask);
}

TEST(AtomicWrite, FailedWriteLeavesOldFile) {
    TempFolder dir;
    const auto target = dir / "servers.json";
    put(target, "old content");

    // A file-size limit makes the write itself fail part way.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. With it ignored, a write past the limit returns an
    // error that the code under test can report.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit alone lets the process raise it again afterwards without privileges.
    // Of the 100 bytes written below, at most 4 fit.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and examined after the limit and handler are restored, because both
    // affect every file write in this process.
    const auto result = write_file_atomic(target, std::string(100, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message().find("cannot write"), std::string::npos) << result.error().message();
    EXPECT_EQ(slurp(target), "old content");
    EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(AtomicWrite, FailedRenameAndMissingFolder) {
    TempFolder dir;
    const auto folder_target = dir / "taken";
    std::filesystem::create_directory(folder_target);
    put(folder_target / "keep", "x");
    // A rename cannot put a regular file over a folder, so this fails late, after the new content
    // was prepared. The count below covers the top level, where "taken" must be the sole entry.
    const auto over_folder = write_file_atomic(folder_target, "data");
    ASSERT_FALSE(over_folder.ok());
    EXPECT_EQ(slurp(folder_target / "keep"), "x");
    EXPECT_EQ(entry_count(dir.path()), 1u);

    const auto missing = write_file_atomic(dir / "no/such/file", "data");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::NotFound);
}

TEST(AtomicWrite, CreateOnlyNeverReplaces) {
    TempFolder dir;
    const auto target = dir / "player-identity.key";
    const WriteOptions create_new{.owner_only = true, .replace_existing = false};
    ASSERT_TRUE(write_file_atomic(target, "first", create_new).ok());
    const auto second = write_file_atomic(target, "second", create_new);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind(), core::ErrorKind::AlreadyExists);
    EXPECT_EQ(slurp(target), "first");
    EXPECT_EQ(entry_count(dir.path()), 1u);

    // Racing creators: exactly one wins and the file is the winner's whole.
    const auto raced = dir / "raced";
    // Eight threads share these, so they are atomic; they are read after all joins. The winner's
    // index picks the expected letter: if thread 2 wins, the file must hold 4096 times 'c'.
    std::atomic<int> wins{0};
    std::atomic<int> winner{-1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            if (write_file_atomic(raced, std::string(4096, char('a' + i)), create_new).ok()) {
                ++wins;
                winner = i;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins.load(), 1);
    EXPECT_EQ(slurp(raced), std::string(4096, char('a' + winner.load())));
    // The two entries are the key file and the raced file, so the seven losers must have removed
    // whatever they had prepared.
    EXPECT_EQ(entry_count(dir.path()), 2u);
}

TEST(CappedRead, AtAndAboveCap) {
    TempFolder dir;
    const auto file = dir / "f";
    put(file, std::string(100, 'z'));
    // The cap is inclusive: 100 bytes pass a cap of 100 and fail one of 99.
    EXPECT_EQ(*read_file_capped(file, 100), std::string(100, 'z'));
    EXPECT_EQ(*read_file_capped(file, 1000), std::string(100, 'z'));

    // A message given by the caller replaces the default text entirely; the default, checked below
    // with cap 0, names the path and the cap.
    const auto over = read_file_capped(file, 99, "settings exceed 128 KiB");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind(), core::ErrorKind::InvalidData);
    EXPECT_EQ(over.error().message(), "settings exceed 128 KiB");
    EXPECT_EQ(read_file_capped(file, 0).error().message(), file.string() + " exceeds 0 bytes");

    put(file, "");
    EXPECT_EQ(*read_file_capped(file, 0), "");
}

TEST(CappedRead, FilesWithoutSizeAndErrors) {
    // Kernel files report no size; the cap still holds.
    EXPECT_TRUE(read_file_capped("/proc/self/status", 1 << 20).ok());
    // A check of the reported size alone would let this through, so the cap has to be applied to
    // the bytes actually read.
    EXPECT_FALSE(read_file_capped("/proc/self/status", 8).ok());

    TempFolder dir;
    const auto missing = read_file_capped(dir / "none", 10);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::NotFound);
    EXPECT_NE(missing.error().message().find("none"), std::string::npos);
    EXPECT_FALSE(read_file_capped(dir.path(), 10).ok());
}

}  // namespace
}  // namespace tovek::os
