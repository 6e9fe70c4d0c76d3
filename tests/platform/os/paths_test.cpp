/*
 * Checks how data, settings and profile paths are derived from environment variables. Each table
 * row builds a FixedEnvironment, so the real environment plays no part, and passes it to four path
 * functions that must agree on precedence. A second table covers the naming rule that places a
 * profile folder beside a settings file.
 */
#include <gtest/gtest.h>

#include "platform/os/paths.hpp"

namespace tovek::os {
namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

FixedEnvironment make_env(const Vars& vars) {
    FixedEnvironment env;
    for (const auto& [k, v] : vars) env.set(k, v);
    return env;
}

// Turns a missing path into a marker string, so that the tables can hold plain text for both
// outcomes.
std::string show(const std::optional<std::filesystem::path>& p) { return p ? p->string() : "<none>"; }

struct PathCase {
    const char* name;
    Vars vars;
    const char* app_data;
    const char* settings;
    const char* profile;
    const char* user_profile;
};

TEST(Paths, RulesOverEnvironments) {
    // LOCALAPPDATA comes before an absolute XDG_DATA_HOME, which comes before HOME with
    // .local/share added. USERPROFILE comes before HOME for the user folder, and XDG_DATA_HOME has
    // no say there. A relative TOVEK_SETTINGS is kept as given, unlike a relative XDG_DATA_HOME,
    // which is ignored. TOVEK_PROFILE decides the profile; failing that, it is derived from
    // TOVEK_SETTINGS, then from the app data folder.
    const PathCase cases[] = {
        {"nothing set", {}, "<none>", "<none>", "<none>", "<none>"},
        {"home only", {{"HOME", "/home/p"}}, "/home/p/.local/share", "/home/p/.local/share/Tovek/settings.json",
         "/home/p/.local/share/Tovek", "/home/p"},
        {"xdg over home",
         {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "/data"}},
         "/data", "/data/Tovek/settings.json", "/data/Tovek", "/home/p"},
        {"relative xdg ignored",
         {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "data"}},
         "/home/p/.local/share", "/home/p/.local/share/Tovek/settings.json", "/home/p/.local/share/Tovek", "/home/p"},
        {"localappdata over xdg",
         {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "/data"}, {"LOCALAPPDATA", "/lad"}, {"USERPROFILE", "/up"}},
         "/lad", "/lad/Tovek/settings.json", "/lad/Tovek", "/up"},
        {"empty values count as unset",
         {{"HOME", "/home/p"}, {"LOCALAPPDATA", ""}, {"TOVEK_SETTINGS", ""}, {"TOVEK_PROFILE", ""}, {"USERPROFILE", ""}},
         "/home/p/.local/share", "/home/p/.local/share/Tovek/settings.json", "/home/p/.local/share/Tovek", "/home/p"},
        {"settings path as it stands, profile beside it",
         {{"LOCALAPPDATA", "/lad"}, {"TOVEK_SETTINGS", "conf/settings.json"}},
         "/lad", "conf/settings.json", "conf/settings.profile", "<none>"},
        {"profile wins over settings",
         {{"TOVEK_SETTINGS", "/s/settings.json"}, {"TOVEK_PROFILE", "/prof"}},
         "<none>", "/s/settings.json", "/prof", "<none>"},
        {"settings without app data", {{"TOVEK_SETTINGS", "/s/x.json"}}, "<none>", "/s/x.json", "/s/x.profile", "<none>"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedEnvironment env = make_env(c.vars);
        EXPECT_EQ(show(local_app_data_dir(env)), c.app_data);
        EXPECT_EQ(show(settings_path(env)), c.settings);
        EXPECT_EQ(show(profile_dir(env)), c.profile);
        EXPECT_EQ(show(user_profile_dir(env)), c.user_profile);
    }
}

TEST(Paths, ProfileBesideSettingsFile) {
    // The last extension of the file name is replaced: "b.c.json" becomes "b.c.profile". A leading
    // dot starts a name rather than an extension, so ".tovek" gains a suffix, and dots in parent
    // folders do not count. A trailing slash is dropped first. Paths that end in no real name,
    // such as "/" or "..", give none.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/settings.json", "/a/settings.profile"},
        {"/a/b.c.json", "/a/b.c.profile"},
        {"/a/settings", "/a/settings.profile"},
        {"/a/.tovek", "/a/.tovek.profile"},
        {"/a/name.", "/a/name.profile"},
        {"/a.d/settings", "/a.d/settings.profile"},
        {"/a/settings.json/", "/a/settings.profile"},
        {"settings.json", "settings.profile"},
        {"/", "<none>"},
        {"/a/..", "<none>"},
        {".", "<none>"},
    };
    for (const auto& [in, want] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(show(profile_dir_beside(in)), want);
    }
}

}  // namespace
}  // namespace tovek::os
