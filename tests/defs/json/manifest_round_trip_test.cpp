/*
 * Checks that the session manifest has one canonical text: the stored file reads to a record built
 * in code and is written back byte for byte. The other direction starts from that record's text
 * and alters it in ways that keep it readable, and the rewrite must then differ from the altered
 * text. Together the two tests let a byte comparison of text and rewrite tell canonical input from
 * merely valid input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../manifest_fixtures.hpp"
#include "defs/json/session_manifest_json.hpp"

namespace tovek::defs::manifest_round_trip_test {
namespace {

// Binary mode keeps line endings as stored, which the byte comparison needs. A file that cannot be
// opened gives an empty string, which the caller checks for.
std::string file_text(const std::string& name) {
    std::ifstream in(std::filesystem::path(TOVEK_TEST_DATA) / "session" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Changes the first occurrence only. A missing `from` is recorded as a failure, so a fixture that
// has drifted cannot quietly leave a case unaltered.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The checked-in text holds every key of every record the manifest carries;
// it reads to the record built in code and rewrites byte for byte.
TEST(ManifestRoundTrip, EveryKeyManifestRewritesIdentically) {
    const std::string text = file_text("manifest_full.json");
    ASSERT_FALSE(text.empty());
    auto read = read_session_manifest(text);
    ASSERT_TRUE(read.ok()) << read.error().to_string();
    // Rewriting alone would not notice two keys swapped alike in reader and writer; comparing with
    // the record built in code does.
    EXPECT_EQ(*read, fixtures::full_manifest());
    EXPECT_EQ(write_session_manifest(*read), text);
}

// Texts that mean the same record but are not its canonical text: each
// reads, and its rewrite differs from it.
TEST(ManifestRoundTrip, EquivalentTextsRewriteDifferently) {
    const std::string text = write_session_manifest(fixtures::full_manifest());
    SessionManifest calm = fixtures::full_manifest();
    calm.weather.reset();
    // The writer spells out missing weather as null, so a text without the key still reads but is
    // not canonical.
    const std::string without_weather = replaced(write_session_manifest(calm), R"("weather":null,)", "");
    // Each entry makes one change to the text. The repeated map key goes in ahead of the existing
    // entries, with 64 zeros as the digits of its hash.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a space", replaced(text, R"({"version")", R"({ "version")")},
        {"swapped keys", replaced(text, R"("sky":[1,2,3],"horizon":[4,5,6])", R"("horizon":[4,5,6],"sky":[1,2,3])")},
        {"no weather", without_weather},
        {"an integer for a float", replaced(text, R"("light":1.0)", R"("light":1)")},
        {"an escaped slash", replaced(text, "presentation/73", R"(presentation\/73)")},
        {"a null water", replaced(text, R"({"gain":0.3,"region":null})", R"({"gain":0.3,"region":null,"water":null})")},
        {"a repeated map key", replaced(text, R"("entries":{)",
                                        R"("entries":{"map.g":{"hash":"sha256:)" + std::string(64, '0') +
                                            R"(","bytes":1,"kind":"map"},)")},
    };
    for (const auto& c : cases) {
        auto read = read_session_manifest(c.text);
        ASSERT_TRUE(read.ok()) << c.what << ": " << read.error().to_string();
        EXPECT_NE(write_session_manifest(*read), c.text) << c.what;
    }
}

}  // namespace
}  // namespace tovek::defs::manifest_round_trip_test
