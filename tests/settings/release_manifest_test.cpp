// The release manifest: its records and the rules of the update check.

#include <gtest/gtest.h>

#include <string>

#include "settings/release_manifest.hpp"

namespace tovek::settings {
namespace {

// Has the length and alphabet of a SHA-256 in lower-case hex. Only that form matters here, since
// no archive is hashed.
const std::string kHash(64, 'a');
// The release the update check compares against. Parts weigh from the left: 2026.12.1.0 is newer
// because month 12 beats 11, although its last part, 0, is below 7.
const ReleaseId kRunning{2026, 11, 7, 7};

// The defaults pass validation, so a case spells out only the part it is about.
Archive archive(std::string url, std::uint64_t bytes = 10, std::string sha = kHash) {
    return Archive{std::move(url), bytes, std::move(sha)};
}

// The accepted starting point for the judgement test. Both archives have to be valid, because a
// bad one for either platform refuses the whole manifest.
ReleaseManifest good_manifest() {
    ReleaseManifest m;
    m.schema = 1;
    m.release_id = "2026.12.1.0";
    m.published_at = "2026-12-01T10:00:00Z";
    m.platforms["windows-x64"] = archive("/downloads/builds/tovek-2026.12.1.0.zip");
    m.platforms["linux-x64"] = archive("/downloads/builds/tovek.tar");
    return m;
}

TEST(ReleaseManifest, Reads) {
    // The same platform appears twice, first as an object and then as an array, so one text covers
    // both forms of an archive and the repeated key. The space after the last brace must be
    // accepted too.
    const std::string text = R"({"schema":1,"release_id":"2026.12.1.0","published_at":"2026-12-01T10:00:00Z",)"
                             R"("protocol":{"major":3,"minor":1},"platforms":{"windows-x64":)"
                             R"({"url":"/downloads/builds/a.zip","bytes":5,"sha256":"x"},)"
                             R"("windows-x64":["/downloads/builds/b.zip",6,"y"]}} )";
    auto r = read_release_manifest(text);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(r->protocol, (Protocol{3, 1}));
    ASSERT_EQ(r->platforms.size(), 1u);
    // The later member for one platform is the one kept.
    EXPECT_EQ(r->platforms.at("windows-x64"), archive("/downloads/builds/b.zip", 6, "y"));
    // In the array form members go by position. 255 is the largest value a protocol part can hold;
    // 256 is among the refused forms below.
    auto a = read_release_manifest(R"([1,"r","p",[0,255],{}])");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->protocol.minor, 255);
}

TEST(ReleaseManifest, RefusedForms) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The messages are compared in full, so wording and field order are part of the contract. With
    // several fields absent, the first in declaration order is named: a text holding only
    // platforms reports schema. A repeated field is reported ahead of the missing ones.
    const Case cases[] = {
        {R"({"schema":1,"release_id":"r","published_at":"p","protocol":[1,1],"platforms":{},"extra":1})",
         "unknown field `extra`, expected one of `schema`, `release_id`, `published_at`, `protocol`, `platforms`"},
        {R"({"schema":1,"release_id":"r","published_at":"p","platforms":{}})", "missing field `protocol`"},
        {R"({"platforms":{}})", "missing field `schema`"},
        {R"([1,"r","p",[1,1]])", "invalid length 4, expected struct Manifest with 5 elements"},
        {R"([1,"r","p",[1,1],{"w":{"url":"u","bytes":1,"sha256":"s","size":2}}])",
         "unknown field `size`, expected one of `url`, `bytes`, `sha256`"},
        {R"([1,"r","p",[1,1],{"w":["u",1]}])", "invalid length 2, expected struct Archive with 3 elements"},
        {R"([1,"r","p",[1],{}])", "invalid length 1, expected struct Protocol with 2 elements"},
        {R"([1,"r","p",[256,1],{}])", "invalid value: integer `256`, expected u8"},
        {R"([1,"r","p",[1,1],{}] x)", "trailing characters"},
        {R"({"schema":1,"schema":1})", "duplicate field `schema`"},
    };
    for (const Case& c : cases) {
        auto r = read_release_manifest(c.text);
        // Stops the test here when a text is accepted, since the next line reads the error of a
        // failed result.
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().message(), c.error) << c.text;
    }
}

TEST(ReleaseManifest, PublicationTime) {
    struct Case {
        const char* text;
        bool valid;
    };
    // 2000 is a leap year because 400 divides it, while 1900 is not, so the century rule is
    // covered both ways. Hour 24, second 60, year 0000, fractions, offsets and a lower-case t are
    // all refused, as is a month written with one digit.
    const Case cases[] = {
        {"2024-02-29T00:00:00Z", true},  {"2000-02-29T23:59:59Z", true},  {"2023-02-29T00:00:00Z", false},
        {"1900-02-29T00:00:00Z", false}, {"2026-04-31T00:00:00Z", false}, {"2026-04-30T24:00:00Z", false},
        {"0000-01-01T00:00:00Z", false}, {"2026-01-01T00:00:00+01:00", false},
        {"2026-01-01T00:00:00.5Z", false}, {"2026-01-01t00:00:00Z", false}, {"2026-13-01T00:00:00Z", false},
        {"2026-01-00T00:00:00Z", false}, {"2026-01-01T00:60:00Z", false}, {"2026-01-01T00:00:60Z", false},
        {"9999-12-31T23:59:59Z", true},  {"2026-1-01T00:00:00Z", false},
        // Month lengths at their edges: 31-day, 30-day and leap February.
        {"2026-01-31T00:00:00Z", true},  {"2026-01-32T00:00:00Z", false}, {"2024-02-30T00:00:00Z", false},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_published_at(c.text), c.valid) << c.text;
}

TEST(ReleaseManifest, ReleaseIdentifiers) {
    EXPECT_EQ(parse_release_id("2026.11.7.7"), (ReleaseId{2026, 11, 7, 7}));
    // The last part is 2^32 - 1, the largest that fits, and the zeros in front of the others do
    // not change their value.
    EXPECT_EQ(parse_release_id("0002026.011.07.4294967295"), (ReleaseId{2026, 11, 7, 4294967295u}));
    EXPECT_EQ(parse_release_id("2024.2.29.0"), (ReleaseId{2024, 2, 29, 0}));
    EXPECT_EQ(parse_release_id("2026.12.31.0"), (ReleaseId{2026, 12, 31, 0}));
    // A part is one to ten digits whose value fits; leading zeros count
    // towards the ten.
    EXPECT_EQ(parse_release_id("0000000001.1.1.1"), (ReleaseId{1, 1, 1, 1}));
    EXPECT_EQ(parse_release_id("2026.11.7.0000000007"), (ReleaseId{2026, 11, 7, 7}));
    // 18446744073709551617 is 2^64 + 1 and would become 1 if a 64-bit sum wrapped, so overflow has
    // to be caught while the digits are read. The entries with eleven or more digits fail even
    // where their value is small. Dates must exist: 2023 has no 29 February.
    for (const char* bad : {"2023.2.29.0", "2026.11.7", "2026.11.7.7.1", "2026.11.7.4294967296", "2026.11.7.",
                            ".11.7.7", "2026.11.+7.7", "2026.11. 7.7", "0.1.1.1", "10000.1.1.1", "2026.0.1.1",
                            "2026.4.31.1", "2026.12.32.1", "2024.2.30.1", "2026.11.7.18446744073709551617",
                            "2026.11.7.99999999999999999999999", "00000000001.1.1.1",
                            "2026.11.7.00000000007", "2026.11.7.000000000000000000004294967295", ""}) {
        EXPECT_EQ(parse_release_id(bad), std::nullopt) << bad;
    }
}

TEST(ReleaseManifest, Archives) {
    struct Case {
        Archive archive;
        bool valid;
    };
    // The characters @, [ and { sit directly beside the ranges A-Z and a-z in ASCII, so a range
    // check that is off by one lets one of them through. Empty, "." and ".." path segments are
    // refused. The prefix has 18 characters: with 494 more the address is 512 long and accepted,
    // with 495 it is 513 and refused.
    const Case cases[] = {
        {archive("/downloads/builds/tovek.zip"), true},
        {archive("/downloads/builds/a/b-c_d.E.zip"), true},
        {archive("/downloads/builds/AZaz09-._/z.Z"), true},
        {archive("/downloads/builds/a@.zip"), false},
        {archive("/downloads/builds/a[.zip"), false},
        {archive("/downloads/builds/a{.zip"), false},
        {archive("/downloads/builds/"), false},
        {archive("/downloads/builds//a.zip"), false},
        {archive("/downloads/builds/a.zip/"), false},
        {archive("/downloads/builds/../a.zip"), false},
        {archive("/downloads/builds/./a.zip"), false},
        {archive("/downloads/builds/a b.zip"), false},
        {archive("/downloads/builds/a%20.zip"), false},
        {archive("/downloads/other/a.zip"), false},
        {archive("/downloads/builds/a.zip", 0), false},
        {archive("/downloads/builds/a.zip", 1, std::string(64, 'A')), false},
        {archive("/downloads/builds/a.zip", 1, std::string(63, 'a')), false},
        {archive("/downloads/builds/" + std::string(494, 'a')), true},
        {archive("/downloads/builds/" + std::string(495, 'a')), false},
    };
    for (const Case& c : cases) EXPECT_EQ(validate_release_archive(c.archive), c.valid) << c.archive.url;
}

TEST(ReleaseManifest, Judgement) {
    EXPECT_TRUE(judge_release_manifest(good_manifest(), kRunning, "windows-x64"));
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(ReleaseManifest&);
    };
    // Each change breaks one rule of an otherwise good manifest. 2026.11.6.99 is older because day
    // 6 is below 7 before the 99 is looked at. The last row damages the Linux archive while
    // Windows is judged, so entries for other platforms count as well.
    const Case refusals[] = {
        {"schema 2", [](ReleaseManifest& m) { m.schema = 2; }},
        {"bad time", [](ReleaseManifest& m) { m.published_at = "2026-12-01 10:00:00Z"; }},
        {"same release", [](ReleaseManifest& m) { m.release_id = "2026.11.7.7"; }},
        {"older release", [](ReleaseManifest& m) { m.release_id = "2026.11.6.99"; }},
        {"bad release", [](ReleaseManifest& m) { m.release_id = "2027.2.30.1"; }},
        {"no entry", [](ReleaseManifest& m) { m.platforms.erase("windows-x64"); }},
        {"bad entry", [](ReleaseManifest& m) { m.platforms["windows-x64"].bytes = 0; }},
        {"capital key", [](ReleaseManifest& m) { m.platforms["Linux"] = m.platforms["linux-x64"]; }},
        {"long key", [](ReleaseManifest& m) { m.platforms[std::string(65, 'a')] = m.platforms["linux-x64"]; }},
        {"other bad archive", [](ReleaseManifest& m) { m.platforms["linux-x64"].sha256 = "x"; }},
    };
    for (const Case& c : refusals) {
        // A fresh copy for each case, so that one change cannot hide the effect of the next.
        ReleaseManifest m = good_manifest();
        c.change(m);
        EXPECT_FALSE(judge_release_manifest(m, kRunning, "windows-x64")) << c.what;
    }
    ReleaseManifest m = good_manifest();
    // One step above the running release in the last part alone, which is enough to count as
    // newer.
    m.release_id = "2026.11.7.8";
    // 64 characters is the longest platform key accepted; the refusals above use 65.
    m.platforms[std::string(64, 'a')] = m.platforms["linux-x64"];
    EXPECT_TRUE(judge_release_manifest(m, kRunning, "windows-x64"));
    // The same manifest is refused when it has no entry for the platform asked about.
    EXPECT_FALSE(judge_release_manifest(m, kRunning, "macos"));
}

}  // namespace
}  // namespace tovek::settings
