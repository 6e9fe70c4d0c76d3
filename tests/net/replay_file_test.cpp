/*
 * Saves replay images to disk and reads them back, first through blocking calls and then through a
 * threaded task that is polled for its outcome. The fixture gives each test an empty temporary
 * folder, so listing that folder reveals any leftover temporary file. Reads take a memory ledger
 * and hold an admission for the file's size while the result lives, which is why some of them sit
 * in an inner scope. Refusals are checked by their message text.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/replay_file.hpp"
#include "net/replay_file_task.hpp"
#include "net/replay_reader.hpp"
#include "replay_support.hpp"

namespace tovek::net::test {
namespace {

namespace fs = std::filesystem;

class ReplayFile : public ::testing::Test {
protected:
    // The process id and test name keep test processes running at the same time out of each
    // other's folder. The folder is removed first because an earlier run that was cut short may
    // have left one under the same name, and a save refuses to replace a file.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovek-replay-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // GoogleTest runs this even when an ASSERT ends the test body early, so failed tests clean up
    // too.
    void TearDown() override { fs::remove_all(dir_); }

    // Bare filenames in whatever order the directory yields them. Sort before comparing when more
    // than one entry is expected.
    std::vector<fs::path> entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
        return out;
    }

    fs::path dir_;
};

TEST_F(ReplayFile, SavedFileReadsBack) {
    auto ledger = fixed_ledger();
    const Bytes image = write_whole(sample_session().build(*ledger), *ledger);
    const fs::path path = dir_ / "match.treplay";
    ASSERT_TRUE(run_replay_save(path, image).ok());
    auto loaded = run_replay_read(path, *ledger);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    // Compare before the next step, which moves the bytes out of the loaded result.
    EXPECT_EQ(loaded->bytes, image);
    auto back = read_whole(std::move(loaded->bytes), *ledger);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE((*back)->complete);
}

TEST_F(ReplayFile, FailedSaveLeavesNoPartialFile) {
    auto ledger = fixed_ledger();
    const Bytes image = write_whole(sample_session().build(*ledger), *ledger);
    const fs::path path = dir_ / "match.treplay";
    // Ten bytes of value 1, not a valid replay: saving does not look at the content. They differ
    // from the image, so the read at the end can tell which save the file came from.
    ASSERT_TRUE(run_replay_save(path, Bytes(10, 1)).ok());
    // A file already there is never replaced.
    auto again = run_replay_save(path, image);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), "Replay file already exists. Choose another filename.");
    // A folder where the file should go: the bytes were written to the
    // temporary file, which is removed again.
    const fs::path blocked = dir_ / "blocked.treplay";
    fs::create_directory(blocked);
    // An entry inside keeps the folder non-empty, so it cannot be removed by a plain rmdir to make
    // way for the file.
    fs::create_directory(blocked / "inside");
    EXPECT_FALSE(run_replay_save(blocked, image).ok());
    // A folder that cannot be made, under a file.
    auto no_folder = run_replay_save(path / "x.treplay", image);
    ASSERT_FALSE(no_folder.ok());
    EXPECT_TRUE(no_folder.error().message().starts_with("Could not create replay folder: "));

    // The exact listing covers the three failed saves together: a temporary file left by any of
    // them would be a third name.
    auto names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<fs::path>{"blocked.treplay", "match.treplay"}));
    auto kept = run_replay_read(path, *ledger);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->bytes, Bytes(10, 1));
}

TEST_F(ReplayFile, SaveCreatesMissingFolders) {
    const fs::path path = dir_ / "a" / "b" / "x.treplay";
    ASSERT_TRUE(run_replay_save(path, Bytes(3, 7)).ok());
    auto ledger = fixed_ledger();
    auto read = run_replay_read(path, *ledger);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read->bytes, Bytes(3, 7));
    // The admission matches the file's three bytes, not a rounded or minimum amount.
    EXPECT_EQ(read->admission.reserved(), 3u);
}

// The worker reads in pieces; every size around a piece's edge, and an empty
// file, reads back byte for byte with exactly its size admitted.
TEST_F(ReplayFile, ReadGivesEveryByteForSizesAroundItsPieces) {
    auto ledger = fixed_ledger();
    // The sizes below test the edges only as long as this equals the piece size the reader uses.
    const std::size_t piece = std::size_t{64} << 10;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, piece - 1, piece, piece + 1, 3 * piece + 17}) {
        // For example, byte 0 is 0, while byte 65536 is (65536 * 131 + 261) & 0xff = 5. Without
        // the i / 251 term the pattern would repeat every 256 bytes and all full pieces would look
        // alike.
        Bytes image(size);
        // A sequence that repeats with no period dividing a piece, so a
        // dropped, doubled or misplaced piece shows.
        for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xff);
        // One name per size, since a second save to the same path would be refused.
        const fs::path path = dir_ / ("size-" + std::to_string(size) + ".treplay");
        ASSERT_TRUE(run_replay_save(path, image).ok());
        {
            auto read = run_replay_read(path, *ledger);
            ASSERT_TRUE(read.ok()) << size << ": " << read.error().text();
            EXPECT_TRUE(read->bytes == image) << size;
            EXPECT_EQ(read->admission.reserved(), size);
        }
        // The read result has gone out of scope by now and must have returned its whole admission.
        EXPECT_EQ(ledger->state().reserved, 0u) << size;
    }
}

TEST_F(ReplayFile, ReadRefusesWhatIsNotARegularFileAndGivesAdmissionsBack) {
    auto ledger = fixed_ledger();
    const fs::path fifo = dir_ / "pipe.treplay";
    // A plain blocking open of a pipe for reading waits for a writer. There is none here, so a
    // reader that opened it that way would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir_ / "folder.treplay";
    fs::create_directory(folder);
    const fs::path file = dir_ / "real.treplay";
    ASSERT_TRUE(run_replay_save(file, Bytes(1000, 1)).ok());
    const fs::path link = dir_ / "link.treplay";
    // The link leads to a file that reads well directly, so its refusal is about the link itself
    // and not its target.
    fs::create_symlink(file, link);
    struct Case {
        fs::path path;
        const char* message;
    };
    const Case cases[] = {
        {fifo, "Choose a regular replay file."},
        {folder, "Choose a regular replay file."},
        {link, "Choose a regular replay file."},
        {dir_ / "none.treplay", "Could not open replay: No such file or directory"},
    };
    for (const Case& c : cases) {
        auto r = run_replay_read(c.path, *ledger);
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error().message(), c.message) << c.path;
    }
    // A ledger with no room refuses before any buffer exists.
    auto small = fixed_ledger(1000);
    auto refused = run_replay_read(file, *small);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message().starts_with("Not enough available memory for the replay: "))
        << refused.error().message();
    // A refused admission must not leave a partial reservation behind.
    EXPECT_EQ(small->state().reserved, 0u);
    {
        // The same file loads with the roomier ledger, which shows that the refusal above came
        // from the ledger. The reservation lasts exactly as long as this scope.
        auto read = run_replay_read(file, *ledger);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(ledger->state().reserved, 1000u);
    }
    EXPECT_EQ(ledger->state().reserved, 0u);
}

// Sleeps a millisecond between polls until the outcome arrives, then moves it out. Call it once
// per task: an outcome can be taken only once, so a second call would loop forever.
ReplayFileTask::Outcome wait_for(ReplayFileTask& task) {
    for (;;) {
        if (auto outcome = task.poll()) return std::move(*outcome);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(ReplayFile, ThreadsSaveAndLoadPolledWithoutBlocking) {
    // Declared first and so destroyed last, after the loaded result that holds an admission from
    // it.
    auto ledger = fixed_ledger();
    const Bytes image = write_whole(sample_session().build(*ledger), *ledger);
    const fs::path path = dir_ / "threaded.treplay";
    auto save = ReplayFileTask::save(path, image);
    ASSERT_TRUE(save.ok());
    auto saved = wait_for(*save);
    ASSERT_TRUE(saved.ok()) << saved.error().text();
    EXPECT_FALSE(save->poll().has_value());  // taken once

    auto load = ReplayFileTask::load(path, *ledger);
    ASSERT_TRUE(load.ok());
    auto loaded = wait_for(*load);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    EXPECT_EQ(loaded->bytes, image);

    // Loading a missing file still yields a task. The error arrives through poll, with the same
    // text as the blocking read gives.
    auto missing = ReplayFileTask::load(dir_ / "none.treplay", *ledger);
    auto refused = wait_for(*missing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Could not open replay: No such file or directory");

    auto failing = ReplayFileTask::save(path, image);
    auto exists = wait_for(*failing);
    ASSERT_FALSE(exists.ok());
    EXPECT_EQ(exists.error().message(), "Replay file already exists. Choose another filename.");
    // The refused second save left no temporary file next to the first one.
    EXPECT_EQ(entries(), (std::vector<fs::path>{"threaded.treplay"}));
}

}  // namespace
}  // namespace tovek::net::test
