#pragma once
// What the browser tests share: a fresh profile folder per test, identity
// keys from fixed seeds, a manual clock, and a browser over them whose
// standard-error lines are collected.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/browser/server_browser.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/os/clock.hpp"

namespace tovek::frontend::test {

namespace fs = std::filesystem;

// The identity key of the Ed25519 seed filled with `fill`.
inline transport::IdentityKey key_of(std::uint8_t fill) {
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(fill);
    const crypto::Ed25519SigningKey signing{crypto::Ed25519Seed{std::span<const std::uint8_t, 32>(bytes)}};
    return *transport::IdentityKey::from_bytes(signing.public_key());
}

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = fs::temp_directory_path() / ("tovek-browser-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(profile_);
        fs::create_directories(profile_);
    }
    void TearDown() override { fs::remove_all(profile_); }

    BrowserServices services() {
        BrowserServices s;
        s.clock = &clock_;
        s.lines = [this](std::string_view line) { lines_.emplace_back(line); };
        return s;
    }
    ServerBrowser load() { return ServerBrowser::load(profile_, {}, services()); }
    fs::path book_path() const { return profile_ / "servers.json"; }

    fs::path profile_;
    os::ManualClock clock_{os::MonotonicTime{std::chrono::seconds(1000)},
                           os::WallTime{std::chrono::seconds(1'700'000'000)}};
    std::vector<std::string> lines_;
};

}  // namespace tovek::frontend::test
