#pragma once
// The release manifest that the update check fetches, its reader, and the
// rules by which the check decides that a newer release can be offered.
// The client only reads manifests; it never writes one.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/error.hpp"

namespace tovek::settings {

struct Archive {
    std::string url;  // path on the release server, "/downloads/builds/..."
    std::uint64_t bytes = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
    friend bool operator==(const Archive&, const Archive&) = default;
};

struct Protocol {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    friend bool operator==(const Protocol&, const Protocol&) = default;
};

struct ReleaseManifest {
    std::uint32_t schema = 0;
    std::string release_id;
    std::string published_at;
    Protocol protocol;
    std::map<std::string, Archive> platforms;  // by platform name; a repeated name keeps the later entry
    friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
};

// Year, month, day and build; compared part by part, the first that differs
// deciding.
struct ReleaseId {
    std::uint32_t year = 0;
    std::uint32_t month = 0;
    std::uint32_t day = 0;
    std::uint32_t build = 0;
    friend auto operator<=>(const ReleaseId&, const ReleaseId&) = default;
};

// The body of the manifest response: exactly one JSON value, white space
// after it, containers nested at most 127 deep.
json::JsonResult<ReleaseManifest> read_release_manifest(std::string_view body);

// Four "."-separated parts of 1 to 10 decimal digits: a year 1..9999, a
// month 1..12, a day of that month (Gregorian leap years) and a 32-bit build.
std::optional<ReleaseId> parse_release_id(std::string_view text);
// "YYYY-MM-DDTHH:MM:SSZ" naming a real calendar date and time of day.
bool valid_published_at(std::string_view text);
// Non-zero size, 64 lower-case hex digits, and a url of at most 512 bytes
// under "/downloads/builds/" of plain segments.
bool validate_release_archive(const Archive& archive);
// True when at least one entry is bad: a name that is not 1 to 64 of
// a-z, 0-9 and "-", or an archive that fails validate_release_archive.
bool check_release_platform_keys(const std::map<std::string, Archive>& platforms);

// Whether the manifest offers an update over the running release for the
// running platform: schema 1, a valid publication time, a valid and newer
// release id, a valid archive for the platform, and every platform entry
// sound. Any failed rule means no update.
bool judge_release_manifest(const ReleaseManifest& manifest, const ReleaseId& running, std::string_view platform);

}  // namespace tovek::settings
