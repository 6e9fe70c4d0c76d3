// The save-map screen's proposed path and its submit checks, in the order
// the screen applies them.

#include <gtest/gtest.h>

#include "frontend/screens/map_export_screen.hpp"

namespace tovek::frontend {
namespace {

// The proposed name keeps the ASCII letters and digits of the given name and drops everything
// else. With a profile the file goes into its maps directory; without one the result is a bare
// file name.
TEST(MapExportScreen, ProposedPaths) {
    const std::filesystem::path profile = "/home/p/.tovek";
    EXPECT_EQ(proposed_map_export_path("Old Mill #2", 418, profile), "/home/p/.tovek/maps/tovek-OldMill2-r418.tmap");
    // Each accented letter is two bytes outside ASCII, so only the plain t is left.
    EXPECT_EQ(proposed_map_export_path("\xC3\xA9t\xC3\xA9 !", 7, std::nullopt), "tovek-t-r7.tmap");
    // A name with nothing to keep is not refused; it leaves two hyphens in a row.
    EXPECT_EQ(proposed_map_export_path("# #", 0, std::nullopt), "tovek--r0.tmap");
    const std::string long_name(100, 'x');
    EXPECT_EQ(proposed_map_export_path(long_name, 1, std::nullopt), "tovek-" + std::string(80, 'x') + "-r1.tmap");
}

TEST(MapExportScreen, SubmitChecksInOrder) {
    struct Case {
        MapExportSubmit submit;
        std::optional<std::string> path;
        std::optional<std::string> failure;
    };
    // The one ready flag fills both of the last two fields, so they change together here.
    const auto submit = [](bool running, bool playing, std::string_view typed, bool ready) {
        return MapExportSubmit{running, playing, typed, ready, ready};
    };
    // Each refused row spoils one input and leaves the others good. The accepted rows show that
    // outer spaces are trimmed, that .tmap is added when missing and that an upper-case extension
    // counts as present.
    const Case cases[] = {
        {submit(false, false, "/tmp/a", true), std::nullopt, "Join a server before saving its map."},
        {submit(false, true, "  ", true), std::nullopt, "Enter a map filename."},
        {submit(false, true, "maps/a", true), std::nullopt, "Enter the full path to the map file."},
        {submit(false, true, "/tmp/a", false), std::nullopt, "Map is not ready."},
        {submit(false, true, " /tmp/a ", true), "/tmp/a.tmap", std::nullopt},
        {submit(false, true, "/tmp/A.TMAP", true), "/tmp/A.TMAP", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = check_map_export_submit(c.submit);
        ASSERT_TRUE(result.has_value()) << c.submit.typed;
        if (c.path) {
            ASSERT_TRUE(result->ok()) << result->error().text();
            EXPECT_EQ(**result, *c.path);
        } else {
            ASSERT_FALSE(result->ok());
            EXPECT_EQ(result->error().text(), *c.failure);
        }
    }
    // A second submit while the first export runs does nothing.
    EXPECT_FALSE(check_map_export_submit(submit(true, true, "/tmp/a", true)).has_value());
}

}  // namespace
}  // namespace tovek::frontend
