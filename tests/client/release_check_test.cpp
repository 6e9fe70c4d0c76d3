// The update check against a local HTTPS release server with its own test
// certificate authority (openssl and python3 make and serve them).
#include "client/shell/release_check.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// POSIX leaves this declaration to the program; it is passed on so that the Python child inherits
// the test's environment.
extern char** environ;

namespace tovek::client {
namespace {

using namespace std::chrono_literals;

const settings::ReleaseId kRunning{2026, 11, 7, 7};

// One server process and one temporary folder serve the whole suite, so the state is static. Tests
// differ only in the route they ask for and the authority file they trust.
class ReleaseServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tovek-release-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const std::string tls = std::string(TOVEK_SOURCE_DIR) + "/tests/client/tls";
        // The certificates must exist before the server starts, since it is handed the same
        // folder.
        ASSERT_EQ(std::system(("sh " + tls + "/make_certs.sh " + folder_).c_str()), 0);

        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, over which it reports its
        // port.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = tls + "/release_server.py";
        // posix_spawn does not search PATH, so the interpreter is named by its full path; the list
        // must end in a null pointer.
        const char* argv[] = {"/usr/bin/python3", script.c_str(), folder_.c_str(), nullptr};
        ASSERT_EQ(::posix_spawn(&server_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's copy of the write end is closed by now, so a server that dies before
        // printing gives end of file here instead of blocking the read for good.
        std::FILE* f = ::fdopen(out[0], "r");
        int port = 0;
        // This read also serves as the wait for start-up: it blocks until the server has printed
        // its port.
        ASSERT_EQ(std::fscanf(f, "%d", &port), 1) << "the test server did not start";
        std::fclose(f);
        base_ = "https://127.0.0.1:" + std::to_string(port);
    }
    static void TearDownTestSuite() {
        // The id stays 0 if set-up failed before the spawn, and kill with 0 would signal the
        // test's own process group.
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    static ReleaseServer server(const std::string& route, const char* ca = "ca.pem") {
        return ReleaseServer{base_ + "/" + route, std::filesystem::path(folder_) / ca};
    }

    static inline std::string folder_;
    static inline std::string base_;
    static inline pid_t server_ = 0;
};

TEST_F(ReleaseServerTest, AnswersOnlyForANewerWellFormedRelease) {
    const struct {
        const char* route;
        bool update;
    } cases[] = {
        {"newer", true},
        {"same", false},      // 2026.011.07.7 is the running release
        {"redirect", false},  // even though its target would offer one
        {"exact", true},      // 16,384 bytes are read
        {"over", false},      // 16,385 are not
        {"garbage", false},   // text after the JSON value
        {"missing", false},   // 404
    };
    for (const auto& c : cases) EXPECT_EQ(check_latest_release(server(c.route), kRunning, kPlatformKey), c.update) << c.route;
    // A newer release without an archive for this platform offers nothing.
    EXPECT_FALSE(check_latest_release(server("newer"), kRunning, "solaris-sparc"));
}

TEST_F(ReleaseServerTest, RefusesAServerItCannotTrust) {
    // The same route offers an update under ca.pem, so the refusal here comes from the authority
    // file alone.
    EXPECT_FALSE(check_latest_release(server("newer", "other.pem"), kRunning, kPlatformKey));
    // Plain http is never spoken.
    ReleaseServer plain{"http://127.0.0.1:1", std::nullopt};
    EXPECT_FALSE(check_latest_release(plain, kRunning, kPlatformKey));
}

TEST_F(ReleaseServerTest, GivesUpOnAStalledServerWithinFiveSeconds) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_latest_release(server("stall"), kRunning, kPlatformKey));
    // The extra second is slack for scheduling on top of the five-second limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

TEST_F(ReleaseServerTest, WorkerAnswersOnceOverItsChannel) {
    ReleaseCheck check = spawn_release_check(server("newer"));
    ASSERT_TRUE(check.answer.has_value());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The channel is held in an optional that poll clears once the worker has answered. The
    // deadline keeps a silent worker from hanging the test; the channel would then still be set
    // and the check after the loop fails.
    while (check.answer && std::chrono::steady_clock::now() < deadline) {
        check.poll();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(check.answer.has_value());
    EXPECT_TRUE(check.update_available);
    check.poll();  // nothing left to receive; the answer stays
    EXPECT_TRUE(check.update_available);
}

TEST(ReleaseCheck, UnreachableServerIsNoUpdate) {
    // Nothing listens on port 1; the default server's .invalid name never resolves.
    EXPECT_FALSE(check_latest_release(ReleaseServer{"https://127.0.0.1:1", std::nullopt}, kRunning, kPlatformKey));
    // Only the address text is examined; no request goes to the default server.
    EXPECT_NE(default_release_server().base_url.find(".invalid"), std::string::npos);
    ReleaseCheck check = spawn_release_check(ReleaseServer{"https://127.0.0.1:1", std::nullopt});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (check.answer && std::chrono::steady_clock::now() < deadline) {
        check.poll();
        std::this_thread::sleep_for(5ms);
    }
    // A failed check must still finish the channel, otherwise a caller could not tell it from one
    // still running.
    EXPECT_FALSE(check.answer.has_value());
    EXPECT_FALSE(check.update_available);
}

}  // namespace
}  // namespace tovek::client
