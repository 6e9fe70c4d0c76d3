/*
 * Reads a release manifest from JSON and decides whether it offers the running client a newer
 * build. The reader fills the record through constexpr field tables and checks forms only, so a
 * manifest that reads well can still be refused. judge_release_manifest then applies the rules to
 * the finished record, using the text validators above it, which share no state and answer with
 * plain values instead of error texts.
 */
#include "settings/release_manifest.hpp"

#include "platform/json/kit/forms.hpp"

namespace tovek::settings {
namespace {

using namespace json;

constexpr FieldDesc kArchiveFields[] = {
    field<&Archive::url, form::Str>("url"),
    field<&Archive::bytes, form::U64>("bytes"),
    field<&Archive::sha256, form::Str>("sha256"),
};
constexpr RecordOf<Archive> kArchive{{"Archive", {}, kArchiveFields}};

constexpr FieldDesc kProtocolFields[] = {
    field<&Protocol::major, form::U8>("major"),
    field<&Protocol::minor, form::U8>("minor"),
};
constexpr RecordOf<Protocol> kProtocol{{"Protocol", {}, kProtocolFields}};

// release_id and published_at are read as bare strings, so a malformed one passes the read and is
// refused only in judge_release_manifest.
constexpr FieldDesc kManifestFields[] = {
    field<&ReleaseManifest::schema, form::U32>("schema"),
    field<&ReleaseManifest::release_id, form::Str>("release_id"),
    field<&ReleaseManifest::published_at, form::Str>("published_at"),
    field<&ReleaseManifest::protocol, form::Rec<&kProtocol>>("protocol"),
    field<&ReleaseManifest::platforms, form::Map<form::Rec<&kArchive>>>("platforms"),
};
constexpr RecordOf<ReleaseManifest> kManifest{{"Manifest", {}, kManifestFields}};

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_lower_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// The default branch also takes numbers that are no month, so valid_date tests the month before it
// calls this. Century years are leap only when divisible by 400: February has 29 days in 2000 and
// 28 in 1900.
std::uint32_t days_in_month(std::uint32_t year, std::uint32_t month) noexcept {
    switch (month) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
        default: return 31;
    }
}

bool valid_date(std::uint32_t year, std::uint32_t month, std::uint32_t day) noexcept {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// The decimal value of text[at, at + n), all of whose bytes are digits.
std::uint32_t digits_at(std::string_view text, std::size_t at, std::size_t n) noexcept {
    // Neither digits nor overflow are checked here: valid_published_at calls this only after its
    // shape test, with at most four digits.
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + static_cast<std::uint32_t>(text[i] - '0');
    return v;
}

}  // namespace

JsonResult<ReleaseManifest> read_release_manifest(std::string_view body) {
    return read_document<form::Rec<&kManifest>>(body);
}

// Cuts the text at the dots and converts one part per round; the round that finds no further dot
// is the last. "2024.2.29.7" gives 2024, 2, 29 and 7, "2023.2.29.7" fails on the date, and a
// trailing dot fails because it leaves an empty part.
std::optional<ReleaseId> parse_release_id(std::string_view text) {
    std::uint32_t parts[4] = {};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // Ten digits hold every 32-bit value; leading zeros count towards the
        // ten like any other digit.
        if (count == 4 || part.empty() || part.size() > 10) return std::nullopt;
        std::uint64_t v = 0;
        for (const char c : part) {
            if (!is_digit(c)) return std::nullopt;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
            // Testing after each digit keeps v within 32 bits before the next multiplication, so
            // the 64-bit value cannot wrap.
            if (v > UINT32_MAX) return std::nullopt;
        }
        parts[count++] = static_cast<std::uint32_t>(v);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Too few parts are caught here; a fifth is refused inside the loop, before it could be
    // written past the array.
    if (count != 4 || !valid_date(parts[0], parts[1], parts[2])) return std::nullopt;
    return ReleaseId{parts[0], parts[1], parts[2], parts[3]};
}

bool valid_published_at(std::string_view text) {
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    // Equal length is what makes every index below valid, including the fixed offsets given to
    // digits_at.
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == 'd' ? !is_digit(text[i]) : text[i] != kShape[i]) return false;
    }
    // The offsets follow kShape: date parts at 0, 5 and 8, time parts at 11, 14 and 17. A leap
    // second written as 60 is refused.
    return valid_date(digits_at(text, 0, 4), digits_at(text, 5, 2), digits_at(text, 8, 2)) &&
           digits_at(text, 11, 2) <= 23 && digits_at(text, 14, 2) <= 59 && digits_at(text, 17, 2) <= 59;
}

bool validate_release_archive(const Archive& archive) {
    if (archive.bytes == 0 || archive.sha256.size() != 64) return false;
    for (const char c : archive.sha256) {
        if (!is_lower_hex(c)) return false;
    }
    constexpr std::string_view kPrefix = "/downloads/builds/";
    const std::string_view url = archive.url;
    if (url.size() > 512 || !url.starts_with(kPrefix)) return false;
    for (const char c : url) {
        // Percent signs, question marks and backslashes are outside this set, so the segment test
        // below sees no escaped dots or slashes.
        const bool plain = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                           c == '.' || c == '_' || c == '/';
        if (!plain) return false;
    }
    // Segments after the leading "/": none empty, none "." or "..".
    std::size_t start = 1;
    // A url that is only the prefix, or that ends in a slash, fails here, since the segment after
    // its last slash is empty.
    for (;;) {
        const std::size_t slash = url.find('/', start);
        const std::string_view segment = url.substr(start, slash == url.npos ? url.npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == url.npos) return true;
        start = slash + 1;
    }
}

// The answer is the reverse of the other checks: true reports a fault, and an empty map gives
// false.
bool check_release_platform_keys(const std::map<std::string, Archive>& platforms) {
    for (const auto& [name, archive] : platforms) {
        if (name.empty() || name.size() > 64) return true;
        for (const char c : name) {
            if (!(is_digit(c) || (c >= 'a' && c <= 'z') || c == '-')) return true;
        }
        if (!validate_release_archive(archive)) return true;
    }
    return false;
}

bool judge_release_manifest(const ReleaseManifest& manifest, const ReleaseId& running, std::string_view platform) {
    if (manifest.schema != 1 || !valid_published_at(manifest.published_at)) return false;
    const std::optional<ReleaseId> published = parse_release_id(manifest.release_id);
    // The comparison is strict, so a manifest naming the running release itself is no update.
    if (!published || !(*published > running)) return false;
    const auto entry = manifest.platforms.find(std::string(platform));
    if (entry == manifest.platforms.end() || !validate_release_archive(entry->second)) return false;
    // A bad entry for another platform withholds the update too, even when this platform's archive
    // passed.
    return !check_release_platform_keys(manifest.platforms);
}

}  // namespace tovek::settings
