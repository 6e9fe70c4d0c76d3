/*
 * Runs a settings store against real files in throwaway directories, then steps the rows of a
 * settings screen purely in memory. The store tests write raw JSON or save a Settings, load it
 * back through a helper that also gathers the reported lines, and compare the outcome with
 * default_settings(). What a store has loaded or been told earlier shapes its next save: a refused
 * file is set aside, and values registered as run overrides are held back. The SettingChanges
 * tests pass a row number and a direction to change_setting, then check the altered Settings and
 * the returned SettingChange.
 */
#include "ui/settings_policy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ui/controls.hpp"
#include "ui/setting_changes.hpp"

namespace tovek::ui::settings_policy_test {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for one test and deletes the whole tree on destruction, so a failed
// assertion that returns early cleans up too.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "tovek-ui-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters, so it needs this writable buffer
        // and not a constant string.
        path = mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec; an exception leaving a
        // destructor would end the whole test run.
        fs::remove_all(path, ec);
    }
};

// The temporary stream closes before the function returns, so a load right after it sees the full
// text. Binary mode keeps the byte count exact, which the size limit test needs.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// Gives an empty string when the file cannot be opened, so a match with non-empty text also proves
// that the file exists.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Loaded {
    Settings settings;
    std::vector<std::string> lines;
};
Loaded load(SettingsStore& store) {
    Loaded out;
    // Each line arrives as a view and is copied into a string here, so it can be checked after the
    // callback has returned.
    out.settings = store.load_settings([&](std::string_view line) { out.lines.emplace_back(line); });
    return out;
}

// Trailing spaces are legal JSON whitespace, so padding changes the file's size but not its
// meaning. A size below the text's length would cut the JSON.
std::string padded(std::string json, std::size_t size) {
    json.resize(size, ' ');
    return json;
}

TEST(SettingsPolicy, FilesUpTo128KiBAreReadAndLargerOnesIgnored) {
    TempDir dir;
    const fs::path file = dir.path / "settings.json";
    SettingsStore store(file);
    write(file, padded(R"({"fov":90})", 131072));
    Loaded a = load(store);
    EXPECT_TRUE(a.lines.empty());
    EXPECT_EQ(a.settings.fov, 90.0f);
    EXPECT_EQ(a.settings.width, 1280u);
    EXPECT_FALSE(a.settings.fullscreen);  // a file without the key reads windowed

    write(file, padded(R"({"fov":90})", 131073));
    Loaded b = load(store);
    EXPECT_EQ(b.lines, std::vector<std::string>{"local settings ignored: settings exceed 128 KiB"});
    EXPECT_EQ(b.settings, default_settings());
    // Fullscreen tells the two outcomes apart: the accepted file without the key gave false, while
    // a refused file gives the full defaults, where it is true.
    EXPECT_TRUE(b.settings.fullscreen);
}

TEST(SettingsPolicy, OutOfRangeOrMissingFilesGiveTheDefaults) {
    TempDir dir;
    const fs::path file = dir.path / "settings.json";
    struct Case {
        std::string text;
        bool reported;
    };
    // The one accepted case sits on its limits: fov 110, sensitivity 0.05 and a name of 26 + 6 =
    // 32 bytes. One more letter in the name, or 0.0501, gets the whole file refused.
    const Case cases[] = {
        {R"({"width":639})", true},
        {R"({"height":4321})", true},
        {R"({"name":"   "})", true},
        {R"({"name":"a\u202eb"})", true},
        {R"({"sensitivity":0.0501})", true},
        {R"({"fov":110,"sensitivity":0.05,"name":"abcdefghijklmnopqrstuvwxyzabcdef"})", false},
        {R"({"name":"abcdefghijklmnopqrstuvwxyzabcdefg"})", true},
        {R"({"bindings":{"core.Jump":[{"key":"KeyA"},{"key":"KeyB"},{"key":"KeyC"}]}})", true},
        {"not json", true},
    };
    for (const Case& c : cases) {
        // The store is built before the file is written, so the load itself has to pick up the
        // current text.
        SettingsStore store(file);
        write(file, c.text);
        Loaded l = load(store);
        EXPECT_EQ(!l.lines.empty(), c.reported) << c.text;
        if (c.reported) {
            EXPECT_EQ(l.settings, default_settings()) << c.text;
            EXPECT_TRUE(l.lines[0].starts_with("local settings ignored: ")) << c.text;
        }
    }
    SettingsStore store(file);
    write(file, R"({"width":639})");
    EXPECT_EQ(load(store).lines, std::vector<std::string>{"local settings ignored: settings contain out-of-range values"});
    fs::remove(file);
    // A missing file is a silent case: the defaults come without a reported line, unlike a file
    // that is there but refused.
    EXPECT_TRUE(load(store).lines.empty());
}

TEST(SettingsPolicy, ThousandAndTwentyFiveBindingEntriesAreInvalid) {
    Settings s = default_settings();
    // Entries with empty lists count too: the 1024 x names still pass, and y makes 1025.
    for (int i = 0; i < 1024; ++i) s.bindings["x" + std::to_string(i)] = {};
    EXPECT_TRUE(settings_valid(s));
    s.bindings["y"] = {};
    EXPECT_FALSE(settings_valid(s));
    s = default_settings();
    // A single entry, so the 241-character id alone is what gets refused.
    s.bindings[std::string(241, 'i')] = {};
    EXPECT_FALSE(settings_valid(s));
    s = default_settings();
    // NaN compares false with every number, so a check asking only whether a value is below or
    // above its range would let it through.
    s.master = std::nanf("");
    EXPECT_FALSE(settings_valid(s));
}

TEST(SettingsPolicy, AClientModPolicyItsCheckRefusesMakesTheRecordInvalid) {
    Settings s = default_settings();
    // A mod switched on without any grant for it.
    s.client_mods.selected.insert(std::string(64, 'a'));
    EXPECT_FALSE(settings_valid(s));
    TempDir dir;
    SettingsStore store(dir.path / "settings.json");
    const auto refused = store.save(s, 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(save_failure_hint(refused.error()), "Could not save settings: invalid local settings");
    // Clearing the selection makes the same record valid again, which shows that nothing else in
    // it was the cause.
    s.client_mods.selected.clear();
    EXPECT_TRUE(settings_valid(s));
}

TEST(SettingsPolicy, SaveRefusalsLeaveTheFileAsItWas) {
    SettingsStore nowhere(std::nullopt);
    // Any reported line fails the test. FAIL() returns from the function it stands in, which must
    // return void, so it fits in this lambda.
    EXPECT_EQ(nowhere.load_settings([](std::string_view) { FAIL(); }), default_settings());
    const auto no_dir = nowhere.save(default_settings(), 0);
    ASSERT_FALSE(no_dir.ok());
    EXPECT_EQ(save_failure_hint(no_dir.error()), "Could not save settings: no local settings directory");

    TempDir dir;
    // The nested folder does not exist yet, so the first save has to create it.
    const fs::path file = dir.path / "nested" / "settings.json";
    SettingsStore store(file);
    ASSERT_TRUE(store.save(default_settings(), 0).ok());
    const std::string saved = read(file);
    Settings bad = default_settings();
    bad.width = 100;
    const auto refused = store.save(bad, 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(save_failure_hint(refused.error()), "Could not save settings: invalid local settings");
    EXPECT_EQ(read(file), saved);
    // A failed write (the file's folder turned read-only) keeps the old file.
    if (getuid() != 0) {
        // A read-only folder still lets an existing file be rewritten in place, so the failure
        // expected here means that saving has to add or replace an entry in the folder. Root
        // ignores these permission bits, hence the user check.
        fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        Settings changed = default_settings();
        changed.fov = 60;
        EXPECT_FALSE(store.save(changed, 0).ok());
        // Write access has to come back before the test ends, or TempDir could not delete the file
        // inside.
        fs::permissions(file.parent_path(), fs::perms::owner_all);
        EXPECT_EQ(read(file), saved);
    }
    EXPECT_EQ(load(store).settings, default_settings());
}

TEST(SettingsPolicy, StaleModBindingsAreDroppedSoTheSaveFits) {
    TempDir dir;
    SettingsStore store(dir.path / "settings.json");
    Controls controls;
    Settings s = default_settings();
    for (int i = 0; i < 1100; ++i) s.bindings["mod.gone." + std::to_string(i)] = {};
    // The controls' own bindings go in before the trimming, so they count toward the limit as
    // well.
    controls.to_settings(s.bindings);
    EXPECT_FALSE(store.save(s, 0).ok());
    drop_stale_mod_bindings(s.bindings, controls, kMaxBindingEntries);
    EXPECT_TRUE(store.save(s, 0).ok());
    // Exactly 1024 entries come back: stale ones are dropped only until the record fits, not all
    // 1100 of them.
    EXPECT_EQ(load(store).settings.bindings.size(), 1024u);
}

TEST(SettingsPolicy, FileRefusedOnLoadIsKeptAsideByTheNextSave) {
    TempDir dir;
    const fs::path file = dir.path / "settings.json";
    write(file, R"({"width":639,"name":"Kept"})");
    SettingsStore store(file);
    // The refusal happens in this load, since width 639 is out of range; the save below is then
    // the next one after it. Its second argument, 77, ends up in the name of the file set aside.
    load(store);
    ASSERT_TRUE(store.save(default_settings(), 77).ok());
    EXPECT_EQ(read(dir.path / "settings.json.bad-77"), R"({"width":639,"name":"Kept"})");
}

TEST(SettingsPolicy, CommandLineValuesStayOutOfTheFileUnlessThePlayerChangesThem) {
    TempDir dir;
    const fs::path file = dir.path / "settings.json";
    SettingsStore store(file);
    Settings on_disk = default_settings();
    on_disk.fps.frames_per_second = 60;
    on_disk.sensitivity = 0.003f;
    on_disk.master = 0.5f;
    on_disk.name = "Ann";
    ASSERT_TRUE(store.save(on_disk, 1).ok());

    // The run: --fps 144 --sensitivity 0.01 --volume 0.2 --name Bob.
    const Settings loaded = load(store).settings;
    Settings run = loaded;
    run.fps.frames_per_second = 144;
    run.sensitivity = 0.01f;
    run.master = 0.2f;
    run.name = "Bob";
    // Handing over both records lets a save tell which fields the command line altered. The frame
    // rate went from 60 to 144 and is still 144 at the save, so 60 is written. Master went from
    // 0.5 to 0.2 and then to 0.8, which is no longer the run's value, so 0.8 is written.
    store.keep_out_of_saves(RunOverrides{loaded, run});

    // The player changes the field of view and the master volume; the other
    // command-line values were never the player's choice.
    Settings now = run;
    now.fov = 100.0f;
    now.master = 0.8f;
    ASSERT_TRUE(store.save(now, 2).ok());
    const Settings saved = load(store).settings;
    EXPECT_EQ(saved.fps.frames_per_second, 60u);
    EXPECT_EQ(saved.sensitivity, 0.003f);
    EXPECT_EQ(saved.name, "Ann");
    EXPECT_EQ(saved.master, 0.8f);
    EXPECT_EQ(saved.fov, 100.0f);
}

TEST(SettingChanges, ResolutionWrapsThroughThePresets) {
    struct Case {
        std::uint32_t w, h;
        int direction;
        std::uint32_t to_w, to_h;
    };
    // The presets form a ring: a step back from 640x360 lands on 3840x2160, and a step forward
    // from there returns to 640x360.
    const Case cases[] = {
        {640, 360, -1, 3840, 2160}, {3840, 2160, 1, 640, 360}, {1366, 768, 1, 1920, 1080}, {1280, 720, -1, 1024, 768},
    };
    for (const Case& c : cases) {
        Settings s = default_settings();
        s.width = c.w;
        s.height = c.h;
        s.fullscreen = false;
        const SettingChange change = change_setting(s, 1, c.direction, false);
        EXPECT_EQ(s.width, c.to_w);
        EXPECT_EQ(s.height, c.to_h);
        EXPECT_TRUE(change.apply_window_size);
        EXPECT_FALSE(change.window_fullscreen);
        EXPECT_TRUE(change.save);
    }
    Settings s = default_settings();  // fullscreen: windowed first, then resized
    const SettingChange change = change_setting(s, 1, 1, true);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(change.window_fullscreen, false);
    EXPECT_TRUE(change.apply_window_size);
}

TEST(SettingChanges, FrameRateCapSteps) {
    // Zero sits in the ring between 360 and 30, so both 360 up and 30 down give 0. A value between
    // presets moves to the next one in the chosen direction: 100 goes up to 120 or down to 90.
    // From 1000, above them all, down gives 360 and up gives 0.
    const std::tuple<std::uint32_t, int, std::uint32_t> cases[] = {
        {360, 1, 0}, {0, -1, 360}, {0, 1, 30}, {100, 1, 120}, {100, -1, 90}, {30, -1, 0},
        {29, 1, 30}, {1000, -1, 360}, {1000, 1, 0}, {241, -1, 240}, {166, -1, 165}, {165, 1, 240},
        {360, -1, 240}, {60, -1, 30}, {31, -1, 30},
    };
    for (const auto& [from, direction, to] : cases) {
        EXPECT_EQ(step_fps_limit({from}, direction).frames_per_second, to) << from << " " << direction;
    }
}

TEST(SettingChanges, ValuesStepAndClamp) {
    Settings s = default_settings();
    s.fov = 108;
    change_setting(s, 6, 1, std::nullopt);
    // A full step of 5 would give 113, so the upper limit of 110 takes over.
    EXPECT_EQ(s.fov, 110.0f);
    s.sensitivity = 0.0499f;
    change_setting(s, 5, 1, std::nullopt);
    EXPECT_EQ(s.sensitivity, 0.05f);
    s.sensitivity = 0.0001f;
    change_setting(s, 5, -1, std::nullopt);
    EXPECT_EQ(s.sensitivity, 0.0001f);
    s.master = 0.35f;
    change_setting(s, 7, -1, std::nullopt);
    // Written as the same float subtraction because EXPECT_EQ compares exactly, and 0.3f may
    // differ in the last bit.
    EXPECT_EQ(s.master, 0.35f - 0.05f);
    const bool vsync = s.vsync;
    change_setting(s, 3, 1, std::nullopt);
    EXPECT_EQ(s.vsync, !vsync);
    EXPECT_EQ(change_setting(s, 11, 1, std::nullopt).opens, SettingChange::Opens::Controls);
    EXPECT_FALSE(change_setting(s, 0, 1, std::nullopt).save);
    EXPECT_EQ(change_setting(s, 16, 1, std::nullopt).opens, SettingChange::Opens::Back);
}

TEST(SettingChanges, EachValueRowStepsByItsOwnAmountWithinItsRange) {
    struct Case {
        std::size_t row;
        float from;
        int direction;
        float to;
    };
    const Case cases[] = {
        {5, 0.0025f, 1, 0.00275f}, {5, 0.0025f, -1, 0.00225f}, {6, 57, -1, 55}, {6, 75, 1, 80},
        {7, 0.98f, 1, 1}, {7, 0.5f, 1, 0.55f}, {8, 0.02f, -1, 0}, {8, 1, -1, 0.95f}, {9, 0.97f, 1, 1},
        {9, 0.03f, -1, 0}, {7, 0.03f, -1, 0}, {8, 0.98f, 1, 1},
    };
    for (const Case& c : cases) {
        Settings s = default_settings();
        // Indexed by row number, so cases may use rows 5 to 9 only; a lower row would dereference
        // a null pointer. The table is rebuilt in each pass because it points into that pass's own
        // Settings.
        float* field[] = {nullptr, nullptr, nullptr, nullptr, nullptr, &s.sensitivity, &s.fov, &s.master, &s.game, &s.ui};
        *field[c.row] = c.from;
        change_setting(s, c.row, c.direction, std::nullopt);
        // Compares within a few units in the last place, since 0.0025f + 0.00025f need not equal
        // 0.00275f bit for bit.
        EXPECT_FLOAT_EQ(*field[c.row], c.to) << c.row << " " << c.from;
    }
}

TEST(SettingChanges, ResetKeepsThePlayersOwnRecords) {
    Settings s = default_settings();
    s.name = "Kept";
    s.bindings["core.Jump"] = {};
    s.help_seen.insert(settings::IdentityBytes{1});
    s.vsync = false;
    s.fullscreen = false;
    s.fov = 60;
    // Row 15 restores defaults but spares the name, the bindings and help_seen. Fullscreen goes
    // from false back to true, so the change must also tell the window to switch.
    const SettingChange change = change_setting(s, 15, 1, false);
    EXPECT_EQ(s.name, "Kept");
    EXPECT_EQ(s.bindings.size(), 1u);
    EXPECT_EQ(s.help_seen.size(), 1u);
    EXPECT_TRUE(s.vsync);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.fov, 75.0f);
    EXPECT_EQ(change.window_fullscreen, true);
}

}  // namespace
}  // namespace tovek::ui::settings_policy_test
