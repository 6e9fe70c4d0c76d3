// Typed file names of replays and exported maps, and the map-name part of
// the default export name.

#include <gtest/gtest.h>

#include <span>

#include "frontend/file_names.hpp"

namespace tovek::frontend {
namespace {

// Runs typed names through the file-name functions as tables of input and expected text. The
// shared helper takes the function by pointer and compares the accepted path, or else the error
// message, so one column covers both outcomes. The last test compares the map-name part of an
// export name directly.
struct Case {
    const char* typed;
    const char* expected;  // the path, or the message
};

void check(core::Result<std::string> (*name)(std::string_view), std::span<const Case> cases) {
    for (const Case& c : cases) {
        auto r = name(c.typed);
        EXPECT_EQ(r.ok() ? *r : r.error().message(), c.expected) << "typed: " << c.typed;
    }
}

TEST(FileNames, Replays) {
    // The extension is looked for at the end and in either case: a.TREPLAY stays, a.treplay.bak
    // gains .treplay. U+3000 is trimmed like a blank, and the control character U+009F gets the
    // same message as an empty name.
    const Case cases[] = {
        {"  /home/ada/last match  ", "/home/ada/last match.treplay"},
        {"/home/ada/a.TREPLAY", "/home/ada/a.TREPLAY"},
        {"/home/ada/a.treplay.bak", "/home/ada/a.treplay.bak.treplay"},
        {"last match", "Enter the full path to the replay file."},
        {"home/ada/x", "Enter the full path to the replay file."},
        {"/home/a\tb", "Enter a replay filename."},
        {"/home/a\xC2\x9F", "Enter a replay filename."},
        {"", "Enter a replay filename."},
        {" \xE3\x80\x80 ", "Enter a replay filename."},
    };
    check(replay_file_name, cases);
}

TEST(FileNames, Maps) {
    const Case cases[] = {
        {" /maps/cove ", "/maps/cove.tmap"},
        {"/maps/cove.TMAP", "/maps/cove.TMAP"},
        {"/maps/cove.tmap.zip", "/maps/cove.tmap.zip.tmap"},
        {"cove.tmap", "Enter the full path to the map file."},
        {"/maps/co\tve", "Enter a map filename."},
        {"\t", "Enter a map filename."},
    };
    check(map_file_name, cases);
}

TEST(FileNames, MapNamePart) {
    EXPECT_EQ(map_file_name_part("Old Mill #2"), "OldMill2");
    EXPECT_EQ(map_file_name_part("##"), "");
    EXPECT_EQ(map_file_name_part("\xC3\x89t\xC3\xA9-1"), "t-1");
    // The space goes before the cut at 80: 79 letters plus b fill it, so -c is lost.
    EXPECT_EQ(map_file_name_part(std::string(79, 'a') + " b-c"), std::string(79, 'a') + "b");
    EXPECT_EQ(map_file_name_part(std::string(200, 'z')).size(), 80u);
}

}  // namespace
}  // namespace tovek::frontend
