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

// The file's own brace is the first level: a mod's configuration nested
// to the 127th level is read with what follows it, the 128th is refused as
// the file is read, and that file is kept aside at the next save.
TEST_F(SettingsFileTest, NestingIsReadTo127LevelsAndRefusedAt128) {
    const fs::path path = dir_ / "settings.json";
    // Levels 1 to 5: the file, "client_mods", "grants", the grant, "config".
    auto nested = [](int levels) {
        const int arrays = levels - 5;
        return R"({"client_mods":{"grants":[{"id":"a","hash":"h","contract":"c","permissions":[],"local":null,)"
               R"("config":{"x":)" +
               std::string(std::size_t(arrays), '[') + std::string(std::size_t(arrays), ']') +
               R"(}}],"selected":[]},"width":1600})";
    };
    SettingsFile file(path);
    put(path, nested(127));
    auto read = file.load();
    ASSERT_TRUE(read.ok()) << read.error().message();
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->width, 1600u);
    ASSERT_EQ((*read)->client_mods.grants.size(), 1u);

    const std::string refused = nested(128);
    put(path, refused);
    auto r = file.load();
    ASSERT_FALSE(r.ok());
    // The bracket that opens the 128th level is the one refused (the text
    // holds no bracket inside a string).
    std::size_t at = 0;
    for (int depth = 0; depth < 128; ++at) {
        if (refused[at] == '[' || refused[at] == '{') ++depth;
        if (refused[at] == ']' || refused[at] == '}') --depth;
    }
    EXPECT_EQ(r.error().message(), "recursion limit exceeded at line 1 column " + std::to_string(at));
    ASSERT_TRUE(file.save(Settings::built_in(), 1700000000).ok());
    EXPECT_EQ(get(dir_ / "settings.json.bad-1700000000"), refused);
}

}  // namespace
}  // namespace tovek::settings
