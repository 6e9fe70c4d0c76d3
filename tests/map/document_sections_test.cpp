/*
 * Turns a map document and a world into named sections through a builder and checks their order,
 * their bytes and the memory charged for them. A test fills a document, hands it over to
 * begin_document_sections with an allowance and the shared ledger, and then calls
 * build_document_sections until the builder is finished. A call handles one index and may succeed
 * without yielding a section. Charges stay on the ledger until the builder is dropped, so tests
 * compare its reserved amount before and after.
 */
#include "map/document_sections.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_texts.hpp"
#include "map/typed_sections.hpp"

namespace tovek::map::document_sections_test {
namespace {

// One ledger serves all tests of this file, so a reservation left behind by one test would show in
// the next. The fixed answer of 2^34 bytes keeps the results independent of the machine's own
// memory.
world::LoadingLedger& ledger() {
    static world::LoadingLedger l([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 34;
        return os::MemoryStatus{g, g, g};
    });
    return l;
}
constexpr std::uint64_t kAllowance = 1 << 20;

std::vector<std::uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }
template <class T>
T read(std::string_view body) {
    // EXPECT is used because ASSERT cannot return from a function that has a value; a failed read
    // is reported and the test goes on with an empty T.
    auto v = check_typed_map_section<T>(text(body));
    EXPECT_TRUE(v) << body;
    return v ? std::move(*v) : T{};
}
defs::Info info() { return read<defs::Info>(test::kInfoText); }

world::World plain_world() { return std::move(*world::World::create({{0, 0, 0}, {8, 8, 8}})); }

struct Built {
    std::vector<std::string> produced;   // identifiers in production order
    std::vector<DocumentSection> sections;
    // Counts the calls that yield nothing as well, so it can exceed the number of sections.
    std::uint64_t calls = 0;
};

Built build_all(DocumentSectionBuilder& b, const world::World& w) {
    Built out;
    while (!b.finished()) {
        ++out.calls;
        auto s = build_document_sections(b, w);
        EXPECT_TRUE(s) << s.error().text;
        // A failed call keeps its index, so going on would repeat it without end.
        if (!s) break;
        if (*s) {
            // The identifier is copied before the next line moves the section away.
            out.produced.push_back((*s)->identifier);
            out.sections.push_back(std::move(**s));
        }
    }
    return out;
}

TEST(DocumentSections, OnlyInfoYieldsOneSectionAfterNineCalls) {
    const auto before = ledger().state().reserved;
    world::World w = plain_world();
    MapDocument d;
    d.info = info();
    {
        auto b = begin_document_sections(w, std::move(d), kAllowance, ledger());
        ASSERT_TRUE(b) << b.error().text;
        // The nine standard sections are counted even when the document has no content for them.
        EXPECT_EQ(b->section_count(), 9u);
        EXPECT_EQ(b->allowance().used(), kDocumentBuilderBytes);
        const Built r = build_all(*b, w);
        EXPECT_EQ(r.calls, 9u);
        EXPECT_EQ(r.produced, std::vector<std::string>{"tovek.info"});
        const std::uint64_t n = test::kInfoText.size();
        // With n bytes of info text, 2 * n + 352 is added to the used amount and another 2 * n is
        // held as scratch. The ledger carries both, which gives the 4 * n + 352 below.
        EXPECT_EQ(b->allowance().used(), kDocumentBuilderBytes + 2 * n + 352);
        EXPECT_EQ(b->allowance().scratch(), 2 * n);
        EXPECT_EQ(ledger().state().reserved, before + kDocumentBuilderBytes + 4 * n + 352);
    }
    EXPECT_EQ(ledger().state().reserved, before);  // dropping the builder releases it
}

TEST(DocumentSections, ProductionOrderWithEditorialSectionsLast) {
    world::World w = plain_world();
    // Materials come from the world and not from the document, yet they are produced as the ninth
    // section.
    ASSERT_TRUE(w.set_materials({{"stone"}}));
    MapDocument d;
    // Every standard source present, set in an order unlike production.
    d.hydrology = read<Hydrology>(R"({"drag":0.5,"rain":null,"exchanges":[]})");
    d.sites = read<MapSites>(R"({"spawn":{"kind":"area","min":{"cell":[0,0,0],"offset":[0.0,0.0,0.0]},)"
                             R"("max":{"cell":[2,2,2],"offset":[0.0,0.0,0.0]}}})");
    d.requirements = {"x"};
    d.info = info();
    d.scene = read<defs::Scene>(R"({"atmosphere":{"sky":[0,0,0],"horizon":[0,0,0],"light":1.0,"fog_start":0.0,)"
                                R"("fog_end":16.0,"render_distance":16.0},"ambience":{}})");
    d.generator = read<GeneratorRecipe>(
        R"({"generator":"caves","revision":{"kind":"number","value":3},"seed":42,"parameters":{}})");
    d.placement = read<Placement>(R"({"areas":["spawn"],"excluded":[]})");
    d.mod_data = read<ModData>(R"({"demo.mod/1":{"a":1}})");
    d.editorial["b-notes"] = text("bee");
    d.editorial["a-notes"] = text("ay");
    auto b = begin_document_sections(w, std::move(d), kAllowance, ledger());
    ASSERT_TRUE(b);
    // Nine standard sections and two editorial ones.
    EXPECT_EQ(b->section_count(), 11u);
    const Built r = build_all(*b, w);
    EXPECT_EQ(r.produced, (std::vector<std::string>{"tovek.info", "tovek.generator", "tovek.mod_data",
                                                    "tovek.requirements", "tovek.placement", "tovek.sites",
                                                    "tovek.scene", "tovek.hydrology", "tovek.materials", "a-notes",
                                                    "b-notes"}));
    // Indices 0 to 8 are the standard sections and are marked required; the editorial ones at 9
    // and 10 are not.
    for (std::size_t i = 0; i < r.sections.size(); ++i) EXPECT_EQ(r.sections[i].required, i < 9) << i;
    EXPECT_EQ(r.sections[8].bytes,
              text(R"([{"id":"stone","resistance":1,"speed":256,"restitution":0,"friction":0}])"));
    EXPECT_EQ(r.sections[9].bytes, text("ay"));
}

// A document can be refused at the start or when its editorial section is built. A row fills in
// exactly one of the two error texts, and that choice decides which path is checked.
TEST(DocumentSections, Refusals) {
    const auto before = ledger().state().reserved;
    world::World w = plain_world();
    struct Case {
        const char* what;
        std::string_view scene, hydrology;
        std::size_t editorial_bytes;
        std::string_view begin_error, build_error;
    };
    // The last row is one byte over a quarter of what remains of the allowance after the builder's
    // own charge.
    const Case cases[] = {
        {"invalid document", test::kInvalidSceneText, "", 1, "invalid map document", ""},
        {"unknown soil", "", test::kClaySoilHydrologyText, 1, "unknown hydrology soil material", ""},
        {"empty editorial", "", "", 0, "", "empty editorial section"},
        {"editorial over a quarter", "", "", (kAllowance - kDocumentBuilderBytes) / 4 + 1, "",
         "not enough memory to prepare map metadata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapDocument d;
        d.info = info();
        if (!c.scene.empty()) d.scene = read<defs::Scene>(c.scene);
        if (!c.hydrology.empty()) d.hydrology = read<Hydrology>(c.hydrology);
        d.editorial["notes"] = std::vector<std::uint8_t>(c.editorial_bytes, 'n');
        auto b = begin_document_sections(w, std::move(d), kAllowance, ledger());
        if (!c.begin_error.empty()) {
            ASSERT_FALSE(b);
            EXPECT_EQ(b.error().text, c.begin_error);
            continue;
        }
        ASSERT_TRUE(b);
        // Uses up the nine standard indices, so the next call is the one that reaches "notes".
        for (int i = 0; i < 9; ++i) ASSERT_TRUE(build_document_sections(*b, w));
        const std::uint64_t used = b->allowance().used();
        auto s = build_document_sections(*b, w);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text, c.build_error);
        EXPECT_EQ(b->allowance().used(), used);  // nothing charged for it
    }
    EXPECT_EQ(ledger().state().reserved, before);
}

// Hydrology equal to its default yields no section, even when the value was set by hand. A drag of
// 0.999 is enough to have it written.
TEST(DocumentSections, DefaultHydrologyIsLeftOut) {
    world::World w = plain_world();
    for (const float drag : {1.0f, 0.999f}) {
        MapDocument d;
        d.info = info();
        d.hydrology.drag = drag;
        auto b = begin_document_sections(w, std::move(d), kAllowance, ledger());
        ASSERT_TRUE(b);
        const Built r = build_all(*b, w);
        if (drag == 1.0f) {
            EXPECT_EQ(r.produced, std::vector<std::string>{"tovek.info"});
        } else {
            ASSERT_EQ(r.produced.size(), 2u);
            EXPECT_EQ(r.sections[1].bytes, text(R"({"drag":0.999,"rain":null,"exchanges":[]})"));
        }
    }
}

TEST(DocumentSections, TypedSectionOverTheBoundKeepsItsIndex) {
    world::World w = plain_world();
    MapDocument d;
    d.info = info();
    d.info.description = std::string(1000, 'i');
    // After the builder's own charge 3996 bytes remain, and a quarter of that is 999. The
    // description alone has 1000 characters, so the info text cannot fit.
    auto b = begin_document_sections(w, std::move(d), 4 * 1000 + kDocumentBuilderBytes - 4, ledger());
    ASSERT_TRUE(b);
    auto s = build_document_sections(*b, w);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "map JSON exceeds admitted memory or is invalid");
    // Info is index 0, and the failed call must not step past it, or the section would be skipped
    // unnoticed.
    EXPECT_EQ(b->next_index(), 0u);
}

}  // namespace
}  // namespace tovek::map::document_sections_test
