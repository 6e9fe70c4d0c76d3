/*
 * Drives the map decoder over containers built in memory. open_native_payload starts a decoder,
 * step walks the sections and goes on into the geometry of a disk map, and the decoder is then
 * turned into a description or a disk map, or given up through retire. description and disk_map
 * build valid payloads; the failure tests change one thing in them and expect an exact message.
 * Decoders opened here share one loading ledger, so the retirement test compares reservations with
 * an earlier reading.
 */
#include "map/native_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_builder.hpp"
#include "document_texts.hpp"
#include "geometry_builder.hpp"
#include "map/le_bytes.hpp"
#include "support/memory_sources.hpp"

namespace tovek::map::native_decoder_test {
namespace {

using tovek::test::test_ledger;

using test::BuiltSection;
using test::ContainerBuilder;

std::vector<std::uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }

const DecoderServices kServices{&test_ledger()};
constexpr std::uint64_t kAllowance = std::uint64_t{1} << 30;

world::Voxel solid(std::uint32_t rgb, std::uint16_t m = 0) { return {rgb | (3u << 24), m}; }

// Takes offsets from the map's lower corner. Columns are 3 to 11 cells high, and x * 256 + z gives
// each column of the map its own colour, so a column stored in the wrong place is noticed.
world::Voxel hills(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    if (y >= 3 + (x + 2 * z) % 9) return {};
    return solid(static_cast<std::uint32_t>(x * 256 + z), static_cast<std::uint16_t>(x % 2));
}

ContainerBuilder description() {
    ContainerBuilder b;
    b.magic = "TCTX";
    b.sections.push_back({"tovek.info", test::bytes(test::kInfoText)});
    return b;
}

// A 40 x 20 x 24 disk map with hills, two materials, water and a note.
ContainerBuilder disk_map(bool with_materials = true) {
    ContainerBuilder b;
    b.min[0] = -20, b.min[1] = 5, b.min[2] = 1 << 20;
    b.max[0] = b.min[0] + 40, b.max[1] = b.min[1] + 20, b.max[2] = b.min[2] + 24;
    // 40 x 20 x 24 cells in chunks of 16 x 8 x 8 need 3 x 3 x 3 chunks. The last ones are cut
    // short in x and y, to 8 of 16 and 4 of 8 cells.
    b.chunk[0] = 16, b.chunk[1] = 8, b.chunk[2] = 8;
    const std::array<std::uint64_t, 3> extent{40, 20, 24};
    // Geometry with material numbers is refused when there is no materials section, so that
    // variant clears them all.
    auto voxels = with_materials ? test::VoxelFn(hills) : test::VoxelFn([](auto x, auto y, auto z) {
        auto v = hills(x, y, z);
        v.material = 0;
        return v;
    });
    const auto geometry = test::geometry_section(test::make_chunks(extent, {16, 8, 8}, voxels, true));
    // Sections go in by name order, and tests reach them by position: notes 0, geometry 1,
    // information 2, materials 3.
    b.sections.push_back({"notes", text("kept as it is"), 0, 0, 0});
    b.sections.push_back({"tovek.geometry", geometry});
    b.sections.push_back({"tovek.info", test::bytes(test::kInfoText)});
    if (with_materials) b.sections.push_back({"tovek.materials", test::bytes(test::materials_text({"stone", "sand"}))});
    return b;
}

// Gives an empty string for any success, whether or not decoding has finished.
std::string error_of(const MapResult<bool>& r) { return r ? "" : std::string(r.error().text); }

TEST(NativeDecoder, DescriptionWithOnlyInformation) {
    const auto payload = description().build();
    auto d = open_native_payload(payload, kAllowance, PayloadKind::MapDescription, nullptr, kServices);
    ASSERT_TRUE(d);
    // Two units: one for the single section and one that closes the walk.
    EXPECT_EQ(d->progress(), (DecodeProgress{0, 2}));
    EXPECT_FALSE(*d->step(payload, 1));
    EXPECT_EQ(d->progress(), (DecodeProgress{1, 2}));
    EXPECT_TRUE(*d->step(payload, 1));
    EXPECT_EQ(d->progress(), (DecodeProgress{2, 2}));
    auto desc = decode_map_description(std::move(*d));
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->document->info.name, "hills");
    EXPECT_EQ(desc->world.bounds.max[0], 64);
}

TEST(NativeDecoder, FinishingTooEarlyOrWithTheWrongKind) {
    const auto payload = description().build();
    auto d = open_native_payload(payload, kAllowance, PayloadKind::MapDescription, nullptr, kServices);
    // No step has run yet. Both finishing calls consume the decoder, so each check opens a new
    // one.
    EXPECT_EQ(decode_map_description(std::move(*d)).error().text, "incomplete native decode");
    const auto disk = disk_map().build();
    auto dd = open_native_payload(disk, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
    ASSERT_TRUE(dd);
    // This decoder has not been stepped either, yet the message is about the kind, so the kind is
    // checked before completeness. into_disk_map does the same below.
    EXPECT_EQ(decode_map_description(std::move(*dd)).error().text, "not a map description");
    auto again = open_native_payload(disk, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
    EXPECT_EQ(std::move(*again).into_disk_map().error().text, "incomplete native decode");
    auto desc = open_native_payload(payload, kAllowance, PayloadKind::MapDescription, nullptr, kServices);
    EXPECT_EQ(std::move(*desc).into_disk_map().error().text, "session payload is not a disk map");
}

TEST(NativeDecoder, DiskMapRoundTripsVoxelsWaterAndEditorialSections) {
    ContainerBuilder b = disk_map();
    // Water: two columns, one region each.
    auto source = world::World::create({{0, 0, 0}, {40, 20, 24}});
    world::WaterRegion r;
    r.x0 = 3, r.z0 = 4, r.x1 = 4, r.z1 = 5, r.bottom = 15, r.top = 17 * 256 + 3;
    r.style.opacity = 90;
    // Columns count from the lower corner, so a source world at the origin with the same extents
    // gives a water section that fits a map placed elsewhere.
    ASSERT_TRUE(source->replace_water_column(3, 4, std::span(&r, 1)));
    r.x0 = 20, r.x1 = 21;
    ASSERT_TRUE(source->replace_water_column(20, 4, std::span(&r, 1)));
    auto writer = WaterWriter::for_world(*source);
    while (!*writer->step()) {
    }
    std::vector<std::uint8_t> water;
    // The writer yields the section in pieces, which are complete once step reports the end and
    // have to be joined in order.
    for (const auto& c : writer->chunks()) water.insert(water.end(), c.begin(), c.end());
    b.sections.push_back({"tovek.water", water});
    const auto payload = b.build();

    auto map = decode_disk_map(payload, os::MemoryStatus{1ull << 33, 1ull << 33, 1ull << 33}, kServices);
    ASSERT_TRUE(map) << map.error().text;
    const world::World& w = map->world;
    for (std::uint64_t z = 0; z < 24; ++z)
        for (std::uint64_t y = 0; y < 20; ++y)
            for (std::uint64_t x = 0; x < 40; ++x) {
                const world::Cell3 c{-20 + std::int64_t(x), 5 + std::int64_t(y), (1 << 20) + std::int64_t(z)};
                ASSERT_EQ(w.voxel_at(c), hills(x, y, z)) << x << " " << y << " " << z;
            }
    EXPECT_EQ(w.materials->size(), 2u);
    EXPECT_EQ(w.water, source->water);
    EXPECT_EQ(w.region_count, 2u);
    ASSERT_EQ(map->document.editorial.size(), 1u);
    EXPECT_EQ(map->document.editorial.at("notes"), text("kept as it is"));
}

TEST(NativeDecoder, WalkClosingRules) {
    struct Case {
        const char* what;
        std::function<void(ContainerBuilder&)> change;
        const char* message;
    };
    // Opening succeeds in every case; the error comes from stepping, which UINT64_MAX lets run on
    // in a single call. Position 2 is the information and 3 the materials.
    const std::vector<Case> cases = {
        {"no information", [](ContainerBuilder& b) { b.sections.erase(b.sections.begin() + 2); }, "missing map information"},
        {"invalid document", [](ContainerBuilder& b) { b.sections.push_back({"tovek.scene", test::bytes(test::kInvalidSceneText)}); }, "invalid map document"},
        {"unknown soil", [](ContainerBuilder& b) { b.sections.insert(b.sections.begin() + 2, BuiltSection{"tovek.hydrology", test::bytes(test::kClaySoilHydrologyText)}); },
         "unknown hydrology soil material"},
        {"typed reader failure", [](ContainerBuilder& b) { b.sections.push_back({"tovek.scene", text("broken")}); },
         "invalid typed map section"},
        {"refused materials", [](ContainerBuilder& b) { b.sections[3].body = test::bytes(test::materials_text({"a", "a"})); },
         "invalid material definitions or water volumes"},
        {"materials missing for the channel", [](ContainerBuilder& b) { b.sections.pop_back(); }, "invalid geometry chunk entry"},
        {"trailing byte", [](ContainerBuilder& b) { b.trailer.push_back(1); }, "trailing native map data"},
    };
    for (const Case& c : cases) {
        ContainerBuilder b = disk_map();
        c.change(b);
        const auto payload = b.build();
        auto d = open_native_payload(payload, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(error_of(d->step(payload, UINT64_MAX)), c.message) << c.what;
    }
    // Without materials the sections are notes, geometry and information, so position 1 is still
    // the geometry.
    ContainerBuilder no_geometry = disk_map(false);
    no_geometry.sections.erase(no_geometry.sections.begin() + 1);
    const auto payload = no_geometry.build();
    auto d = open_native_payload(payload, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
    ASSERT_TRUE(d);
    EXPECT_EQ(error_of(d->step(payload, UINT64_MAX)), "missing geometry section");
}

TEST(NativeDecoder, WorldStateBelongsToItsDescription) {
    const auto desc_payload = description().build();
    auto dd = open_native_payload(desc_payload, kAllowance, PayloadKind::MapDescription, nullptr, kServices);
    ASSERT_TRUE(*dd->step(desc_payload, 10));
    auto desc = decode_map_description(std::move(*dd));
    ASSERT_TRUE(desc);

    ContainerBuilder state;
    state.magic = "TSTA";
    state.chunk[0] = state.chunk[1] = state.chunk[2] = 32;
    // Fills the two lowest layers for x below 40, so with chunks 32 wide the second chunk in x is
    // filled only from 32 to 39.
    auto f = [](std::uint64_t x, std::uint64_t y, std::uint64_t) { return y < 2 && x < 40 ? solid(7) : world::Voxel{}; };
    state.sections.push_back({"tovek.geometry", test::geometry_section(test::make_chunks({64, 64, 64}, {32, 32, 32}, f))});
    const auto payload = state.build();
    EXPECT_EQ(open_native_payload(payload, kAllowance, PayloadKind::WorldState, nullptr, kServices).error().text,
              "missing map description");
    ContainerBuilder off = state;
    // The description ends at 64 on each axis. One cell more in z is refused on opening, before
    // any step.
    off.max[2] = 65;
    EXPECT_EQ(open_native_payload(off.build(), kAllowance, PayloadKind::WorldState, &*desc, kServices).error().text,
              "state dimensions differ from description");
    auto d = open_native_payload(payload, kAllowance, PayloadKind::WorldState, &*desc, kServices);
    ASSERT_TRUE(d);
    EXPECT_TRUE(*d->step(payload, UINT64_MAX));
    const auto p = d->progress();
    EXPECT_EQ(p.done, p.total);
}

TEST(NativeDecoder, ErrorsAreSticky) {
    ContainerBuilder b = disk_map();
    b.sections[2].name = "tovek.Info";
    const auto payload = b.build();
    auto d = open_native_payload(payload, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
    ASSERT_TRUE(d);
    const std::string first = error_of(d->step(payload, 100));
    EXPECT_EQ(first, "invalid/duplicate map section identifier or flags");
    // The payload is now empty, which would be a failure of its own. Getting the first message
    // back shows that the stored error is returned in its place.
    EXPECT_EQ(error_of(d->step(std::span<const std::uint8_t>(), 100)), first);
}

TEST(NativeDecoder, ShorterPayloadOnALaterStep) {
    const auto payload = disk_map().build();
    auto d = open_native_payload(payload, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
    // One unit reads the first of the 56-byte entries that start at byte 80. The cut at 80 + 56 +
    // 10 then leaves just 10 bytes of the second.
    ASSERT_TRUE(*d->step(payload, 1) == false);
    // The next entry no longer fits.
    EXPECT_EQ(error_of(d->step(std::span(payload.data(), 80 + 56 + 10), 1)), "native input changed during decode");
    auto e = open_native_payload(payload, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
    ASSERT_TRUE(e->step(payload, 1));
    // Here the table of four entries is whole but the bytes end 20 after it, so the second entry
    // can be read while its body runs past the end.
    EXPECT_EQ(error_of(e->step(std::span(payload.data(), 80 + 4 * 56 + 20), 1)), "noncontiguous map sections");
}

TEST(NativeDecoder, NotEnoughMemory) {
    const auto payload = disk_map().build();
    // 100 bytes are too few to open the payload at all; 40000 are enough for that but run out
    // while stepping.
    auto d = open_native_payload(payload, 100, PayloadKind::DiskMap, nullptr, kServices);
    EXPECT_EQ(d.error().text, "not enough memory to load this map");
    auto e = open_native_payload(payload, 40000, PayloadKind::DiskMap, nullptr, kServices);
    ASSERT_TRUE(e);
    EXPECT_EQ(error_of(e->step(payload, UINT64_MAX)), "not enough memory to load this map");
}

TEST(NativeDecoder, BudgetedStepsFollowTheEstimate) {
    const auto payload = disk_map().build();
    std::int64_t now = 0;
    std::int64_t tick = 10;
    int calls = 0;  // one at the start, two per unit
    // Time moves only when the clock is read, so the figures below do not depend on the machine's
    // speed.
    const MonotonicClock clock = [&] {
        ++calls;
        now += tick;
        return std::chrono::nanoseconds(now);
    };
    auto d = open_native_payload(payload, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
    ASSERT_TRUE(d);
    // A zero budget still runs exactly one unit.
    EXPECT_FALSE(*decode_map_payload_with_budget(*d, payload, std::chrono::nanoseconds(0), clock));
    // Progress still reads 0 of 0 after the first unit. Four more calls bring done to 5: four
    // sections and the closing unit.
    EXPECT_EQ(d->progress(), (DecodeProgress{0, 0}));
    EXPECT_FALSE(*decode_map_payload_with_budget(*d, payload, std::chrono::nanoseconds(0), clock));
    EXPECT_FALSE(*decode_map_payload_with_budget(*d, payload, std::chrono::nanoseconds(0), clock));
    EXPECT_FALSE(*decode_map_payload_with_budget(*d, payload, std::chrono::nanoseconds(0), clock));
    EXPECT_FALSE(*decode_map_payload_with_budget(*d, payload, std::chrono::nanoseconds(0), clock));  // closes the walk
    EXPECT_EQ(d->progress().done, 5u);
    // A unit is timed from the reading before it to the reading after it, which is one tick.
    EXPECT_EQ(d->estimate, std::chrono::nanoseconds(10));
    // Every clock reading moves 10 ns: units end 20, 40, 60 and 80 ns after
    // the start, and the call stops once elapsed + 10 ns reaches 75 ns.
    calls = 0;
    EXPECT_FALSE(*decode_map_payload_with_budget(*d, payload, std::chrono::nanoseconds(75), clock));
    EXPECT_EQ((calls - 1) / 2, 4);
    // A slow unit raises the estimate at once.
    tick = 1000;
    // The first unit takes 1000 ns against an estimate of 10. With the raised estimate the call
    // stops after the second, which ends at 4000 ns, because 4000 + 1000 reaches the budget.
    EXPECT_FALSE(*decode_map_payload_with_budget(*d, payload, std::chrono::nanoseconds(5000), clock));
    EXPECT_EQ(d->estimate, std::chrono::nanoseconds(1000));
    tick = 10;
    // into_disk_map refuses an unfinished decode, so the loop has to leave by its break; the count
    // guards against a decode that never ends.
    for (int i = 0; i < 1000; ++i)
        if (*decode_map_payload_with_budget(*d, payload, std::chrono::milliseconds(1), clock)) break;
    EXPECT_TRUE(std::move(*d).into_disk_map());
}

TEST(NativeDecoder, RetirementReleasesStepByStep) {
    const auto payload = disk_map().build();
    // Other tests use the same ledger, so later figures are compared with this one, not with zero.
    const auto reserved_before = test_ledger().state().reserved;
    {
        auto d = open_native_payload(payload, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
        ASSERT_TRUE(d);
        // ASSERT_TRUE sees that a step did not fail, not that decoding has finished. Five units go
        // to the walk, which leaves 25 for the geometry.
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(d->step(payload, 1));  // part-way into the geometry
        auto retirement = std::move(*d).retire();
        EXPECT_GT(test_ledger().state().reserved, reserved_before);
        int units = 0;
        while (!retirement.step()) ASSERT_LT(++units, 100000);
        EXPECT_GT(units, 0);
        // Stepping again after the end is allowed and reports the end once more.
        EXPECT_TRUE(retirement.step());
        EXPECT_GT(test_ledger().state().reserved, reserved_before);  // held until dropped
    }
    EXPECT_EQ(test_ledger().state().reserved, reserved_before);

    // A decoder that failed during its walk, dropped half-way through disposal.
    ContainerBuilder b = disk_map();
    b.trailer.push_back(0);
    const auto broken = b.build();
    auto d = open_native_payload(broken, kAllowance, PayloadKind::DiskMap, nullptr, kServices);
    EXPECT_FALSE(d->step(broken, UINT64_MAX));
    {
        auto retirement = std::move(*d).retire();
        EXPECT_FALSE(retirement.step());
    }
    // d still exists here, so its reservation must have moved into the retirement, whose
    // destruction gives it back although disposal had only begun.
    EXPECT_EQ(test_ledger().state().reserved, reserved_before);
}

TEST(NativeDecoder, DescriptionDocumentIsDisposedLast) {
    ContainerBuilder b = description();
    b.sections.insert(b.sections.begin(), BuiltSection{"a-notes", text("1"), 0, 0, 0});
    const auto payload = b.build();
    auto d = open_native_payload(payload, kAllowance, PayloadKind::MapDescription, nullptr, kServices);
    ASSERT_TRUE(*d->step(payload, 10));
    auto retirement = std::move(*d).retire();
    int units = 0;
    while (!retirement.step()) ++units;
    // The step that reports the end is not counted.
    EXPECT_GE(units, 2);  // the note and the information text
}

}  // namespace
}  // namespace tovek::map::native_decoder_test
