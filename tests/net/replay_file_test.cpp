#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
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
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovek-replay-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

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
    ASSERT_TRUE(save_replay_file(path, image).ok());
    auto loaded = load_replay_file(path, image.size());
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    EXPECT_EQ(*loaded, image);
    auto back = read_whole(std::move(loaded).value(), *ledger);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE((*back)->complete);

    auto capped = load_replay_file(path, image.size() - 1);
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error().kind(), core::ErrorKind::InvalidData);
}

TEST_F(ReplayFile, FailedSaveLeavesNoPartialFile) {
    auto ledger = fixed_ledger();
    const Bytes image = write_whole(sample_session().build(*ledger), *ledger);
    const fs::path path = dir_ / "match.treplay";
    ASSERT_TRUE(save_replay_file(path, Bytes(10, 1)).ok());
    // A folder where the file should go: the rename fails after the bytes
    // were written to the temporary file.
    const fs::path blocked = dir_ / "blocked.treplay";
    fs::create_directory(blocked);
    fs::create_directory(blocked / "inside");
    EXPECT_FALSE(save_replay_file(blocked, image).ok());
    // A missing folder: nothing can be written.
    EXPECT_FALSE(save_replay_file(dir_ / "missing" / "x.treplay", image).ok());

    auto names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<fs::path>{"blocked.treplay", "match.treplay"}));
    auto kept = load_replay_file(path, 100);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(*kept, Bytes(10, 1));
}

ReplayFileTask::Outcome wait_for(ReplayFileTask& task) {
    for (;;) {
        if (auto outcome = task.poll()) return std::move(*outcome);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(ReplayFile, ThreadsSaveAndLoadPolledWithoutBlocking) {
    auto ledger = fixed_ledger();
    const Bytes image = write_whole(sample_session().build(*ledger), *ledger);
    const fs::path path = dir_ / "threaded.treplay";
    auto save = ReplayFileTask::save(path, image);
    auto saved = wait_for(save);
    ASSERT_TRUE(saved.ok()) << saved.error().text();
    EXPECT_FALSE(save.poll().has_value());  // taken once

    auto load = ReplayFileTask::load(path, image.size());
    auto loaded = wait_for(load);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    EXPECT_EQ(*loaded, image);

    auto missing = ReplayFileTask::load(dir_ / "none.treplay", 1000);
    auto refused = wait_for(missing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::NotFound);

    auto failing = ReplayFileTask::save(dir_ / "missing" / "x.treplay", image);
    EXPECT_FALSE(wait_for(failing).ok());
    EXPECT_EQ(entries(), (std::vector<fs::path>{"threaded.treplay"}));
}

}  // namespace
}  // namespace tovek::net::test
