// Loading and saving the settings file in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "settings/settings_file.hpp"

namespace tovek::settings {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tovek-settings-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void put(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string get(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(SettingsFileTest, MissingFileIsNoSettingsAndSaveCreatesIt) {
    SettingsFile file(dir_ / "nested" / "settings.json");
    auto loaded = file.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(loaded->has_value());
    Settings s = Settings::built_in();
    s.name = "Ada";
    ASSERT_TRUE(file.save(s, 1).ok());
    EXPECT_EQ(get(file.path()), write_settings_json(s));
    auto again = file.load();
    ASSERT_TRUE(again.ok() && again->has_value());
    EXPECT_EQ(**again, s);
}

TEST_F(SettingsFileTest, SizeCap) {
    const fs::path path = dir_ / "settings.json";
    SettingsFile file(path);
    put(path, "{}" + std::string(kSettingsFileCap - 2, ' '));
    ASSERT_TRUE(file.load().ok());
    put(path, "{}" + std::string(kSettingsFileCap - 1, ' '));
    auto r = file.load();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "settings exceed 128 KiB");
}

TEST_F(SettingsFileTest, UnreadableFileIsMovedAsideBeforeTheFirstSave) {
    const fs::path path = dir_ / "settings.json";
    const std::string damaged = R"({"bindings":{"core.Jump":[{"key":"Spcae"}]},"client_mods":{"grants":[]}})";
    put(path, damaged);
    SettingsFile file(path);
    auto r = file.load();
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().message().starts_with("unknown variant `Spcae`")) << r.error().message();
    EXPECT_NE(r.error().message().find(" at line 1 column "), std::string::npos);
    ASSERT_TRUE(file.save(Settings::built_in(), 1700000000).ok());
    EXPECT_EQ(get(dir_ / "settings.json.bad-1700000000"), damaged);
    EXPECT_EQ(get(path), write_settings_json(Settings::built_in()));
    // Only the first save moves a file aside; later saves replace ours.
    Settings later = Settings::built_in();
    later.fov = 90;
    ASSERT_TRUE(file.save(later, 1700000001).ok());
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bad-1700000001"));
    EXPECT_EQ(get(path), write_settings_json(later));
    // A second refusal in the same second keeps both refused files.
    put(path, "{");
    ASSERT_FALSE(file.load().ok());
    ASSERT_TRUE(file.save(later, 1700000000).ok());
    EXPECT_EQ(get(dir_ / "settings.json.bad-1700000000"), damaged);
    EXPECT_EQ(get(dir_ / "settings.json.bad-1700000000.1"), "{");
}

}  // namespace
}  // namespace tovek::settings
