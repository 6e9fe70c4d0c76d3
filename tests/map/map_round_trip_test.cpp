// The main proof of the map format: a world built through World with
// materials, several water styles, every typed section and two editorial
// ones is exported, encoded and decoded by the real reader, and comes back
// equal; each typed section stored is its value's own canonical text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "document_texts.hpp"
#include "map/document_validation.hpp"
#include "map/le_bytes.hpp"
#include "map/map_export.hpp"
#include "map/native_decoder.hpp"
#include "map/typed_sections.hpp"

namespace tovek::map::map_round_trip_test {
namespace {

const world::WorldBounds kBounds{{-24, -8, 100}, {24, 40, 140}};
const auto kPlenty = [] {
    return core::Result<os::MemoryStatus>(os::MemoryStatus{1ull << 33, 1ull << 33, 1ull << 33});
};

// The lower corner is negative in x and y and far from zero in z, so an offset lost between world
// cells and stored ones changes the result. Columns are 1 to 30 cells high, which keeps them below
// the upper bound.
world::World full_world() {
    world::World w = std::move(*world::World::create(kBounds));
    EXPECT_TRUE(w.set_materials({{"stone", 4, 0, 0, 200, 10, 300}, {"mud", 1, 2, 3, 100, 0, 65535}, {"glass"}}));
    for (std::int64_t z = 100; z < 140; ++z)
        for (std::int64_t x = -24; x < 24; ++x)
            for (std::int64_t y = -8; y < -8 + 1 + (x + 24 + 3 * (z % 11)) % 30; ++y) {
                if ((x * 3 + y + z) % 6 == 0) continue;
                // Materials only on the x >= 8 side, so some chunks carry none.
                const std::uint64_t material = x >= 8 ? 1 + static_cast<std::uint64_t>(y + z) % 3 : 0;
                const std::uint32_t colour = static_cast<std::uint32_t>(x * 77 + y * 5 + z * 3) & 0xFFFFFF;
                // The colour is in the low 24 bits, 3 goes in from bit 24 and the material from
                // bit 32, where 0 means none and 1 the first in the list. Cell {8, -8, 100} gets
                // colour 616 - 40 + 300 = 876 and material 1 + 92 % 3 = 3, glass.
                EXPECT_TRUE(w.set_voxel({x, y, z}, colour | (3ull << 24) | (material << 32)));
            }
    const world::WaterStyle styles[] = {
        {{20, 60, 200}, 255, false, 1},
        {{30, 90, 120}, 128, true, 2},
        {{200, 200, 255}, 40, false, 7},
    };
    // Columns count from the lower corner, not in world cells: z 0 to 5 lies outside 100 to 140.
    for (std::uint64_t x = 0; x < 20; ++x)
        for (std::uint64_t z = 0; z < 6; ++z) {
            world::WaterRegion r;
            r.x0 = x, r.x1 = x + 1, r.z0 = z, r.z1 = z + 1;
            r.bottom = 30 + z % 2;
            r.top = (33 + x % 3) * 256 + 17;
            // Four columns in a row along x share a style, and the next z moves on by one: x 5, z
            // 2 gives (1 + 2) % 3 = 0, the first style.
            r.style = styles[(x / 4 + z) % 3];
            EXPECT_TRUE(w.replace_water_column(x, z, std::span(&r, 1)));
        }
    return w;
}

// Builds a value through the reader's own check, so the fixtures are sections the reader accepts.
// A refused text fails the test and yields a default T, so T needs a default constructor.
template <class T>
T read(std::string_view text) {
    auto v = check_typed_map_section<T>(test::bytes(text));
    EXPECT_TRUE(v) << v.error().text << " " << text;
    return v ? std::move(*v) : T{};
}

MapDocument full_document() {
    MapDocument d;
    d.info = read<defs::Info>(
        R"({"name":"quarry","title":"The \"Quarry\"","description":"Dug\tby hand.\nTwice.","authors":["Ann","Bo"],)"
        R"("license":"CC0","origins":[{"format":"vox","name":"rock.vox","sha256":"sha256:)" +
        std::string(64, 'a') + R"(","operations":{"flip":"x","scale":"2"}}]})");
    d.generator = read<GeneratorRecipe>(
        R"({"generator":"caves","revision":{"kind":"number","value":3},"seed":42,"parameters":{"depth":-5,"width":12}})");
    // The C++ string is raw, so the JSON parser sees the escapes and turns them into the
    // characters 0x08 and 0x01, which the export has to escape again.
    d.mod_data = read<ModData>(R"({"demo.mod/1":{"n":[1,-2,2.5,1e+300],"s":"x\b\u0001","t":true,"u":null}})");
    d.requirements = {"demo.mod", "extra.rules"};
    // Site cells are world cells: -8 is the lowest y and 100 the lowest z of kBounds. The
    // placement below refers to the site pit by name.
    d.sites = read<MapSites>(
        R"({"pit":{"kind":"area","min":{"cell":[-20,-8,100],"offset":[0.0,0.0,0.0]},)"
        R"("max":{"cell":[-10,0,110],"offset":[0.5,0.0,0.25]}},)"
        R"("spawn":{"kind":"point","position":{"cell":[0,20,120],"offset":[0.5,0.0,0.5]},"yaw":7.038531e-26}})");
    d.placement = read<Placement>(R"({"areas":["pit"],"excluded":["pit"]})");
    d.scene = read<defs::Scene>(
        R"({"atmosphere":{"sky":[90,140,250],"horizon":[200,210,220],"light":0.75,"fog_start":8.0,"fog_end":96.0,)"
        R"("render_distance":128.0,"acoustics":{"propagation":true,"sound_speed":343.0,"reflection_range":40.0,)"
        R"("echo_gain":0.5,"reverb_gain":0.25,"decay_seconds":1.5,"damping_hz":8000.0}},)"
        R"("ambience":{"drips":{"gain":0.4,"region":{"min":{"cell":[-20,-8,100],"offset":[0.0,0.0,0.0]},)"
        R"("max":{"cell":[-10,0,110],"offset":[0.0,0.0,0.0]},"fade":6.0}},)"
        R"("lake":{"gain":1.0,"region":null,"water":{"body":1,"fade":12.0}}}})");
    // Soils must name materials of the world, or the reader refuses the map; mud and stone are in
    // full_world's list. Positions here count from the lower corner, unlike those of the sites:
    // the coast from x 47 to 48 is the last column of a world 48 wide, whose own cells end at 24.
    d.hydrology = read<Hydrology>(
        R"({"drag":0.5,"rain":{"rate":0.25,"soils":{"mud":{"capacity":2.0,"infiltration":0.5,"drain_seconds":30.0},)"
        R"("stone":{"capacity":0.5,"infiltration":0.0,"drain_seconds":1.0}},)"
        R"("water":{"color":[20,60,200],"opacity":255,"allow_building":false,"body":1}},)"
        R"("evaporation":{"rate":0.01,"wind_response":1.0},)"
        R"("exchanges":[{"kind":"source","position":[3,40,3],"rate":1.5,)"
        R"("water":{"color":[1,2,3],"opacity":9,"allow_building":true,"body":4}},)"
        R"({"kind":"drain","position":[40,0,30],"rate":0.0},)"
        R"({"kind":"boundary","min":[0,10],"max":[1,20],"level":{"cell":20,"offset":0.5},"response":0.5,)"
        R"("water":{"color":[1,2,3],"opacity":255,"allow_building":false,"body":5}}],)"
        R"("coasts":{"east":{"min":[47,0],"max":[48,40],"level":{"cell":48,"offset":0.0},"response":2.0,)"
        R"("water":{"color":[4,5,6],"opacity":100,"allow_building":false,"body":6}}}})");
    d.editorial["a-notes"] = test::bytes("first notes");
    d.editorial["b-notes"] = std::vector<std::uint8_t>(3000, 'b');
    return d;
}

// Runs an export to its end. A failure is recorded by EXPECT and gives an empty vector, so a
// caller that indexes into the bytes must check for empty first.
std::vector<std::uint8_t> export_bytes(const world::World& w, std::optional<MapDocument> d, PayloadKind kind) {
    auto e = export_native_map(w, std::move(d), kind, kPlenty);
    EXPECT_TRUE(e) << e.error().text;
    if (!e) return {};
    while (!encode_native_map(*e, 64)) {
    }
    auto out = finish_native_map(std::move(*e));
    EXPECT_TRUE(out) << out.error().text;
    return out ? *out : std::vector<std::uint8_t>{};
}

// The decoded bodies of the container's sections, by identifier.
std::map<std::string, std::vector<std::uint8_t>> sections_of(const std::vector<std::uint8_t>& c) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    // The count is a 64-bit number at byte 64 and the entries follow from byte 80, 56 bytes
    // apiece, so entry 2 starts at 80 + 112 = 192.
    for (std::uint64_t i = 0; i < load_u64(&c[64]); ++i) {
        const std::uint8_t* e = &c[80 + 56 * i];
        // The name is read up to its first zero byte.
        const std::string name(reinterpret_cast<const char*>(e));
        // An entry holds the body's offset at 24 and its stored length at 32; the number at 40 and
        // the byte at 48 go to the decoder with those bytes.
        auto body = decode_section_payload(std::span(c).subspan(load_u64(e + 24), load_u64(e + 32)), load_u64(e + 40), e[48]);
        EXPECT_TRUE(body);
        if (body) out[name].assign(body->bytes().begin(), body->bytes().end());
    }
    return out;
}

// Writes the source value again and compares it with the stored body byte for byte. That is
// stricter than comparing parsed values, since key order and number form count too. ASSERT leaves
// this helper only, so the test goes on with its next section.
template <class T>
void expect_rewrites(const std::map<std::string, std::vector<std::uint8_t>>& s, const char* name, const T& value) {
    ASSERT_TRUE(s.contains(name)) << name;
    auto text = write_typed_map_section(value, 1 << 20);
    ASSERT_TRUE(text) << name;
    EXPECT_EQ(std::string(s.at(name).begin(), s.at(name).end()), *text) << name;
}

void write_seed(const char* name, const std::vector<std::uint8_t>& bytes) {
    // Seeds for the map fuzz target, refreshed by hand when the format moves.
    const char* dir = std::getenv("TOVEK_MAP_SEED_DIR");
    // Ordinary runs write nothing. The folder must already exist, since ofstream makes none.
    if (!dir) return;
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(MapRoundTrip, DiskMapComesBackEqual) {
    const world::World w = full_world();
    const MapDocument doc = full_document();
    // Proves the fixture valid first, so that a later failure lies with the export or the reader.
    ASSERT_TRUE(validate_map_document(doc, kBounds)) << validate_map_document(doc, kBounds).error().message();
    const auto bytes = export_bytes(w, doc, PayloadKind::DiskMap);
    ASSERT_FALSE(bytes.empty());
    write_seed("round-trip.tmap", bytes);

    auto map = decode_disk_map(bytes);
    ASSERT_TRUE(map) << map.error().text;
    // ASSERT stops at the first differing cell, so a shifted map does not print thousands of
    // lines.
    for (std::int64_t z = kBounds.min[2]; z < kBounds.max[2]; ++z)
        for (std::int64_t y = kBounds.min[1]; y < kBounds.max[1]; ++y)
            for (std::int64_t x = kBounds.min[0]; x < kBounds.max[0]; ++x)
                ASSERT_EQ(map->world.voxel_at({x, y, z}), w.voxel_at({x, y, z})) << x << " " << y << " " << z;
    EXPECT_EQ(*map->world.materials, *w.materials);
    EXPECT_EQ(map->world.water, w.water);
    EXPECT_EQ(map->world.region_count, w.region_count);
    EXPECT_TRUE(map->document == doc);

    const auto s = sections_of(bytes);
    expect_rewrites(s, "tovek.info", doc.info);
    expect_rewrites(s, "tovek.generator", *doc.generator);
    expect_rewrites(s, "tovek.mod_data", doc.mod_data);
    expect_rewrites(s, "tovek.requirements", doc.requirements);
    expect_rewrites(s, "tovek.placement", *doc.placement);
    expect_rewrites(s, "tovek.sites", doc.sites);
    expect_rewrites(s, "tovek.scene", *doc.scene);
    expect_rewrites(s, "tovek.hydrology", doc.hydrology);
    expect_rewrites(s, "tovek.materials", *w.materials);
    // The control character 0x08 is written as the short escape.
    const auto& mod = s.at("tovek.mod_data");
    // The pattern is a raw string, so it looks for the escapes as they stand in the file: the
    // short form for 0x08, the long one for 0x01, for which JSON has no short form.
    EXPECT_NE(std::string(mod.begin(), mod.end()).find(R"("x\b\u0001")"), std::string::npos);
    EXPECT_EQ(s.at("a-notes"), doc.editorial.at("a-notes"));
    EXPECT_EQ(s.size(), 13u);  // nine typed, geometry, water, two editorial
}

TEST(MapRoundTrip, DescriptionAndWorldState) {
    const world::World w = full_world();
    const auto desc_bytes = export_bytes(w, full_document(), PayloadKind::MapDescription);
    write_seed("description.tmap", desc_bytes);
    auto decoder = open_native_payload(desc_bytes, 1ull << 30, PayloadKind::MapDescription);
    ASSERT_TRUE(decoder) << decoder.error().text;
    // The star reads whether decoding has finished, so this also fails when an unlimited step
    // stops early.
    ASSERT_TRUE(*decoder->step(desc_bytes, UINT64_MAX));
    auto desc = decode_map_description(std::move(*decoder));
    ASSERT_TRUE(desc) << desc.error().text;
    EXPECT_TRUE(*desc->document == full_document());
    EXPECT_EQ(*desc->world.materials, *w.materials);

    const auto state_bytes = export_bytes(w, std::nullopt, PayloadKind::WorldState);
    // World state carries no document of its own, so it is opened together with the description
    // decoded above.
    auto state = open_native_payload(state_bytes, 1ull << 30, PayloadKind::WorldState, &*desc);
    ASSERT_TRUE(state) << state.error().text;
    ASSERT_TRUE(*state->step(state_bytes, UINT64_MAX));
    auto retirement = std::move(*state).retire();
    // The bound turns a disposal that never ends into a failed test.
    int units = 0;
    while (!retirement.step()) ASSERT_LT(++units, 1 << 20);
}

TEST(MapRoundTrip, ExportRefusesWhatTheReaderWould) {
    const world::World w = full_world();
    struct Case {
        const char* what;
        void (*edit)(MapDocument&);
        std::string_view message;
    };
    const Case cases[] = {
        {"empty editorial section", [](MapDocument& d) { d.editorial["notes"] = {}; }, "empty editorial section"},
        {"mod data nested 49 deep",
         [](MapDocument& d) {
             // The empty array is level 1, 46 wraps make 47, and the object with the key deep and
             // the outer mod data object bring it to 49.
             json::JsonValue v = json::JsonValue::array();
             for (int i = 0; i < 46; ++i) v = json::JsonValue::array({std::move(v)});
             d.mod_data = {{"demo.mod/1", json::JsonValue::object({{"deep", std::move(v)}})}};
         },
         kSectionWriteFailed},
        {"text that is not UTF-8", [](MapDocument& d) { d.info.description = "\xC3"; }, "invalid map document"},
    };
    for (const Case& c : cases) {
        MapDocument d = full_document();
        c.edit(d);
        auto e = export_native_map(w, std::move(d), PayloadKind::DiskMap, kPlenty);
        // A refusal may come at once or only when the encoder is finished; both end up in this one
        // string, and "exported" stands for a case that went through.
        std::string message;
        if (!e) {
            message = e.error().text;
        } else {
            while (!encode_native_map(*e, 64)) {
            }
            auto out = finish_native_map(std::move(*e));
            message = out ? "exported" : std::string(out.error().text);
        }
        EXPECT_EQ(message, c.message) << c.what;
    }
    // 48 levels, the outer object included, still export.
    MapDocument d = full_document();
    json::JsonValue v = json::JsonValue::array();
    // One wrap less than above: 46 arrays and two objects make 48.
    for (int i = 0; i < 45; ++i) v = json::JsonValue::array({std::move(v)});
    d.mod_data = {{"demo.mod/1", json::JsonValue::object({{"deep", std::move(v)}})}};
    EXPECT_FALSE(export_bytes(w, std::move(d), PayloadKind::DiskMap).empty());
}

}  // namespace
}  // namespace tovek::map::map_round_trip_test
