/*
 * Builds small containers byte by byte, alters them and checks which error text the reader gives.
 * An intact two-section map is the starting point, and a helper drives the reader in the order it
 * needs: the header, a directory cursor made from that header, the entries one by one, and then
 * the finish. Further tests look at what accepted entries report and at a payload that is shorter
 * on a later call. The last one decodes section bodies, where the lengths are judged before the
 * bytes.
 */
#include "map/container.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "container_builder.hpp"
#include "map/lz4_body.hpp"

namespace tovek::map::container_test {
namespace {

using test::BuiltSection;
using test::ContainerBuilder;

// Copies the characters without a terminating NUL, so "{}" gives a body of exactly 2 bytes.
std::vector<std::uint8_t> text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The intact map has a geometry body of 8 bytes and an info body of 2, so the directory ends at 80
// + 2 * 56 = 192 and the payload at 202. The tests reach geometry as sections[0] and info as
// sections[1] and count on these sizes, so a change here shifts what they check.
ContainerBuilder disk_map() {
    ContainerBuilder b;
    b.sections.push_back({"tovek.geometry", std::vector<std::uint8_t>(8, 0)});
    b.sections.push_back({"tovek.info", text_bytes("{}")});
    return b;
}

// Opens the payload and walks the whole directory; the first failure's text,
// or "" when everything passed.
std::string walk(const std::vector<std::uint8_t>& payload, PayloadKind kind, std::vector<SectionDirectoryEntry>* out = nullptr) {
    auto header = read_native_map_header(payload, kind);
    if (!header) return std::string(header.error().text);
    // This step gets the payload's length but not its bytes, so the section count can be judged
    // before an entry is read. Three entries would need 80 + 3 * 56 = 248 bytes, more than the 202
    // of the intact map.
    auto cursor = read_section_directory(*header, payload.size(), kind);
    if (!cursor) return std::string(cursor.error().text);
    while (!cursor->walk_done()) {
        // The payload is handed in again on every step, so the cursor can meet a different length
        // halfway; a later test makes use of that.
        auto e = cursor->next_entry(payload);
        if (!e) return std::string(e.error().text);
        // Entries accepted before a failure stay in the list, so it is complete only when the
        // returned text is empty.
        if (out) out->push_back(*e);
    }
    // Comes after the last entry, since only then is it known where the last body ends and whether
    // the payload goes on beyond it.
    auto end = cursor->finish(payload.size());
    if (!end) return std::string(end.error().text);
    return "";
}

struct Case {
    const char* what;
    // Edits the builder before build() runs, so offsets and the count follow added or removed
    // sections unless an override says otherwise.
    std::function<void(ContainerBuilder&)> change;
    // The magic has to fit the kind asked for: TMAP for a disk map, TCTX for a description, TSTA
    // for a world state. Rows that read one of the last two therefore set the magic too.
    PayloadKind kind;
    const char* message;
};

// Many faults share one text, so a row must get past the earlier checks for its message to mean
// anything. The kinds differ in how few sections they accept: a description with info alone and a
// world state with geometry alone pass, while a disk map with one section is refused. For chunks,
// 64x32x32 has a product of 65536 and passes, but 64x64x32 has 131072 and does not; 4 and 24 are
// refused as side lengths.
TEST(NativeContainer, StructuralChecksInOrder) {
    // Rows that must pass keep the names in ascending byte order, which is why "notes" and "a" are
    // inserted in front and scene, water and "z9" are appended. Hydrology after info breaks that
    // order, and a duplicate does not ascend either. The padding row passes an explicit length of
    // 12, as the literal would otherwise end at its NUL and the x behind it would be lost. In the
    // row named offset overflow, the info entry says offset 200 - 200 = 0 and stored length 2 - 3,
    // which wraps to 2^64 - 1.
    const std::vector<Case> cases = {
        {"valid disk map", [](ContainerBuilder&) {}, PayloadKind::DiskMap, ""},
        {"description given to a disk reader", [](ContainerBuilder& b) { b.magic = "TCTX"; }, PayloadKind::DiskMap,
         "unsupported native map magic/version/flags"},
        {"version 11", [](ContainerBuilder& b) { b.version = 11; }, PayloadKind::DiskMap,
         "unsupported native map magic/version/flags"},
        {"flags", [](ContainerBuilder& b) { b.flags = 1; }, PayloadKind::DiskMap,
         "unsupported native map magic/version/flags"},
        {"reserved 16", [](ContainerBuilder& b) { b.reserved16 = 1; }, PayloadKind::DiskMap,
         "unsupported native map magic/version/flags"},
        {"reserved 64", [](ContainerBuilder& b) { b.reserved64 = 1; }, PayloadKind::DiskMap,
         "unsupported native map magic/version/flags"},
        {"empty x", [](ContainerBuilder& b) { b.max[0] = b.min[0]; }, PayloadKind::DiskMap, "invalid world bounds"},
        {"negative minima", [](ContainerBuilder& b) { b.min[0] = b.min[1] = b.min[2] = -1000; }, PayloadKind::DiskMap, ""},
        {"chunks 64x32x32", [](ContainerBuilder& b) { b.chunk[0] = 64; b.chunk[1] = 32; b.chunk[2] = 32; }, PayloadKind::DiskMap, ""},
        {"chunks 64x64x32", [](ContainerBuilder& b) { b.chunk[0] = 64; b.chunk[1] = 64; b.chunk[2] = 32; }, PayloadKind::DiskMap,
         "invalid native chunk dimensions"},
        {"chunks 4x8x8", [](ContainerBuilder& b) { b.chunk[0] = 4; b.chunk[1] = 8; b.chunk[2] = 8; }, PayloadKind::DiskMap,
         "invalid native chunk dimensions"},
        {"chunks 24x8x8", [](ContainerBuilder& b) { b.chunk[0] = 24; b.chunk[1] = 8; b.chunk[2] = 8; }, PayloadKind::DiskMap,
         "invalid native chunk dimensions"},
        {"single section disk map", [](ContainerBuilder& b) { b.sections.pop_back(); }, PayloadKind::DiskMap,
         "invalid map section directory"},
        {"count beyond the payload", [](ContainerBuilder& b) { b.count_override = 1000; }, PayloadKind::DiskMap,
         "invalid map section directory"},
        {"count that overflows", [](ContainerBuilder& b) { b.count_override = INT64_MAX; }, PayloadKind::DiskMap,
         "invalid map section directory"},
        // 202 bytes hold (202 - 80) / 56 = 2 entries.
        {"count one past what fits", [](ContainerBuilder& b) { b.count_override = 3; }, PayloadKind::DiskMap,
         "invalid map section directory"},
        {"one-byte editorial name",
         [](ContainerBuilder& b) { b.sections.insert(b.sections.begin(), BuiltSection{"a", {1}, 0, 0, 0}); },
         PayloadKind::DiskMap, ""},
        {"editorial name with z and 9", [](ContainerBuilder& b) { b.sections.push_back(BuiltSection{"z9", {1}, 0, 0, 0}); },
         PayloadKind::DiskMap, ""},
        {"identifier without NUL", [](ContainerBuilder& b) { b.sections[0].full_identifier = true; }, PayloadKind::DiskMap,
         "invalid map section identifier"},
        {"identifier not UTF-8", [](ContainerBuilder& b) { b.sections[0].name = "\xC3("; }, PayloadKind::DiskMap,
         "invalid map section identifier"},
        {"identifier UTF-8 but not allowed", [](ContainerBuilder& b) { b.sections[0].name = "\xC3\xA9"; }, PayloadKind::DiskMap,
         "invalid/duplicate map section identifier or flags"},
        {"empty name", [](ContainerBuilder& b) { b.sections.insert(b.sections.begin(), BuiltSection{"", {1}, 0, 0, 0}); },
         PayloadKind::DiskMap, "invalid/duplicate map section identifier or flags"},
        {"upper case", [](ContainerBuilder& b) { b.sections[1].name = "tovek.Info"; }, PayloadKind::DiskMap,
         "invalid/duplicate map section identifier or flags"},
        {"duplicate", [](ContainerBuilder& b) { b.sections.push_back(b.sections[1]); }, PayloadKind::DiskMap,
         "invalid/duplicate map section identifier or flags"},
        {"scene before info",
         [](ContainerBuilder& b) { b.sections.insert(b.sections.begin() + 1, BuiltSection{"tovek.scene", text_bytes("{}")}); },
         PayloadKind::DiskMap, "invalid/duplicate map section identifier or flags"},
        {"scene after info", [](ContainerBuilder& b) { b.sections.push_back(BuiltSection{"tovek.scene", text_bytes("{}")}); },
         PayloadKind::DiskMap, ""},
        {"info after scene",
         [](ContainerBuilder& b) { b.sections.push_back(BuiltSection{"tovek.hydrology", text_bytes("{}")}); },
         PayloadKind::DiskMap, "invalid/duplicate map section identifier or flags"},
        {"padding after name", [](ContainerBuilder& b) { b.sections[1].name = std::string("tovek.info\0x", 12); }, PayloadKind::DiskMap,
         "invalid/duplicate map section identifier or flags"},
        {"reserved entry byte", [](ContainerBuilder& b) { b.sections[1].reserved_byte = 1; }, PayloadKind::DiskMap,
         "invalid/duplicate map section identifier or flags"},
        {"required 2", [](ContainerBuilder& b) { b.sections[1].required = 2; }, PayloadKind::DiskMap,
         "invalid/duplicate map section identifier or flags"},
        {"gap before first body", [](ContainerBuilder& b) { b.sections[0].offset_shift = 1; }, PayloadKind::DiskMap,
         "noncontiguous map sections"},
        {"zero-length body", [](ContainerBuilder& b) { b.sections[1].body.clear(); b.sections[1].decoded = 1; }, PayloadKind::DiskMap,
         "noncontiguous map sections"},
        {"body past the end", [](ContainerBuilder& b) { b.sections[1].stored_shift = 1; b.sections[1].decoded = 2; }, PayloadKind::DiskMap,
         "noncontiguous map sections"},
        {"offset overflow", [](ContainerBuilder& b) { b.sections[1].stored_shift = -3; b.sections[1].offset_shift = -200; }, PayloadKind::DiskMap,
         "noncontiguous map sections"},
        {"trailing byte", [](ContainerBuilder& b) { b.trailer.push_back(0); }, PayloadKind::DiskMap, "trailing native map data"},
        {"water in a description",
         [](ContainerBuilder& b) { b.magic = "TCTX"; b.sections[0] = BuiltSection{"tovek.water", std::vector<std::uint8_t>(16)}; },
         PayloadKind::MapDescription, "map section belongs to a different payload kind"},
        {"info in a world state", [](ContainerBuilder& b) { b.magic = "TSTA"; }, PayloadKind::WorldState,
         "map section belongs to a different payload kind"},
        {"optional geometry", [](ContainerBuilder& b) { b.sections[0].required = 0; }, PayloadKind::DiskMap, "invalid geometry section"},
        {"compressed geometry", [](ContainerBuilder& b) { b.sections[0].codec = 1; }, PayloadKind::DiskMap, "invalid geometry section"},
        {"optional water",
         [](ContainerBuilder& b) { b.sections.push_back(BuiltSection{"tovek.water", std::vector<std::uint8_t>(16), 0, 0, 0}); },
         PayloadKind::DiskMap, "invalid water section"},
        {"water lengths differ",
         [](ContainerBuilder& b) { b.sections.push_back(BuiltSection{"tovek.water", std::vector<std::uint8_t>(16), 17}); },
         PayloadKind::DiskMap, "invalid water section"},
        {"unknown optional tovek section",
         [](ContainerBuilder& b) { b.sections.push_back(BuiltSection{"tovek.x", {1}, 0, 0, 0}); }, PayloadKind::DiskMap,
         "unsupported required map section"},
        {"optional known tovek section", [](ContainerBuilder& b) { b.sections[1].required = 0; }, PayloadKind::DiskMap,
         "unsupported required map section"},
        {"unknown required tovek section",
         [](ContainerBuilder& b) { b.sections.push_back(BuiltSection{"tovek.x", {1}}); }, PayloadKind::DiskMap,
         "unsupported required map section"},
        {"editorial section", [](ContainerBuilder& b) { b.sections.insert(b.sections.begin(), BuiltSection{"notes", {1}, 0, 0, 0}); },
         PayloadKind::DiskMap, ""},
        {"required editorial section",
         [](ContainerBuilder& b) { b.sections.insert(b.sections.begin(), BuiltSection{"notes", {1}}); }, PayloadKind::DiskMap,
         "unsupported required map section"},
        {"description with only info",
         [](ContainerBuilder& b) { b.magic = "TCTX"; b.sections.erase(b.sections.begin()); }, PayloadKind::MapDescription, ""},
        {"world state with geometry only",
         [](ContainerBuilder& b) { b.magic = "TSTA"; b.sections.pop_back(); }, PayloadKind::WorldState, ""},
    };
    for (const Case& c : cases) {
        // A new builder for each row keeps one row's change from reaching the next.
        ContainerBuilder b = disk_map();
        c.change(b);
        EXPECT_EQ(walk(b.build(), c.kind), c.message) << c.what;
    }
}

// A payload of 79 bytes is one short of the header and is refused for its length, although its
// zero bytes hold no valid magic either. With no sections the payload is exactly the 80-byte
// header, which is accepted, and the directory step then refuses the count of 0.
TEST(NativeContainer, ShortPayloads) {
    EXPECT_EQ(walk(std::vector<std::uint8_t>(79), PayloadKind::DiskMap), "invalid map length");
    ContainerBuilder b = disk_map();
    b.sections.clear();
    EXPECT_EQ(walk(b.build(), PayloadKind::DiskMap), "invalid map section directory");
}

// Puts one section of each role into a single map. "notes" goes in front and water at the end to
// keep the names ascending, so geometry moves to index 1 and info to index 2.
TEST(NativeContainer, EntriesReportTheirRoles) {
    ContainerBuilder b = disk_map();
    b.sections.insert(b.sections.begin(), BuiltSection{"notes", {1, 2}, 0, 0, 0});
    b.sections.push_back({"tovek.water", std::vector<std::uint8_t>(16)});
    std::vector<SectionDirectoryEntry> entries;
    ASSERT_EQ(walk(b.build(), PayloadKind::DiskMap, &entries), "");
    // Stops the test on a wrong count, because the lines below index up to entry 3.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].role, SectionRole::Editorial);
    // The name ends at the first NUL, so the padding of the 24-byte field is not part of it.
    EXPECT_EQ(entries[0].name(), "notes");
    EXPECT_EQ(entries[1].role, SectionRole::Geometry);
    EXPECT_EQ(entries[2].role, SectionRole::Typed);
    EXPECT_EQ(entries[2].typed, TypedSection::Info);
    EXPECT_EQ(entries[3].role, SectionRole::Water);
    // Four entries end at 80 + 224 = 304, and the 2 bytes of "notes" come first, so geometry
    // starts at 306.
    EXPECT_EQ(entries[1].offset, 80u + 4 * 56 + 2);
}

// The header and the cursor are made for the full 202 bytes, and a shorter span is then passed to
// a later step. The cursor must compare against the span it is given, not against the size it was
// made with, or it would read past the end.
TEST(NativeContainer, EntryBeyondAShorterPayloadIsAChangedInput) {
    const auto payload = disk_map().build();
    auto header = read_native_map_header(payload, PayloadKind::DiskMap);
    ASSERT_TRUE(header);
    auto cursor = read_section_directory(*header, payload.size(), PayloadKind::DiskMap);
    ASSERT_TRUE(cursor);
    // Takes the geometry entry, so that the next step is the one for info.
    ASSERT_TRUE(cursor->next_entry(payload));
    // The second entry still fits, but its body does not.
    const std::span<const std::uint8_t> cut(payload.data(), 80 + 2 * 56 + 8);
    // The info entry lies at bytes 136 to 191 and can be read from the 200 that are left. Its body
    // would run from 200 to 202, so the body is what gets refused.
    EXPECT_EQ(cursor->next_entry(cut).error().text, "noncontiguous map sections");
    // A new cursor starts again at the first entry; the header can be used for both.
    auto again = read_section_directory(*header, payload.size(), PayloadKind::DiskMap);
    ASSERT_TRUE(again->next_entry(payload));
    // Here 146 bytes are left, so the info entry itself is cut off after its first 10 bytes. That
    // gives a different text from a body that does not fit.
    EXPECT_EQ(again->next_entry(std::span<const std::uint8_t>(payload.data(), 80 + 56 + 10)).error().text,
              "native input changed during decode");
}

TEST(SectionPayload, CodecRules) {
    // The pattern repeats every 7 bytes, so LZ4 can replace most of it with matches and the block
    // comes out shorter than the input.
    std::vector<std::uint8_t> raw(1000);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i % 7);
    const auto block = compress_if_shorter(raw);
    ASSERT_TRUE(block);

    auto decoded = decode_section_payload(*block, raw.size(), kCodecLz4);
    ASSERT_TRUE(decoded);
    // Decompressed bytes differ from the stored block, so the body holds its own.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), decoded->bytes().begin(), decoded->bytes().end()));

    // A raw body needs equal stored and decoded lengths; the first refusal below is the same call
    // with one byte more.
    auto in_place = decode_section_payload(raw, raw.size(), kCodecRaw);
    ASSERT_TRUE(in_place);
    // A raw body is a view of the stored bytes, not a copy.
    EXPECT_EQ(in_place->bytes().data(), raw.data());

    // The span does not own its bytes, so the vectors it points into have to outlive the table.
    struct Refusal {
        std::span<const std::uint8_t> stored;
        std::uint64_t decoded;
        std::uint8_t codec;
        const char* message;
    };
    // Read as an LZ4 block, the first 1 means no literals and a match, and the next two bytes give
    // a distance of 257. Nothing has been written yet for it to copy from, so decoding fails
    // although 4 stored and 8 decoded bytes are allowed lengths.
    const std::vector<std::uint8_t> four(4, 1);
    // The length and codec rules come before decoding. For 4 stored bytes the limit is 4 * 255 =
    // 1020, so 1024 is refused without a look at the block. The rows with 999 and 1001 pass those
    // rules and fail in the decoder: the first has no room for the last byte, the second ends one
    // byte short.
    const Refusal refusals[] = {
        {raw, raw.size() + 1, kCodecRaw, "invalid map section codec/length"},
        {four, 4, kCodecLz4, "invalid map section codec/length"},          // stored = decoded
        {four, 256 * 4, kCodecLz4, "invalid map section codec/length"},    // ratio above 255
        {four, 8, 2, "invalid map section codec/length"},
        {*block, raw.size() - 1, kCodecLz4, "invalid LZ4 map section"},    // would write past the buffer
        {*block, raw.size() + 1, kCodecLz4, "incorrect map decoded size"}, // short output
        {four, 8, kCodecLz4, "invalid LZ4 map section"},                   // malformed
        {{}, 8, kCodecLz4, "invalid map section codec/length"},
    };
    for (const Refusal& r : refusals) {
        auto result = decode_section_payload(r.stored, r.decoded, r.codec);
        ASSERT_FALSE(result) << r.message;
        EXPECT_EQ(result.error().text, r.message);
    }
    // Exactly 255 times the stored length is allowed by the lengths rule.
    EXPECT_TRUE(codec_lengths_valid(4, 255 * 4, kCodecLz4));
    // The same limit at its smallest: one stored byte may stand for 255 decoded bytes but not for
    // 256.
    EXPECT_TRUE(codec_lengths_valid(1, 255, kCodecLz4));
    EXPECT_FALSE(codec_lengths_valid(1, 256, kCodecLz4));
    EXPECT_TRUE(codec_lengths_valid(UINT64_MAX / 255, UINT64_MAX - 1, kCodecLz4));  // 255 x stored needs 65 bits
}

}  // namespace
}  // namespace tovek::map::container_test
