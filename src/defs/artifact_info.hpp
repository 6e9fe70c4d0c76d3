#pragma once
// The description every published artifact carries (name, title, authors,
// licence, provenance), its rules, and the canonical text of a standalone
// description as the native audio and model payloads embed it. Formats that
// embed an Info in their own documents use their own codecs and only call
// validate_artifact_info.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/writer.hpp"
#include "platform/json/value.hpp"

namespace tovek::defs {

struct Origin {
    std::string format;
    std::string name;
    std::string sha256;                            // "sha256:" and 64 lower-case hex digits
    std::map<std::string, std::string> operations;  // kept sorted by key
    friend bool operator==(const Origin&, const Origin&) = default;
};

struct Info {
    std::string name;
    std::string title;
    std::string description;
    std::vector<std::string> authors;
    std::optional<std::string> license;
    std::vector<Origin> origins;
    friend bool operator==(const Info&, const Info&) = default;
};

inline constexpr std::string_view kInvalidArtifactInfo = "invalid artifact description/name/provenance";
inline constexpr std::string_view kNoncanonicalArtifactInfo = "noncanonical artifact description";
// What the native payloads report for any failure of their embedded description.
inline constexpr std::string_view kInvalidArtifactMetadata = "invalid artifact metadata";

// 1 to 64 bytes of '-', 0-9, a-z, starting and ending with a digit or letter,
// and none of the reserved device names (con, prn, aux, nul, com1..9, lpt1..9).
bool is_valid_artifact_name(std::string_view name) noexcept;

// Every rule of the record, in field order; any failure gives
// kInvalidArtifactInfo (kind InvalidData).
core::Status<> validate_artifact_info(const Info& info);

// The generic JSON value of the record: objects with every field (a missing
// licence as null), keys in byte order.
json::JsonValue artifact_origin_to_json(const Origin& origin);
json::JsonValue artifact_info_to_json(const Info& info);

// Validates, then writes the compact canonical text (keys in byte order).
core::Result<std::string> write_canonical_json(const Info& info);

// The record as a value form of the reading kit (object or array form; the
// licence may be null or, in an object, left out).
struct InfoForm {
    using value_type = Info;
    static json::JsonStatus read(json::Cursor& c, Info& out);
    static json::JsonStatus read(json::BufferedRef v, Info& out);
};

// The compact text in declaration order (name, title, description,
// authors, license, origins; an origin's format, name, sha256, operations),
// the licence written null when absent: the form in which map and mod
// documents embed a description. Checks nothing.
void write_declared(json::Writer& w, const Origin& origin);
void write_declared(json::Writer& w, const Info& info);

// Reads a standalone description and requires it to be exactly its own
// canonical text. Failures: the JSON reader's text with its position, the
// validation text, or kNoncanonicalArtifactInfo (all kind InvalidData).
core::Result<Info> parse_artifact_info(std::string_view bytes);
core::Result<Info> parse_artifact_info(std::span<const std::uint8_t> bytes);

}  // namespace tovek::defs
