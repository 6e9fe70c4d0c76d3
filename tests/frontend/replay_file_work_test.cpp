// Replay files read and saved through the worker threads, decoded and
// encoded in budgeted steps, with every admitted byte given back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/replay_file_work.hpp"
#include "net/replay_support.hpp"

namespace tovek::frontend::replay_file_work_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::test::Bytes;
using Kind = ReplayWorkEvent::Kind;

// Each test gets its own directory, ledger, sample recording and encoded image. Tests compare the
// ledger's reserved bytes with `baseline_`, so a job that ends without giving its memory back
// shows up as a higher figure.
class ReplayWork : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running side by side out of each other's
        // files. The `remove_all` below clears what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("tovek-replay-work-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "replays");
        recording_ = net::test::sample_session().build(*ledger_);
        image_ = net::test::write_whole(recording_, *ledger_);
        // Read after the recording and image are built, so that what they still hold counts as the
        // starting point.
        baseline_ = ledger_->state().reserved;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Steps with `budget` until an event other than Nothing, for at most 10 s.
    ReplayWorkEvent until_event(ReplayFileWork& work, Duration budget = 1ms) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            ReplayWorkEvent e = work.step(budget);
            if (e.kind != Kind::Nothing) return e;
            std::this_thread::sleep_for(200us);
        }
        // `ADD_FAILURE` marks the test failed without ending it, and unlike the `ASSERT_` macros
        // it may be used in a function that returns a value. The caller then goes on with a
        // default event.
        ADD_FAILURE() << "no event";
        return {};
    }
    fs::path put(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir_ / name;
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is handed out.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    // Declared before `recording_`, so it is destroyed after the recording that was built on it.
    std::unique_ptr<world::LoadingLedger> ledger_ = net::test::fixed_ledger();
    fs::path dir_;
    net::SharedRecording recording_;
    Bytes image_;
    std::uint64_t baseline_ = 0;  // what the test's own recording holds
};

TEST_F(ReplayWork, SaveThenOpenARealRecording) {
    ReplayFileWork work(*ledger_);
    const fs::path path = dir_ / "replays" / "match.treplay";
    // The 5 is the caller's capture number; it comes back in the event's `capture`, checked below.
    work.begin_save(5, path.string(), net::prepare_replay_write(recording_, *ledger_).value());
    EXPECT_EQ(work.status_text(), "Preparing replay… 0%");
    const ReplayWorkEvent saved = until_event(work, 100us);
    ASSERT_EQ(saved.kind, Kind::Saved) << saved.text;
    EXPECT_EQ(saved.capture, 5u);
    EXPECT_EQ(work.status_text(), std::nullopt);
    EXPECT_EQ(ledger_->state().reserved, baseline_);

    work.open_file(path);
    EXPECT_EQ(work.status_text(), "Reading replay…");
    ReplayWorkEvent loaded = until_event(work, 100us);
    ASSERT_EQ(loaded.kind, Kind::Loaded) << loaded.text;
    // The file holds the recording: written again it gives the same bytes.
    EXPECT_EQ(net::test::write_whole(loaded.recording, *ledger_), image_);
    // The event itself shares ownership of the recording. It must let go first, or the loaded
    // recording would still count above the baseline.
    loaded.recording.reset();
    EXPECT_EQ(ledger_->state().reserved, baseline_);
}

TEST_F(ReplayWork, ZeroBudgetOnlyCollectsResults) {
    ReplayFileWork work(*ledger_);
    work.open_file(put("m.TREPLAY", image_));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Steps without budget still pick up the worker's finished read, which moves the status from
    // reading to opening. The next step shows that decoding stays at 0% without budget.
    while (work.status_text() == "Reading replay…" && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(work.step(0ns).kind, Kind::Nothing);
        std::this_thread::sleep_for(200us);
    }
    EXPECT_EQ(work.status_text(), "Opening replay… 0%");
    EXPECT_EQ(work.step(0ns).kind, Kind::Nothing);
    EXPECT_EQ(work.status_text(), "Opening replay… 0%");
    // Cancelled while decoding is pending: the reserved bytes must return although `work` is still
    // alive.
    work.cancel();
    EXPECT_EQ(work.status_text(), std::nullopt);
    EXPECT_EQ(ledger_->state().reserved, baseline_);
}

TEST_F(ReplayWork, RefusedFiles) {
    // A blocking open of a FIFO for reading waits for a writer, and none ever comes here. A read
    // that began that way would give no event until `until_event` gave up.
    const fs::path fifo = dir_ / "pipe.treplay";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder.treplay");
    struct Case {
        fs::path path;
        const char* status;  // after open_file, when nothing starts
        const char* failure;  // the event, when reading starts
    };
    // The first two hold a valid image, so only their names can be the reason for refusal;
    // `.treplay` has no name before the extension. The 40-byte file has neither text set, so just
    // the kind of its event is checked.
    const Case cases[] = {
        {put("a.treplay.bak", image_), "Drop a .treplay file.", nullptr},
        {put("notes.txt", image_), "Drop a .treplay file.", nullptr},
        {dir_ / ".treplay", "Drop a .treplay file.", nullptr},
        {dir_ / "folder.treplay", nullptr, "Choose a regular replay file."},
        {fifo, nullptr, "Choose a regular replay file."},
        {put("short.treplay", Bytes(image_.begin(), image_.begin() + 40)), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ReplayFileWork work(*ledger_);
        work.open_file(c.path);
        if (c.status) {
            EXPECT_EQ(work.status_text(), c.status) << c.path;
            // Nothing was started, so waiting for an event would only run into the 10 s limit.
            continue;
        }
        const ReplayWorkEvent e = until_event(work);
        EXPECT_EQ(e.kind, Kind::Failed) << c.path;
        if (c.failure) { EXPECT_EQ(e.text, c.failure) << c.path; }
        EXPECT_EQ(ledger_->state().reserved, baseline_) << c.path;
    }
}

// The file changes after its size was taken: the ledger is asked for memory
// between the size query and the reading, so its memory source changes the
// file at exactly that moment.
TEST_F(ReplayWork, AFileThatChangesWhileItIsReadIsRefused) {
    struct Case {
        const char* name;
        std::uint64_t new_size;  // the file's size once the size was taken
        const char* failure;     // the whole text, or its start
    };
    const Case cases[] = {
        {"grown.treplay", image_.size() + 1, "Replay file changed while reading."},
        {"shrunk.treplay", image_.size() - 1, "Could not read complete replay: "},
    };
    for (const Case& c : cases) {
        const fs::path path = put(c.name, image_);
        // Set once the resize has worked, for the shrinking case too. Left at 0, it shows that the
        // file was never changed and the case proves nothing.
        std::uint64_t grown_bytes = 0;
        world::LoadingLedger changing([&]() -> core::Result<os::MemoryStatus> {
            std::error_code ec;
            fs::resize_file(path, c.new_size, ec);
            if (!ec) grown_bytes = c.new_size;
            // 2^34 bytes is 16 GiB, far more than the image needs, so a refusal can't come from
            // lack of memory.
            const std::uint64_t plenty = std::uint64_t{1} << 34;
            return os::MemoryStatus{plenty, plenty, plenty};
        });
        ReplayFileWork work(changing);
        work.open_file(path);
        const ReplayWorkEvent e = until_event(work);
        ASSERT_EQ(grown_bytes, c.new_size) << c.name << ": the ledger was never asked";
        EXPECT_EQ(e.kind, Kind::Failed) << c.name;
        EXPECT_TRUE(e.text.starts_with(c.failure)) << c.name << ": " << e.text;
        // This ledger never held the fixture's recording, so it must return to zero, not to
        // `baseline_`.
        EXPECT_EQ(changing.state().reserved, 0u) << c.name;
    }
}

TEST_F(ReplayWork, SavingNeverReplacesAFileAndSurvivesCancel) {
    const fs::path taken = put("taken.treplay", Bytes(3, 9));
    ReplayFileWork work(*ledger_);
    work.begin_save(1, taken.string(), net::prepare_replay_write(recording_, *ledger_).value());
    // Called before any step, with the save still pending; the event below shows that the save ran
    // on.
    work.cancel();  // only reading is cancelled
    const ReplayWorkEvent e = until_event(work, 100us);
    ASSERT_EQ(e.kind, Kind::Failed);
    EXPECT_EQ(e.text, "Replay file already exists. Choose another filename.");
    // The refusal alone isn't enough: the old content must also be intact, neither truncated nor
    // partly overwritten.
    std::ifstream in(taken, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), Bytes(3, 9));
    EXPECT_EQ(ledger_->state().reserved, baseline_);
}

TEST_F(ReplayWork, DiagnosticsLines) {
    std::vector<std::string> lines;
    // `lines` is declared before `work`, so it outlives the callback that refers to it.
    ReplayFileWork work(*ledger_, os::system_clock(), [&](std::string_view l) { lines.emplace_back(l); });
    work.begin_save(2, (dir_ / "d.treplay").string(), net::prepare_replay_write(recording_, *ledger_).value());
    // Stops once encoding is over, so the last line collected is the one that reports its end. The
    // status is read only after `Nothing`, because it can be empty once an event has been
    // delivered.
    while (work.pump(100us, true).kind == Kind::Nothing && work.status_text()->starts_with("Preparing")) {
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("replay_work phase=encoding calls=")) << lines.back();
    EXPECT_NE(lines.back().find(" finished=true failed=false\n"), std::string::npos) << lines.back();
    EXPECT_EQ(until_event(work).kind, Kind::Saved);
}

}  // namespace
}  // namespace tovek::frontend::replay_file_work_test
