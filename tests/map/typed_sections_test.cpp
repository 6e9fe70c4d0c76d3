/*
 * Exercises the path of map sections from JSON text to a checked document, mostly through tables
 * that pair an input with its exact error message. Section texts go through the typed readers
 * first; later tests build values directly and hand them to the recipe formatter, the hydrology
 * and document validators, the soil check and the stepwise disposal. Because messages are
 * compared, the tables also pin which check reports first when an input breaks more than one rule.
 * Many rows come in pairs on either side of a limit, so a changed bound shows up as one failing
 * row.
 */
#include "map/typed_sections.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_texts.hpp"
#include "map/document_validation.hpp"
#include "map/hydrology_validation.hpp"
#include "map/json_disposal_stack.hpp"

namespace tovek::map {
namespace {

// Reads the text into a fresh document and a fresh 64-cell cube world, so nothing carries over
// from one case to the next. Success is folded into the string "ok", which lets a table compare
// both outcomes in the same way.
std::string check_message(TypedSection section, std::string_view text) {
    MapDocument d;
    auto w = world::World::create({{0, 0, 0}, {64, 64, 64}});
    auto r = read_typed_section(section, test::bytes(text), d, *w);
    return r ? "ok" : std::string(r.error().text);
}

// Both loops start at 1 because the object is the first level: depth 3 gives {"a.b/1":[[]]}. The
// depth must be at least 2, since with 1 the key would have no value and the text would not be
// JSON.
std::string nested(int depth) {
    // depth counts the outer object: {"a/1":[[...]]}
    std::string s = "{\"a.b/1\":";
    for (int i = 1; i < depth; ++i) s += '[';
    for (int i = 1; i < depth; ++i) s += ']';
    return s + '}';
}

// A site value already in canonical form, so cases that splice it into a larger text differ from
// canonical only in the keys around it.
constexpr std::string_view kPoint = R"({"kind":"point","position":{"cell":[1,2,3],"offset":[0.5,0.0,0.0]},"yaw":1.5})";

// A section must be valid and also byte for byte what the writer would produce. Reading alone is
// therefore not enough: extra whitespace, reordered keys, needless escapes and written-out
// defaults all read well and are still refused.
TEST(TypedSections, CanonicalCheckMessages) {
    // Four outcomes are told apart. A text that does not read is invalid. One that reads but whose
    // canonical form is longer than the input expects the write failure, as with drag 3 against
    // 3.0 or a missing license that comes back as null. One whose canonical form differs at the
    // same or a shorter length is noncanonical, as with a trailing newline.
    const std::string ok = "ok", invalid(kInvalidTypedSection), longer(kSectionWriteFailed),
                      noncanonical(kNoncanonicalSection);
    // expected refers to one of the four strings above, which outlive the table.
    struct Case {
        TypedSection section;
        std::string text;
        const std::string& expected;
    };
    // Some rows pin limits: nesting 48 passes and 49 is refused, an offset must stay below 1.0,
    // and a resistance of 65536 does not fit. Others show that similar input may end differently:
    // 1e39 is invalid as a drag, yet as a yaw or an exchange rate it reads and fails only the
    // canonical comparison. A repeated key is likewise invalid in a hydrology object but merely
    // noncanonical among sites or mod data.
    const Case cases[] = {
        {TypedSection::Info, std::string(test::kInfoText), ok},
        {TypedSection::Info, std::string(test::kInfoText) + "\n", noncanonical},
        {TypedSection::Info, " " + std::string(test::kInfoText), noncanonical},
        {TypedSection::Info,
         R"({"name":"a","title":"A","description":"","authors":[],"license":null,"origins":[],"extra":1})", invalid},
        {TypedSection::Info, R"({"name":"a","title":"A","description":"","authors":[],"origins":[]})", longer},
        {TypedSection::Info, R"({"title":"A","name":"a","description":"","authors":[],"license":null,"origins":[]})",
         noncanonical},
        {TypedSection::Info, R"(["a","A","",[],null,[]])", longer},
        {TypedSection::Info, R"(["a","A"])", invalid},
        {TypedSection::Info,
         R"({"name":"a","title":"A","description":"","authors":[],"license":null,"origins":[{"format":"f","name":"n",)"
         R"("sha256":"s","operations":{"b":"1","a":"2"}}]})",
         noncanonical},
        {TypedSection::Info, R"({"name":"a","title":"A\n","description":"","authors":[],"license":null,"origins":[]})",
         ok},
        {TypedSection::Info, R"({"name":"a","title":"\u0041","description":"","authors":[],"license":null,"origins":[]})",
         noncanonical},
        {TypedSection::Info, "{\"name\":\"\xFF\",\"title\":\"A\",\"description\":\"\",\"authors\":[],\"license\":null,\"origins\":[]}",
         invalid},
        {TypedSection::Requirements, "[]", ok},
        {TypedSection::Requirements, R"(["a","a"])", ok},
        {TypedSection::ModData, "{}", ok},
        {TypedSection::ModData, nested(48), ok},
        {TypedSection::ModData, nested(49), invalid},
        {TypedSection::ModData, R"({"a":1,"a":2})", noncanonical},
        {TypedSection::ModData, R"({"a":18446744073709551616})", longer},
        {TypedSection::ModData, R"({"a":-0})", longer},
        {TypedSection::ModData, R"({"a":1e400})", invalid},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"exchanges":[]})", ok},
        {TypedSection::Hydrology, R"({"drag":3,"rain":null,"exchanges":[]})", longer},
        {TypedSection::Hydrology, "{}", longer},
        {TypedSection::Hydrology, "[]", longer},
        {TypedSection::Hydrology, R"({"drag":1.0,"exchanges":[]})", longer},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"evaporation":null,"exchanges":[]})", noncanonical},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"exchanges":[],"coasts":{}})", noncanonical},
        {TypedSection::Hydrology, R"({"drag":1e39,"rain":null,"exchanges":[]})", invalid},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"rain":null,"exchanges":[]})", invalid},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"exchanges":[{"kind":"drain","position":[1,2,3],"rate":1e39}]})",
         noncanonical},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"exchanges":[{"position":[1,2,3],"rate":0.5,"kind":"drain"}]})",
         noncanonical},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"exchanges":[{"kind":"Drain","position":[1,2,3],"rate":0.5}]})",
         invalid},
        {TypedSection::Hydrology,
         R"({"drag":1.0,"rain":null,"exchanges":[{"kind":"drain","position":[1,2,3],"rate":0.5,"water":null}]})", invalid},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"exchanges":[{"kind":"drain","position":[-1,2,3],"rate":0.5}]})",
         invalid},
        {TypedSection::Hydrology, R"({"drag":1.0,"rain":null,"exchanges":[["drain",[1,2,3],0.5]]})", longer},
        {TypedSection::Sites, "{}", ok},
        {TypedSection::Sites, "[]", invalid},
        {TypedSection::Sites, "{\"a\":" + std::string(kPoint) + "}", ok},
        {TypedSection::Sites, "{\"a\":" + std::string(kPoint) + ",\"a\":" + std::string(kPoint) + "}", noncanonical},
        {TypedSection::Sites, "{\"b\":" + std::string(kPoint) + ",\"a\":" + std::string(kPoint) + "}", noncanonical},
        {TypedSection::Sites, R"({"a":{"kind":"point","position":{"cell":[1,2,3],"offset":[1.0,0.0,0.0]},"yaw":1.5}})",
         invalid},
        {TypedSection::Sites, R"({"a":{"kind":"point","position":{"cell":[1,2,3],"offset":[-0.0,0.0,0.0]},"yaw":1.5}})",
         noncanonical},
        {TypedSection::Sites, R"({"a":{"kind":"point","position":{"cell":[2.0,2,3],"offset":[0.0,0.0,0.0]},"yaw":1.5}})",
         invalid},
        {TypedSection::Sites, R"({"a":{"position":{"cell":[1,2,3],"offset":[0.5,0.0,0.0]},"yaw":1.5,"kind":"point"}})",
         noncanonical},
        {TypedSection::Sites, R"({"a":{"kind":"point","position":{"cell":[1,2,3],"offset":[0.5,0.0,0.0]}}})", invalid},
        {TypedSection::Sites, R"({"a":{"kind":"point","position":{"cell":[1,2,3],"offset":[0.5,0.0,0.0]},"yaw":1e39}})",
         noncanonical},
        {TypedSection::Placement, R"({"areas":[],"excluded":[]})", ok},
        {TypedSection::Placement, "{}", longer},
        {TypedSection::Generator, R"({"generator":"caves","revision":{"kind":"number","value":3},"seed":42,"parameters":{}})",
         ok},
        {TypedSection::Generator, R"({"generator":"caves","revision":{"value":3,"kind":"number"},"seed":42,"parameters":{}})",
         noncanonical},
        {TypedSection::Generator,
         R"({"generator":"caves","revision":{"kind":{"number":null},"value":3},"seed":42,"parameters":{}})", noncanonical},
        {TypedSection::Generator, R"({"generator":"caves","revision":[{"number":null},3],"seed":42,"parameters":{}})",
         invalid},
        {TypedSection::Generator,
         R"({"generator":"caves","revision":{"kind":"number","value":3,"x":1},"seed":42,"parameters":{}})", invalid},
        {TypedSection::Generator,
         R"({"generator":"caves","revision":{"kind":"sha256","value":[1,2]},"seed":42,"parameters":{}})", invalid},
        {TypedSection::Materials, "[]", ok},
        {TypedSection::Materials, R"([{"id":"mud","resistance":3,"bullet_resistance":7,"speed":12,"restitution":0,"friction":1}])",
         ok},
        {TypedSection::Materials,
         R"([{"id":"mud","resistance":3,"bullet_resistance":0,"speed":12,"restitution":0,"friction":1}])", noncanonical},
        {TypedSection::Materials, R"([{"id":"mud","resistance":65536,"speed":12,"restitution":0,"friction":1}])", invalid},
        {TypedSection::Materials, R"([{"id":"mud","resistance":2.5,"speed":12,"restitution":0,"friction":1}])", invalid},
    };
    // The input text is printed on failure, since the rows have no names.
    for (const Case& c : cases) {
        EXPECT_EQ(check_message(c.section, c.text), c.expected) << c.text;
    }
}

// Checks the values behind accepted texts, at the ends of their ranges, where a detour through a
// signed or floating-point number would lose digits.
TEST(TypedSections, ValuesReadAsWritten) {
    // The parameters are listed in name order, with a before its extension a0; another order would
    // not be canonical.
    auto recipe = check_typed_map_section<GeneratorRecipe>(test::bytes(
        R"({"generator":"caves","revision":{"kind":"sha256","value":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,)"
        R"(20,21,22,23,24,25,26,27,28,29,30,31]},"seed":18446744073709551615,"parameters":{"a":1,"a0":-2,"b":3}})"));
    ASSERT_TRUE(recipe) << recipe.error().text;
    EXPECT_EQ(recipe->seed, UINT64_MAX);
    // The last element shows that the whole digest arrived in order. std::get throws if the
    // revision was read as a number instead.
    EXPECT_EQ(std::get<RevisionDigest>(recipe->revision)[31], 31);

    // A yaw written 7.038531e-26 is held once rounded and stays canonical.
    const std::string sites = R"({"a":{"kind":"point","position":{"cell":[-9223372036854775808,0,0],)"
                              R"("offset":[0.99999994,0.0,0.0]},"yaw":7.038531e-26}})";
    // 0.99999994 is the largest float below 1, so it is the last offset that stays inside its
    // cell. The cell coordinate is the lowest 64-bit value, whose magnitude has no positive signed
    // counterpart.
    auto read = check_typed_map_section<MapSites>(test::bytes(sites));
    ASSERT_TRUE(read) << read.error().text;
    const auto& point = std::get<SitePoint>(read->at("a"));
    EXPECT_EQ(point.yaw, 7.038531e-26f);
    EXPECT_EQ(point.position.cell[0], INT64_MIN);
}

// Compares the recipe text exactly, line by line, including the newline after the last line, then
// covers refused names and the two memory failures.
TEST(GeneratorRecipe, Text) {
    const os::MemoryStatus plenty{1 << 30, 1 << 30, 1 << 30};
    GeneratorRecipe r{"caves", std::uint32_t{3}, 42, {}};
    EXPECT_EQ(*format_generator_recipe(r, plenty), "tovek-map-recipe/1\ngenerator=caves\nrevision=number:3\nseed=42\n");
    // Given out of order on purpose: the text must list a, a0, b, depth whatever the order here.
    r.parameters = {{"b", 1}, {"a0", 2}, {"depth", INT64_MIN}, {"a", 0}};
    RevisionDigest digest{};
    // Bytes 0 to 31 come out as two lower-case hex digits each, so the small ones prove that
    // leading zeros are kept.
    for (int i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(i);
    r.revision = digest;
    r.seed = UINT64_MAX;
    EXPECT_EQ(*format_generator_recipe(r, plenty),
              "tovek-map-recipe/1\ngenerator=caves\n"
              "revision=sha256:000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"
              "seed=18446744073709551615\nparam:a=0\nparam:a0=2\nparam:b=1\nparam:depth=-9223372036854775808\n");

    const std::string invalid = "invalid generator identifier/parameters";
    // Empty, one byte over the limit of 64, upper case, a space, a slash and a non-ASCII letter.
    // Each is tried as the generator name and then as a parameter name, because both follow the
    // same rule and share one message.
    for (const std::string& bad : {std::string(), std::string(65, 'a'), std::string("Caves"), std::string("a b"),
                                  std::string("a/b"), std::string("\xC3\xA9")}) {
        GeneratorRecipe g{bad, std::uint32_t{0}, 0, {}};
        EXPECT_EQ(format_generator_recipe(g, plenty).error().text, invalid) << bad;
        GeneratorRecipe p{"caves", std::uint32_t{0}, 0, {{bad, 1}}};
        EXPECT_EQ(format_generator_recipe(p, plenty).error().text, invalid) << bad;
    }
    // The longest accepted name, the partner of the 65-byte one above.
    EXPECT_TRUE(format_generator_recipe(GeneratorRecipe{std::string(64, 'a'), std::uint32_t{0}, 0, {}}, plenty));
    // Fixed lines of 61 bytes: a budget of 60 (memory 120) refuses them.
    const GeneratorRecipe plain{"caves", std::uint32_t{3}, 42, {}};
    // The four lines take 19, 16, 18 and 8 bytes with their newlines, which makes the 61; half of
    // 120 is one byte short.
    EXPECT_EQ(format_generator_recipe(plain, os::MemoryStatus{120, 120, 120}).error().text,
              "not enough memory for generator recipe");
    // The memory status arrives as a result that may have failed. The formatter then reports its
    // own message rather than the text "x" of the cause.
    EXPECT_EQ(format_generator_recipe(plain, core::Result<os::MemoryStatus>(core::fail(core::Error(core::ErrorKind::Other, "x"))))
                  .error()
                  .text,
              "cannot determine generator recipe memory budget");
}

// Only the opacity varies between tests, as 0 is the value that rain refuses.
world::WaterStyle style(std::uint8_t opacity = 200) { return world::WaterStyle{{1, 2, 3}, opacity, false, 1}; }

// The footprint is half-open in x and z: {0, 5} to {1, 9} covers x = 0 and z = 5 to 8. The
// defaults are valid in the test world, so a case changes only what it is about.
WaterBoundary boundary(Cells2 min, Cells2 max, Level level = {10, 0.0f}, float response = 1.0f) {
    return WaterBoundary{min, max, level, response, style()};
}

// Covers rates, single exchanges and coasts against a world 64 cells wide, high and deep. Each
// group has its own message, so a row also shows which check refused it.
TEST(HydrologyValidation, ExchangesAndCoastsOnA64World) {
    const WorldExtent e{64, 64, 64};
    const std::string ok = "ok", rates(kInvalidHydrologyRates), exchange(kInvalidHydrologyExchange),
                      coast_name(kInvalidCoastName), coast(kInvalidCoast);
    struct Case {
        const char* what;
        Hydrology h;
        const std::string& expected;
    };
    // Leaves everything but the exchanges at defaults, which the first row shows to be valid, so a
    // refusal can come only from the exchanges.
    auto with = [](std::vector<Exchange> ex) {
        Hydrology h;
        h.exchanges = std::move(ex);
        return h;
    };
    // Takes exchanges too, because a coast must be checked against the boundaries as well as
    // against other coasts.
    auto coasts = [](std::map<std::string, Coast> c, std::vector<Exchange> ex = {}) {
        Hydrology h;
        h.coasts = std::move(c);
        h.exchanges = std::move(ex);
        return h;
    };
    // Negative zero compares equal to zero, so a range check lets it pass, while NaN has to be
    // refused.
    Hydrology negative_zero_drag;
    negative_zero_drag.drag = -0.0f;
    Hydrology nan_drag;
    nan_drag.drag = std::nanf("");
    Hydrology rain;
    rain.rain = HydrologyRain{0.0f, {{"mud", Soil{64.0f, 0.0f, 1.0f}}}, style()};
    Hydrology rain_over;
    // Near 64 neighbouring floats lie about 0.0000076 apart, so 64.00001 is still held as a value
    // above 64 and really tests the limit.
    rain_over.rain = HydrologyRain{0.0f, {{"mud", Soil{64.00001f, 0.0f, 1.0f}}}, style()};
    Hydrology clear_rain;
    clear_rain.rain = HydrologyRain{1.0f, {}, style(0)};
    Hydrology evaporation;
    evaporation.evaporation = Evaporation{1.0f, -0.0f};
    Hydrology hot;
    hot.evaporation = Evaporation{INFINITY, 0.0f};
    Hydrology quick_soil;  // finite and positive, however small
    quick_soil.rain = HydrologyRain{0.0f, {{"mud", Soil{1.0f, 0.0f, 0.005f}}}, style()};
    Hydrology digit_soil;
    digit_soil.rain = HydrologyRain{0.0f, {{"clay-0_9.z", Soil{1.0f, 0.0f, 1.0f}}}, style()};
    // A boundary must be a strip one cell wide lying on an edge of the world, and its level may
    // reach the top at 64 but not pass it. Plain boundaries may share a footprint; coasts may
    // overlap neither a boundary nor each other. Touching is no overlap: z ranges 5 to 9 and 9 to
    // 12 have no cell in common. A response of -1 gives the exchange message while 0 gives the
    // coast message, so zero is a refusal specific to coasts.
    const Case cases[] = {
        {"default", Hydrology{}, ok},
        {"drag -0.0", negative_zero_drag, ok},
        {"drag NaN", nan_drag, rates},
        {"soil capacity at the height", rain, ok},
        {"soil capacity above the height", rain_over, rates},
        {"rain water of opacity 0", clear_rain, rates},
        {"evaporation wind -0.0", evaporation, ok},
        {"evaporation rate infinite", hot, rates},
        {"soil drain_seconds 0.005", quick_soil, ok},
        {"soil name with digits and punctuation", digit_soil, ok},
        {"source at the far corner", with({WaterSource{{63, 63, 63}, 1.0f, style()}}), ok},
        {"source outside", with({WaterSource{{64, 0, 0}, 1.0f, style()}}), exchange},
        {"drain with rate 0", with({WaterDrain{{0, 0, 0}, 0.0f}}), ok},
        {"drain above the top", with({WaterDrain{{0, 64, 0}, 0.0f}}), exchange},
        {"drain beyond z", with({WaterDrain{{0, 0, 64}, 0.0f}}), exchange},
        {"strip on x = 0", with({boundary({0, 5}, {1, 9})}), ok},
        {"strip on the far x edge", with({boundary({63, 0}, {64, 64})}), ok},
        {"strip off the edge", with({boundary({1, 5}, {2, 9})}), exchange},
        {"two cells wide", with({boundary({0, 5}, {2, 9})}), exchange},
        {"empty in x", with({boundary({5, 5}, {5, 9})}), exchange},
        {"empty in x on the z = 0 edge", with({boundary({5, 0}, {5, 1})}), exchange},
        {"empty in z on the x = 0 edge", with({boundary({0, 5}, {1, 5})}), exchange},
        {"level at the top", with({boundary({0, 5}, {1, 9}, {64, 0.0f})}), ok},
        {"level above the top", with({boundary({0, 5}, {1, 9}, {64, 0.5f})}), exchange},
        {"level offset 1.0", with({boundary({0, 5}, {1, 9}, {3, 1.0f})}), exchange},
        {"same footprint twice", with({boundary({0, 5}, {1, 9}), boundary({0, 5}, {1, 9})}), ok},
        {"coast name of 65 bytes", coasts({{std::string(65, 'c'), boundary({0, 5}, {1, 9})}}), coast_name},
        {"coast name upper case", coasts({{"Bay", boundary({0, 5}, {1, 9})}}), coast_name},
        {"coast response 0", coasts({{"bay", boundary({0, 5}, {1, 9}, {10, 0.0f}, 0.0f)}}), coast},
        {"coast response -1", coasts({{"bay", boundary({0, 5}, {1, 9}, {10, 0.0f}, -1.0f)}}), exchange},
        {"coast over a boundary", coasts({{"bay", boundary({0, 8}, {1, 12})}}, {boundary({0, 5}, {1, 9})}), coast},
        {"coast over an earlier coast", coasts({{"a", boundary({0, 5}, {1, 9})}, {"b", boundary({0, 8}, {1, 12})}}),
         coast},
        {"coasts sharing an edge", coasts({{"a", boundary({0, 5}, {1, 9})}, {"b", boundary({0, 9}, {1, 12})}}), ok},
        {"coasts sharing an edge across x",
         coasts({{"a", boundary({0, 0}, {1, 1})}, {"b", boundary({1, 0}, {5, 1})}}), ok},
        {"coasts sharing an edge across x, the later on the left",
         coasts({{"a", boundary({63, 0}, {64, 1})}, {"b", boundary({59, 0}, {63, 1})}}), ok},
        {"coast name with digits", coasts({{"bay-0", boundary({0, 5}, {1, 9})}}), ok},
    };
    for (const Case& c : cases) {
        auto s = validate_hydrology(c.h, e);
        EXPECT_EQ(s ? std::string("ok") : s.error().message(), c.expected) << c.what;
    }
}

// Starts each case from a valid document and applies one edit, so the message belongs to that
// edit. The world bounds run from 0 to 10 on each axis.
TEST(DocumentValidation, SitesPlacementAndEditorialNames) {
    const world::WorldBounds bounds{{0, 0, 0}, {10, 10, 10}};
    // The info section is filled from a valid text, and the row for the unedited document confirms
    // that this base passes by itself.
    auto base = [] {
        MapDocument d;
        d.info = *check_typed_map_section<defs::Info>(test::bytes(test::kInfoText));
        return d;
    };
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; an edit that
        // captured a local would not convert to it.
        void (*edit)(MapDocument&);
        std::string_view expected;
    };
    // The upper corner belongs to the bounds: a point at exactly 10 is accepted and one at 10.001
    // is not. Cell and offset count together, so cell -1 with offset 0.5 means -0.5 and lies
    // outside. Requirements listed twice are accepted by the section reader in the table further
    // up, but refused here.
    const Case cases[] = {
        {"plain document", [](MapDocument&) {}, "ok"},
        {"point on the max corner",
         [](MapDocument& d) { d.sites["p"] = SitePoint{world::Position{{10, 10, 10}, {0, 0, 0}}, 0.0f}; }, "ok"},
        {"point past the max corner",
         [](MapDocument& d) { d.sites["p"] = SitePoint{world::Position{{10, 10, 10}, {0, 0.5f, 0}}, 0.0f}; },
         kInvalidNamedSite},
        {"infinite yaw", [](MapDocument& d) { d.sites["p"] = SitePoint{world::Position{{1, 1, 1}, {}}, INFINITY}; },
         kInvalidNamedSite},
        {"point a hair past the max face",
         [](MapDocument& d) { d.sites["p"] = SitePoint{world::Position{{10, 10, 10}, {0, 0.001f, 0}}, 0.0f}; },
         kInvalidNamedSite},
        {"point below the min in x only",
         [](MapDocument& d) { d.sites["p"] = SitePoint{world::Position{{-1, 1, 1}, {0.5f, 0, 0}}, 0.0f}; },
         kInvalidNamedSite},
        {"area empty in x",
         [](MapDocument& d) { d.sites["a"] = SiteArea{world::Position{{1, 1, 1}, {}}, world::Position{{1, 2, 2}, {}}}; },
         kInvalidNamedSite},
        {"area empty in y",
         [](MapDocument& d) { d.sites["a"] = SiteArea{world::Position{{1, 1, 1}, {}}, world::Position{{2, 1, 2}, {}}}; },
         kInvalidNamedSite},
        {"area empty in z",
         [](MapDocument& d) { d.sites["a"] = SiteArea{world::Position{{1, 1, 1}, {}}, world::Position{{2, 2, 1}, {}}}; },
         kInvalidNamedSite},
        {"area sharing a cell",
         [](MapDocument& d) {
             // Both corners have x cell 1, yet the offsets 0.25 and 0.5 leave a width of 0.25.
             // Comparing cells alone would wrongly call this area empty.
             d.sites["a"] = SiteArea{world::Position{{1, 1, 1}, {0.25f, 0, 0}}, world::Position{{1, 2, 2}, {0.5f, 0, 0}}};
         },
         "ok"},
        {"area with equal corners",
         [](MapDocument& d) { d.sites["a"] = SiteArea{world::Position{{1, 1, 1}, {}}, world::Position{{1, 1, 1}, {}}}; },
         kInvalidNamedSite},
        {"upper-case site name", [](MapDocument& d) { d.sites["P"] = SitePoint{world::Position{{1, 1, 1}, {}}, 0.0f}; },
         kInvalidNamedSite},
        {"placement names a point",
         [](MapDocument& d) {
             // The name exists but belongs to a point; placement needs an area, so this fails just
             // like a name that is absent.
             d.sites["p"] = SitePoint{world::Position{{1, 1, 1}, {}}, 0.0f};
             d.placement = Placement{{}, {"p"}};
         },
         kMissingPlacementArea},
        {"placement without sites", [](MapDocument& d) { d.placement = Placement{{"a"}, {}}; }, kMissingPlacementArea},
        {"site before scene",
         [](MapDocument& d) {
             // Two faults at once: the default scene alone is refused with the environment
             // message, so getting the site message proves that sites are checked first.
             d.sites["P"] = SitePoint{world::Position{{1, 1, 1}, {}}, 0.0f};
             d.scene = defs::Scene{};
         },
         kInvalidNamedSite},
        {"invalid scene", [](MapDocument& d) { d.scene = defs::Scene{}; }, defs::kInvalidEnvironment},
        {"editorial name of 23 bytes", [](MapDocument& d) { d.editorial[std::string(23, 'e')] = {1}; }, "ok"},
        {"editorial name of 24 bytes", [](MapDocument& d) { d.editorial[std::string(24, 'e')] = {1}; },
         kInvalidEditorialName},
        {"reserved editorial name", [](MapDocument& d) { d.editorial["tovek.notes"] = {1}; }, kInvalidEditorialName},
        {"upper-case editorial name", [](MapDocument& d) { d.editorial["Notes"] = {1}; }, kInvalidEditorialName},
        {"requirement twice", [](MapDocument& d) { d.requirements = {"a", "a"}; },
         "invalid map contracts/requirements or byte budget"},
        {"bad generator", [](MapDocument& d) { d.generator = GeneratorRecipe{"Caves", std::uint32_t{1}, 0, {}}; },
         "invalid generator identifier/parameters"},
    };
    // A new document for each row keeps one edit from leaking into the next.
    for (const Case& c : cases) {
        MapDocument d = base();
        c.edit(d);
        auto s = validate_map_document(d, bounds);
        EXPECT_EQ(s ? std::string("ok") : s.error().message(), c.expected) << c.what;
    }
}

// Checks the largest material table, then that soils may name only materials the world has.
TEST(MaterialsSection, TableLimitAndSoilCheck) {
    // Numbers the ids from m0 upwards so that they are distinct and the size of the list is the
    // only thing that varies.
    auto list_text = [](std::size_t n) {
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i) {
            if (i) out += ',';
            out += R"({"id":"m)" + std::to_string(i) + R"(","resistance":1,"speed":256,"restitution":0,"friction":0})";
        }
        return out + "]";
    };
    // 65535 entries are the most accepted; one more is refused with a message about the
    // definitions, not about the JSON.
    EXPECT_EQ(check_message(TypedSection::Materials, list_text(65535)), "ok");
    EXPECT_EQ(check_message(TypedSection::Materials, list_text(65536)), "invalid material definitions or water volumes");

    auto w = world::World::create({{0, 0, 0}, {8, 8, 8}});
    Hydrology h;
    EXPECT_TRUE(check_hydrology_soils(h, *w));  // no rain: anything goes
    // The soil itself is left at its defaults, as this check is about the name mud, which the new
    // world does not know yet.
    h.rain = HydrologyRain{1.0f, {{"mud", {}}}, style()};
    auto refused = check_hydrology_soils(h, *w);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "hydrology soil references unknown material mud");
    // The same kind of soil entry passes once its material is registered, so the outcome depends
    // on the world as well as on the hydrology.
    ASSERT_TRUE(w->set_materials({{"mud"}, {"stone"}}));
    h.rain->soils["stone"] = {};
    EXPECT_TRUE(check_hydrology_soils(h, *w));
    // Names match by exact case, so Stone is unknown although stone is registered, and the message
    // names the offending entry.
    h.rain->soils["Stone"] = {};
    refused = check_hydrology_soils(h, *w);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "hydrology soil references unknown material Stone");
}

// Disposal is spread over many calls: a call returns false while work remains and true once the
// document is finished.
TEST(DocumentRetirement, ModDataReleasesOneNodePerStep) {
    MapDocument d;
    d.mod_data = *check_typed_map_section<ModData>(test::bytes(R"({"k":[[1,2],[3,4],[5,6]]})"));
    // One stack serves both documents below; it must exist before it is dereferenced, hence the
    // assertion.
    auto stack = JsonDisposalStack::create();
    ASSERT_TRUE(stack);
    // Counts only the calls that return false; the final call, which ends the loop, is not
    // included.
    int steps = 0;
    while (!retire_map_document_step(d, *stack)) ++steps;
    EXPECT_EQ(steps, 14);
    // Calling again after the end is allowed and reports completion once more.
    EXPECT_TRUE(retire_map_document_step(d, *stack));

    // With nothing to release, the very first call already reports completion.
    MapDocument empty;
    EXPECT_TRUE(retire_map_document_step(empty, *stack));
}

}  // namespace
}  // namespace tovek::map
