/*
 * Checks how web links are found in message text, which strings count as a link, and how a link is
 * handed to the system's browser opener. The first two tests are pure string checks. The rest run
 * a real child process: a fixture puts a small script named xdg-open first on PATH, and the tests
 * read back the arguments it wrote and the exit status it gave. The fixture changes PATH and the
 * working directory of the whole process, so both are put back after each test.
 */
#include "client/shell/web_links.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tovek::client {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> links_of(std::string_view text) {
    std::vector<std::string> out;
    // Ranges are byte offsets with the end excluded, so the length is end minus start, also for
    // multi-byte text.
    for (const ByteRange& r : find_web_links(text)) out.emplace_back(text.substr(r.start, r.end - r.start));
    return out;
}

TEST(WebLinks, FoundInMessages) {
    using L = std::vector<std::string>;
    // Trailing punctuation is trimmed repeatedly, and a closing bracket goes only if the link did
    // not open it: "x).)" loses all three marks, while "Foo_(bar)" keeps its bracket. A tab or
    // no-break space ends a link, but a direction override or a backslash drops it whole.
    const struct {
        std::string text;
        L links;
    } cases[] = {
        {"see https://a.example/x. ok", {"https://a.example/x"}},
        {"https://a.example/x!?;,.", {"https://a.example/x"}},
        {"(https://a.example/x)", {"https://a.example/x"}},
        {"https://en.example/wiki/Foo_(bar)", {"https://en.example/wiki/Foo_(bar)"}},
        {"[https://a.example/[1]]", {"https://a.example/[1]"}},
        {"{https://a.example/{k}}.", {"https://a.example/{k}"}},
        {"(https://a.example/x).)", {"https://a.example/x"}},
        {"https://a.example/s?q=1&r=2#t", {"https://a.example/s?q=1&r=2#t"}},
        {"http://a.example", {"http://a.example"}},
        {"https://user@a.example/", {}},
        {"https:///x https://", {}},
        {"HTTPS://A.EXAMPLE Http://a.example", {}},
        {"\"https://a.example/x\" <https://b.example/y>", {"https://a.example/x", "https://b.example/y"}},
        // Joined by a comma without a space: one link over both.
        {"https://a.example,https://b.example", {"https://a.example,https://b.example"}},
        // A bare scheme is skipped and the search goes on after it.
        {"http:// https://b.example", {"https://b.example"}},
        {"https://a.example/x\ty", {"https://a.example/x"}},
        {"https://a.example/x\u00A0y", {"https://a.example/x"}},
        {"https://a.example/\u202Eevil", {}},
        {"https://a.example/a\\b", {}},
        {"x https://a.example/\u00E9t\u00E9 y", {"https://a.example/\u00E9t\u00E9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(links_of(c.text), c.links) << c.text;
    const auto ranges = find_web_links("go: https://a.example.");
    ASSERT_EQ(ranges.size(), 1u);
    // "go: " takes bytes 0 to 3, and the link's 17 bytes run from 4 up to 21, where the full stop
    // is left out.
    EXPECT_EQ(ranges[0], (ByteRange{4, 21}));
}

TEST(WebLinks, WhatCountsAsALink) {
    // Shell characters alone do not disqualify a link, so opening one must not depend on quoting.
    for (const char* good : {"https://a", "http://a/b?c#d", "https://a.example/'$(id)';|&`"})
        EXPECT_TRUE(is_web_link(good)) << good;
    // The last two are a control character encoded in UTF-8 (U+0085) and a byte that is never
    // valid UTF-8.
    for (const char* bad : {"http://", "https://", "https:///x", "https://@a", "https://a@b/c", "ftp://a", "https://a b", "https://a.example/'$(touch x)'",
                            "https://a\tb", "https://a\u00A0b", "https://a\u2066b", "https://a\\b", "https://a\"b",
                            "https://a\x7F", "https://a\xC2\x85", "https://a\xFF"})
        EXPECT_FALSE(is_web_link(bad)) << bad;
}

// A stand-in for xdg-open on PATH that writes its arguments down.
class BrowserStub : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/tovek-browser-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        old_cwd_ = std::filesystem::current_path();
        // A relative path made by a child process lands in the temporary folder, where a test can
        // look for it.
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Leave the folder before it is removed.
        std::filesystem::current_path(old_cwd_);
        ::setenv("PATH", old_path_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    // May be called again in one test: the script is overwritten and PATH is built from the saved
    // value, so entries do not pile up. The script writes one argument per line, so a link split
    // at a space would show as two lines.
    void install(int exit_status) {
        const auto stub = dir_ / "bin" / "xdg-open";
        std::filesystem::create_directories(stub.parent_path());
        std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir_ / "argv").string()
                            << "\"\nexit " << exit_status << "\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        ::setenv("PATH", (stub.parent_path().string() + ":" + old_path_).c_str(), 1);
    }
    // Gives an empty string if the stub never ran.
    std::string recorded() {
        std::ifstream in(dir_ / "argv");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_;
    std::string old_path_;
    std::filesystem::path old_cwd_;
};

TEST_F(BrowserStub, LinkIsOneArgumentAndNeverAShellCommand) {
    install(0);
    // Run through a shell, the quotes in the link could end the quoting around it and let touch
    // create x in the working directory.
    const std::string link = "https://a.invalid/'$(touch x)'";
    EXPECT_TRUE(launch_web_link(link).ok());
    EXPECT_EQ(recorded(), link + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
}

TEST_F(BrowserStub, FailuresGiveTheSystemErrorText) {
    install(3);
    const auto refused = launch_web_link("https://a.invalid/");
    ASSERT_FALSE(refused.ok());
    // The number in the text is the exit status of the stub.
    EXPECT_EQ(refused.error().text(), "Could not open browser (system error 3).");
    ::setenv("PATH", dir_.string().c_str(), 1);  // no xdg-open at all
    const auto missing = launch_web_link("https://a.invalid/");
    ASSERT_FALSE(missing.ok());
    // Here it is ENOENT, since the stub sits in the bin subfolder and PATH names only its parent.
    EXPECT_EQ(missing.error().text(), "Could not open browser (system error 2).");
}

TEST_F(BrowserStub, OpenAnswersLaterOverItsChannel) {
    install(0);
    // A refused link comes back at once as text, with no channel to wait on.
    auto refused = open_web_link("ftp://a.invalid/");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "This is not a web link.");

    auto started = open_web_link("https://a.invalid/page");
    ASSERT_TRUE((std::holds_alternative<AnswerChannel<WebLinkAnswer>::Receiver>(started)));
    auto& answer = std::get<AnswerChannel<WebLinkAnswer>::Receiver>(started);
    std::optional<WebLinkAnswer> got;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // On a timeout `got` stays empty and the assertion below fails instead of the test hanging.
    while (answer.try_receive(got) == AnswerChannel<WebLinkAnswer>::State::Empty &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->ok());
    // Read only after the answer, when the stub has finished writing.
    EXPECT_EQ(recorded(), "https://a.invalid/page\n");
}

// The download page's request as the frame looks at it: kept while the
// browser starts, dropped once it answered, its failure the feed's text.
TEST_F(BrowserStub, APendingRequestIsCollectedOnceItAnswers) {
    std::optional<AnswerChannel<WebLinkAnswer>::Receiver> pending;
    EXPECT_EQ(collect_web_link_answer(pending), std::nullopt);

    struct Case {
        int exit_status;
        std::optional<std::string> feed;
    };
    const Case cases[] = {{0, std::nullopt}, {3, "Could not open browser (system error 3)."}};
    for (const Case& c : cases) {
        install(c.exit_status);
        auto started = open_web_link("https://releases.invalid/downloads/");
        ASSERT_TRUE((std::holds_alternative<AnswerChannel<WebLinkAnswer>::Receiver>(started)));
        pending.emplace(std::move(std::get<AnswerChannel<WebLinkAnswer>::Receiver>(started)));
        std::optional<std::string> feed;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (pending && std::chrono::steady_clock::now() < deadline) {
            // No value means either still waiting or opened well; only `pending` being reset tells
            // them apart. The reset also ends the loop, so `feed` keeps the result of the call
            // that took the answer.
            feed = collect_web_link_answer(pending);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_FALSE(pending.has_value()) << c.exit_status;
        EXPECT_EQ(feed, c.feed) << c.exit_status;
    }

    // A worker that ends without answering leaves nothing pending.
    auto [sender, receiver] = AnswerChannel<WebLinkAnswer>::make();
    pending.emplace(std::move(receiver));
    EXPECT_EQ(collect_web_link_answer(pending), std::nullopt);
    // The sender is still alive, so the request stays.
    EXPECT_TRUE(pending.has_value());
    { auto gone = std::move(sender); }
    // The sender was destroyed with the inner scope, which closes the channel unanswered.
    EXPECT_EQ(collect_web_link_answer(pending), std::nullopt);
    EXPECT_FALSE(pending.has_value());
}

}  // namespace
}  // namespace tovek::client
