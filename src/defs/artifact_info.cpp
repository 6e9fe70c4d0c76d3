/*
 * Checks artifact descriptions and converts them to and from JSON. The field tables drive reading,
 * while two separate paths write: one builds a JSON value with sorted keys for the canonical text,
 * the other streams the fields in declaration order. Parsing a standalone description joins these
 * parts: it decodes the bytes, validates the record, writes it out again and accepts the input
 * only if both texts are identical.
 */
#include "defs/artifact_info.hpp"

#include <array>

#include "defs/identifiers.hpp"
#include "defs/utf8.hpp"
#include "platform/json/kit/forms.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs {

namespace {

// Both limits count bytes, not characters, because they are compared with the size of the UTF-8
// text.
constexpr std::size_t kTextMax = 4096;
constexpr std::size_t kDescriptionMax = 16384;

// Length within [min, max] bytes, well-formed UTF-8, and no control
// character; tab and line feed pass where `allow_tab_lf`.
bool is_valid_text(std::string_view text, std::size_t min, std::size_t max, bool allow_tab_lf = false) noexcept {
    if (text.size() < min || text.size() > max) return false;
    for (std::size_t at = 0; at < text.size();) {
        const auto d = utf8::decode(text, at);
        if (!d.valid) return false;
        if (is_control_character(d.cp) && !(allow_tab_lf && (d.cp == U'\t' || d.cp == U'\n'))) return false;
        at += d.size;
    }
    return true;
}

// The minimum of 1 means an empty string fails wherever this check is used.
bool is_valid_short_text(std::string_view text) noexcept { return is_valid_text(text, 1, kTextMax); }

bool is_valid_origin(const Origin& o) noexcept {
    if (!is_valid_short_text(o.format) || !is_valid_short_text(o.name)) return false;
    if (!parse_sha256_identity(o.sha256).ok()) return false;
    // Keys follow the same rule as values, so an empty operation name is refused. An origin
    // without operations passes.
    for (const auto& [key, value] : o.operations) {
        if (!is_valid_short_text(key) || !is_valid_short_text(value)) return false;
    }
    return true;
}

bool is_valid_info(const Info& info) noexcept {
    if (!is_valid_artifact_name(info.name)) return false;
    if (!is_valid_short_text(info.title)) return false;
    // The description is the one text that may be empty and may hold tabs and line feeds. Empty
    // author and origin lists pass as well.
    if (!is_valid_text(info.description, 0, kDescriptionMax, true)) return false;
    for (const auto& author : info.authors) {
        if (!is_valid_short_text(author)) return false;
    }
    // An absent licence is valid, but one that is present must not be empty.
    if (info.license && !is_valid_short_text(*info.license)) return false;
    for (const auto& origin : info.origins) {
        if (!is_valid_origin(origin)) return false;
    }
    return true;
}

constexpr std::array<std::string_view, 4> kReservedNames = {"con", "prn", "aux", "nul"};

// Comparing with lower-case names is enough because is_valid_artifact_name has refused upper-case
// letters before it calls this. The length test comes first so that name[3] exists; "com1" is
// reserved, while "com0" and "com10" are not.
bool is_reserved_device_name(std::string_view name) noexcept {
    for (auto reserved : kReservedNames) {
        if (name == reserved) return true;
    }
    return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) && name[3] >= '1' &&
           name[3] <= '9';
}

// --- reading -------------------------------------------------------------------

using json::field;
using json::Presence;
namespace form = json::form;

constexpr json::FieldDesc kOriginFields[] = {
    field<&Origin::format, form::Str>("format"),
    field<&Origin::name, form::Str>("name"),
    field<&Origin::sha256, form::Str>("sha256"),
    field<&Origin::operations, form::Map<form::Str>>("operations"),
};
// Has to stand before kInfoFields, which takes its address as a template argument.
constexpr json::RecordOf<Origin> kOriginRecord{{"Origin", {}, kOriginFields}};

// Each entry ties a JSON key to a member and to the form its value must have. A new member of Info
// also needs a place in artifact_info_to_json, or it would be missing from the canonical text, and
// in write_declared.
constexpr json::FieldDesc kInfoFields[] = {
    field<&Info::name, form::Str>("name"),
    field<&Info::title, form::Str>("title"),
    field<&Info::description, form::Str>("description"),
    field<&Info::authors, form::List<form::Str>>("authors"),
    field<&Info::license, form::Opt<form::Str>>("license", Presence::Optional),
    field<&Info::origins, form::List<form::Rec<&kOriginRecord>>>("origins"),
};
constexpr json::RecordOf<Info> kInfoRecord{{"Info", {}, kInfoFields}};

}  // namespace

bool is_valid_artifact_name(std::string_view name) noexcept {
    if (name.empty() || name.size() > 64) return false;
    const auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
    for (char c : name) {
        if (!alnum(c) && c != '-') return false;
    }
    // The empty case has already returned, so front and back are defined. Hyphens inside may
    // repeat: "a--b" passes, "-a" does not.
    if (!alnum(name.front()) || !alnum(name.back())) return false;
    return !is_reserved_device_name(name);
}

core::Status<> validate_artifact_info(const Info& info) {
    if (!is_valid_info(info)) return core::fail(core::invalid_data(std::string(kInvalidArtifactInfo)));
    return core::ok_unit;
}

json::JsonValue artifact_origin_to_json(const Origin& origin) {
    json::JsonValue::Object operations;
    operations.reserve(origin.operations.size());
    // std::map iterates in key order and std::string compares as unsigned bytes, so the operations
    // arrive already in byte order.
    for (const auto& [key, value] : origin.operations) {
        operations.push_back({key, json::JsonValue::string(value)});
    }
    // Here "operations" comes before "sha256", the reverse of write_declared. The canonical text
    // depends on this form, so the two orders must not be mixed up.
    return json::JsonValue::object({
        {"format", json::JsonValue::string(origin.format)},
        {"name", json::JsonValue::string(origin.name)},
        {"operations", json::JsonValue::object(std::move(operations))},
        {"sha256", json::JsonValue::string(origin.sha256)},
    });
}

json::JsonValue artifact_info_to_json(const Info& info) {
    json::JsonValue::Array authors;
    authors.reserve(info.authors.size());
    for (const auto& author : info.authors) authors.push_back(json::JsonValue::string(author));
    json::JsonValue::Array origins;
    origins.reserve(info.origins.size());
    for (const auto& origin : info.origins) origins.push_back(artifact_origin_to_json(origin));
    // The licence key is present even without a licence, so one record has just one canonical
    // text.
    return json::JsonValue::object({
        {"authors", json::JsonValue::array(std::move(authors))},
        {"description", json::JsonValue::string(info.description)},
        {"license", info.license ? json::JsonValue::string(*info.license) : json::JsonValue()},
        {"name", json::JsonValue::string(info.name)},
        {"origins", json::JsonValue::array(std::move(origins))},
        {"title", json::JsonValue::string(info.title)},
    });
}

// Both overloads only decode through the field table and do not call validate_artifact_info; a
// caller that needs the rules enforced has to call it on the result.
json::JsonStatus InfoForm::read(json::Cursor& c, Info& out) { return json::read_record(c, kInfoRecord, &out); }
json::JsonStatus InfoForm::read(json::BufferedRef v, Info& out) { return json::read_record(v, kInfoRecord, &out); }

void write_declared(json::Writer& w, const Origin& origin) {
    w.begin_object();
    w.key("format");
    w.string(origin.format);
    w.key("name");
    w.string(origin.name);
    w.key("sha256");
    w.string(origin.sha256);
    w.key("operations");
    w.begin_object();
    for (const auto& [key, value] : origin.operations) {
        w.key(key);
        w.string(value);
    }
    w.end_object();
    w.end_object();
}

void write_declared(json::Writer& w, const Info& info) {
    w.begin_object();
    w.key("name");
    w.string(info.name);
    w.key("title");
    w.string(info.title);
    w.key("description");
    w.string(info.description);
    w.key("authors");
    w.begin_array();
    for (const auto& author : info.authors) w.string(author);
    w.end_array();
    // The key is written in both cases, so each branch must supply exactly one value after it.
    w.key("license");
    if (info.license) {
        w.string(*info.license);
    } else {
        w.null();
    }
    w.key("origins");
    w.begin_array();
    for (const auto& origin : info.origins) write_declared(w, origin);
    w.end_array();
    w.end_object();
}

core::Result<std::string> write_canonical_json(const Info& info) {
    // Validation comes first, so an invalid record returns its error before any text is produced.
    TOVEK_TRY_STATUS(validate_artifact_info(info));
    std::string out;
    out.reserve(128);
    json::Sink sink = json::Sink::into(out);
    json::Writer writer(sink);
    json::write_json_value(writer, artifact_info_to_json(info));
    return out;
}

core::Result<Info> parse_artifact_info(std::string_view bytes) {
    // The reader accepts more than the canonical form, so success here does not settle the matter.
    // Its error is returned first, ahead of any validation error.
    auto read = json::read_document<form::Rec<&kInfoRecord>>(bytes);
    if (!read.ok()) return core::fail(core::invalid_data(read.error().to_string()));
    TOVEK_TRY(std::string canonical, write_canonical_json(*read));
    // Catches input that is valid but spelled differently. A document that leaves out "license"
    // decodes well, yet is written again with "license":null, so the texts differ and it is
    // refused. Extra spaces or another key order fail in the same way. Bytes that pass can
    // therefore be compared or hashed in place of the record.
    if (canonical != bytes) return core::fail(core::invalid_data(std::string(kNoncanonicalArtifactInfo)));
    return std::move(read).value();
}

core::Result<Info> parse_artifact_info(std::span<const std::uint8_t> bytes) {
    // Views the same bytes as characters without copying them; the view is needed only during the
    // call, since the returned Info owns its strings.
    return parse_artifact_info(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tovek::defs
