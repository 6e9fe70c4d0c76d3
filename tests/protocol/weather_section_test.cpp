// The weather section's wire order: a state whose every field differs from
// every other, laid out by hand at fixed offsets, written by the codec and
// read back field by field; the transition with and without ground fog;
// a bad ground-fog tag.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/weather_section.hpp"
#include "wire_bytes.hpp"

namespace tovek::protocol::test::weather_section_test {
namespace {

using core::i128;

// le gathers its value in one 64-bit word, so a 16-byte integer has to go through it as two
// halves, the low half first to keep the whole little-endian.
Bytes le128(i128 v) {
    // The unsigned cast keeps the two's complement bits, so the shift brings down the upper half
    // without a sign in the way: -1 becomes sixteen FF bytes, and 1 becomes 01 followed by fifteen
    // zeros.
    const auto bits = static_cast<core::u128>(v);
    return cat({le(static_cast<std::uint64_t>(bits)), le(static_cast<std::uint64_t>(bits >> 64))});
}

// Every value distinct, so that any two fields exchanged on the wire read
// back differently; every value inside the weather check's ranges.
WeatherState distinct_state() {
    WeatherState s;
    // Four different bytes, so a wrong byte order shows as well as a wrong place: on the wire this
    // is 0D 0C 0B 0A.
    s.revision = 0x0A0B0C0D;
    s.from = 3;
    s.to = 5;
    s.start = 100'000;
    s.duration = 600;
    s.daylight_ticks = 4321;
    // Both values need more than 64 bits, and one is negative, so losing the upper half or the
    // sign is noticed. 7 << 70 is 448 in the upper half, and after the negation and the borrow the
    // first offset has -449 there; the second has 196608 there and 99 in the lower half.
    s.cloud_offset = {-(i128{7} << 70) - 12345, (i128{3} << 80) + 99};
    s.fog_phases = {1.25f, 2.5f};
    defs::WeatherTransition t;
    defs::LinearValues& v = t.values;
    v.sky = {0.11f, 0.12f, 0.13f};
    v.horizon = {0.21f, 0.22f, 0.23f};
    v.fog_start = 20.5f;
    v.fog_end = 300.25f;
    // Has to be set: fields() dereferences it, and the offsets after 94 count its twelve bytes.
    v.ground_fog = defs::GroundFog{40.5f, 2.75f, 3.75f};
    v.wind = {3.5f, -4.25f};
    v.cloud_wind = {-5.5f, 6.75f};
    v.gust = 0.31f;
    v.clouds = 0.41f;
    v.cloud_tint = {0.51f, 0.52f, 0.53f};
    v.rain = 0.61f;
    v.storm = 0.62f;
    v.light = 0.71f;
    t.front.from = {0.81f, {0.82f, 0.83f, 0.84f}, 0.85f, 0.86f};
    t.front.to = {0.91f, {0.92f, 0.93f, 0.94f}, 0.95f, 0.96f};
    t.front.progress = 0.375f;
    t.front.rising = 0.625f;
    s.transition = t;
    return s;
}

// One field of the section: where it sits with ground fog present, its
// bytes, and the same field of a decoded state as bytes.
struct Field {
    const char* name;
    std::size_t offset;
    // Expected bytes, made from the original state by le and le128 and not by the codec's writer.
    Bytes bytes;
    // Gives the decoded field in the same byte form, so integers, floats and 128-bit offsets share
    // one table and floats are compared bit for bit, without a tolerance.
    std::function<Bytes(const WeatherState&)> read;
};

// Both accessors dereference the optional without a check, so the state must hold a transition.
// The test asserts that before it runs the table's readers on a decoded state.
const defs::LinearValues& values(const WeatherState& s) { return s.transition->values; }
const defs::WeatherFront& front(const WeatherState& s) { return s.transition->front; }

// The layout, offset by offset: presence (1), revision (4), from and to
// (2 each), start, duration and daylight (4 each), two 16-byte cloud
// offsets, two fog phases, then the transition from offset 61: its tag,
// sky and horizon (3 floats each), fog start and end, the ground-fog tag
// at 94 with its three floats, wind, cloud wind, gust, clouds, tint, rain,
// storm, light, the front's two six-float groups, progress and rising.
std::vector<Field> fields(const WeatherState& s) {
    const auto& v = values(s);
    const auto& f = front(s);
    // Requires a state with ground fog. A test that wants the form without it therefore builds the
    // table from distinct_state() and edits the resulting bytes.
    const auto& g = *v.ground_fog;
    // The bytes are computed here, the names are literals and the readers capture nothing, so the
    // table stays valid after s is gone; callers pass a temporary. The presence reader returns a
    // constant because having a decoded state at all is what that byte means.
    return {
        {"presence", 0, {1}, [](const WeatherState&) { return Bytes{1}; }},
        {"revision", 1, le(s.revision), [](const WeatherState& d) { return le(d.revision); }},
        {"from", 5, le(s.from), [](const WeatherState& d) { return le(d.from); }},
        {"to", 7, le(s.to), [](const WeatherState& d) { return le(d.to); }},
        {"start", 9, le(s.start), [](const WeatherState& d) { return le(d.start); }},
        {"duration", 13, le(s.duration), [](const WeatherState& d) { return le(d.duration); }},
        {"daylight_ticks", 17, le(s.daylight_ticks), [](const WeatherState& d) { return le(d.daylight_ticks); }},
        {"cloud_offset x", 21, le128(s.cloud_offset[0]), [](const WeatherState& d) { return le128(d.cloud_offset[0]); }},
        {"cloud_offset z", 37, le128(s.cloud_offset[1]), [](const WeatherState& d) { return le128(d.cloud_offset[1]); }},
        {"fog_phases 0", 53, le(s.fog_phases[0]), [](const WeatherState& d) { return le(d.fog_phases[0]); }},
        {"fog_phases 1", 57, le(s.fog_phases[1]), [](const WeatherState& d) { return le(d.fog_phases[1]); }},
        {"transition tag", 61, {1}, [](const WeatherState& d) { return Bytes{d.transition ? std::uint8_t{1} : std::uint8_t{0}}; }},
        {"sky r", 62, le(v.sky[0]), [](const WeatherState& d) { return le(values(d).sky[0]); }},
        {"sky g", 66, le(v.sky[1]), [](const WeatherState& d) { return le(values(d).sky[1]); }},
        {"sky b", 70, le(v.sky[2]), [](const WeatherState& d) { return le(values(d).sky[2]); }},
        {"horizon r", 74, le(v.horizon[0]), [](const WeatherState& d) { return le(values(d).horizon[0]); }},
        {"horizon g", 78, le(v.horizon[1]), [](const WeatherState& d) { return le(values(d).horizon[1]); }},
        {"horizon b", 82, le(v.horizon[2]), [](const WeatherState& d) { return le(values(d).horizon[2]); }},
        {"fog_start", 86, le(v.fog_start), [](const WeatherState& d) { return le(values(d).fog_start); }},
        {"fog_end", 90, le(v.fog_end), [](const WeatherState& d) { return le(values(d).fog_end); }},
        {"ground_fog tag", 94, {1}, [](const WeatherState& d) { return Bytes{values(d).ground_fog ? std::uint8_t{1} : std::uint8_t{0}}; }},
        {"ground_fog height", 95, le(g.height), [](const WeatherState& d) { return le(values(d).ground_fog->height); }},
        {"ground_fog falloff", 99, le(g.falloff), [](const WeatherState& d) { return le(values(d).ground_fog->falloff); }},
        {"ground_fog density", 103, le(g.density), [](const WeatherState& d) { return le(values(d).ground_fog->density); }},
        {"wind x", 107, le(v.wind[0]), [](const WeatherState& d) { return le(values(d).wind[0]); }},
        {"wind z", 111, le(v.wind[1]), [](const WeatherState& d) { return le(values(d).wind[1]); }},
        {"cloud_wind x", 115, le(v.cloud_wind[0]), [](const WeatherState& d) { return le(values(d).cloud_wind[0]); }},
        {"cloud_wind z", 119, le(v.cloud_wind[1]), [](const WeatherState& d) { return le(values(d).cloud_wind[1]); }},
        {"gust", 123, le(v.gust), [](const WeatherState& d) { return le(values(d).gust); }},
        {"clouds", 127, le(v.clouds), [](const WeatherState& d) { return le(values(d).clouds); }},
        {"cloud_tint r", 131, le(v.cloud_tint[0]), [](const WeatherState& d) { return le(values(d).cloud_tint[0]); }},
        {"cloud_tint g", 135, le(v.cloud_tint[1]), [](const WeatherState& d) { return le(values(d).cloud_tint[1]); }},
        {"cloud_tint b", 139, le(v.cloud_tint[2]), [](const WeatherState& d) { return le(values(d).cloud_tint[2]); }},
        {"rain", 143, le(v.rain), [](const WeatherState& d) { return le(values(d).rain); }},
        {"storm", 147, le(v.storm), [](const WeatherState& d) { return le(values(d).storm); }},
        {"light", 151, le(v.light), [](const WeatherState& d) { return le(values(d).light); }},
        {"front from clouds", 155, le(f.from.clouds), [](const WeatherState& d) { return le(front(d).from.clouds); }},
        {"front from tint r", 159, le(f.from.tint[0]), [](const WeatherState& d) { return le(front(d).from.tint[0]); }},
        {"front from tint g", 163, le(f.from.tint[1]), [](const WeatherState& d) { return le(front(d).from.tint[1]); }},
        {"front from tint b", 167, le(f.from.tint[2]), [](const WeatherState& d) { return le(front(d).from.tint[2]); }},
        {"front from rain", 171, le(f.from.rain), [](const WeatherState& d) { return le(front(d).from.rain); }},
        {"front from storm", 175, le(f.from.storm), [](const WeatherState& d) { return le(front(d).from.storm); }},
        {"front to clouds", 179, le(f.to.clouds), [](const WeatherState& d) { return le(front(d).to.clouds); }},
        {"front to tint r", 183, le(f.to.tint[0]), [](const WeatherState& d) { return le(front(d).to.tint[0]); }},
        {"front to tint g", 187, le(f.to.tint[1]), [](const WeatherState& d) { return le(front(d).to.tint[1]); }},
        {"front to tint b", 191, le(f.to.tint[2]), [](const WeatherState& d) { return le(front(d).to.tint[2]); }},
        {"front to rain", 195, le(f.to.rain), [](const WeatherState& d) { return le(front(d).to.rain); }},
        {"front to storm", 199, le(f.to.storm), [](const WeatherState& d) { return le(front(d).to.storm); }},
        {"progress", 203, le(f.progress), [](const WeatherState& d) { return le(front(d).progress); }},
        {"rising", 207, le(f.rising), [](const WeatherState& d) { return le(front(d).rising); }},
    };
}

// The sum of what precedes it: 1 + 4 + 2 + 2 + 3 * 4 + 2 * 16 + 2 * 4 = 61.
constexpr std::size_t kTransitionAt = 61;
// One tag byte and eight floats after the start of the transition: 61 + 1 + 32 = 94.
constexpr std::size_t kGroundFogTagAt = 94;
// Height, falloff and density at four bytes each; the tag is not included.
constexpr std::size_t kGroundFogBytes = 12;

// The section laid out from the table; every byte belongs to one field.
Bytes laid_out(const std::vector<Field>& table) {
    // The last field, rising, starts at 207 and takes four bytes, which ends the section at 211.
    Bytes image(211, 0);
    // Counts how many fields claim each byte. A mistyped offset leaves a 0 where the gap is and a
    // 2 where two fields overlap, even when the total length still looks right.
    std::vector<int> owners(image.size(), 0);
    for (const Field& f : table) {
        EXPECT_LE(f.offset + f.bytes.size(), image.size()) << f.name;
        // EXPECT_LE records the failure but carries on, so this skip is what keeps the copy and
        // the counting inside the two vectors.
        if (f.offset + f.bytes.size() > image.size()) continue;
        std::copy(f.bytes.begin(), f.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(f.offset));
        for (std::size_t i = 0; i < f.bytes.size(); ++i) ++owners[f.offset + i];
    }
    // Checks the table itself before it is used to judge the codec: exactly one owner per byte
    // means no gap and no overlap.
    for (std::size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i], 1) << "byte " << i;
    return image;
}

Bytes written(const WeatherState& s) {
    Bytes out;
    ByteWriter w(out);
    // EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
    // After a failure the caller still gets whatever is in out, and its own comparison runs on
    // that.
    EXPECT_TRUE(write_weather_section(w, s).ok());
    return out;
}

// Decodes a whole section and expects it to use up its input. The error is stored only when
// decoding fails, so a caller's optional that is still empty afterwards means the reader accepted
// the bytes.
std::optional<WeatherState> read_all(const Bytes& bytes, std::optional<DecodeError>* error = nullptr) {
    ReadCursor in(bytes);
    auto r = read_weather_section(in);
    if (!r.ok()) {
        if (error) *error = r.error();
        return std::nullopt;
    }
    // Bytes left over would mean that the reader took a shorter form than the one laid out, even
    // if it reported success.
    EXPECT_TRUE(in.at_end());
    // The reader's result wraps an optional: decoding can succeed and still say that no weather is
    // present. These tests all lay out a present section, so an empty one counts as a failure
    // here.
    EXPECT_TRUE(r->has_value());
    return *r;
}

// Writer and reader are each checked against the hand-made layout, not against each other. A plain
// round trip would pass if both had the same two fields exchanged.
TEST(WeatherSection, EveryFieldSitsAtItsOffsetAndReadsBackAsItself) {
    const WeatherState state = distinct_state();
    const auto table = fields(state);
    const Bytes image = laid_out(table);
    // 61 bytes before the transition, 150 of a transition with ground fog.
    ASSERT_EQ(image.size() - kTransitionAt, 150u);

    const Bytes out = written(state);
    // Fatal, because the loop below cuts slices out of the output at offsets up to 211 and would
    // run past a shorter one.
    ASSERT_EQ(out.size(), image.size());
    for (const Field& f : table) {
        const Bytes at(out.begin() + static_cast<std::ptrdiff_t>(f.offset),
                       out.begin() + static_cast<std::ptrdiff_t>(f.offset + f.bytes.size()));
        // Compared field by field so that a failure names the field and its offset instead of
        // printing two images of 211 bytes.
        EXPECT_EQ(at, f.bytes) << "written " << f.name << " at " << f.offset;
    }

    // Reads the laid-out image and not the writer's output, so a fault in the writer cannot hide
    // one in the reader or cause a second failure here.
    const auto read = read_all(image);
    ASSERT_TRUE(read.has_value());
    // The readers below dereference both optionals, so the test has to stop here if either is
    // empty.
    ASSERT_TRUE(read->transition && read->transition->values.ground_fog);
    for (const Field& f : table) EXPECT_EQ(f.read(*read), f.bytes) << "read " << f.name;
    // Comparing whole states also covers whatever their equality looks at beyond the fields in the
    // table.
    EXPECT_EQ(*read, state);
}

TEST(WeatherSection, WithoutGroundFogTheTransitionIs138Bytes) {
    WeatherState state = distinct_state();
    state.transition->values.ground_fog.reset();
    // The same layout with the tag 0 and the three floats taken out.
    Bytes image = laid_out(fields(distinct_state()));
    // The tag stays on the wire as a 0; only the floats behind it go away.
    image[kGroundFogTagAt] = 0;
    // Removes bytes 95 to 106, so wind moves from 107 to 95 and everything behind it follows. The
    // image shrinks from 211 to 199 bytes, and 199 - 61 = 138.
    image.erase(image.begin() + kGroundFogTagAt + 1, image.begin() + kGroundFogTagAt + 1 + kGroundFogBytes);
    ASSERT_EQ(image.size() - kTransitionAt, 138u);
    EXPECT_EQ(written(state), image);
    const auto read = read_all(image);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->transition.has_value());  // present, without ground fog
    EXPECT_FALSE(read->transition->values.ground_fog.has_value());
    EXPECT_EQ(*read, state);
}

TEST(WeatherSection, AGroundFogTagOtherThanZeroOrOneIsInvalid) {
    // The first value above the two legal ones and the largest a byte can hold.
    for (const std::uint8_t tag : {std::uint8_t{2}, std::uint8_t{255}}) {
        Bytes image = laid_out(fields(distinct_state()));
        // The three fog floats stay in place, so the rest of the image is still well formed and
        // the tag alone is at fault. A reader that took any nonzero tag as present would decode it
        // without complaint.
        image[kGroundFogTagAt] = tag;
        std::optional<DecodeError> error;
        EXPECT_FALSE(read_all(image, &error).has_value()) << int(tag);
        // An empty optional is unequal to any error, so this fails too if the reader accepted the
        // bytes.
        EXPECT_EQ(error, DecodeError::Invalid) << int(tag);
    }
}

}  // namespace
}  // namespace tovek::protocol::test::weather_section_test
