// Tornado, debris and water-flow lists.

#include <gtest/gtest.h>

#include "decode_helpers.hpp"
#include "protocol/world_event_records.hpp"

namespace tovek::protocol::test {
namespace {

// A position takes 36 bytes: three 64-bit cell coordinates, then three float offsets within that
// cell.
Bytes position_bytes(std::int64_t x, std::int64_t y, std::int64_t z, float ox, float oy, float oz) {
    return cat({le(x), le(y), le(z), le(ox), le(oy), le(oz)});
}

// The defaults make a record the reader accepts, and the parameters are the values the table bends
// one at a time. The end is passed as raw bytes: a single 0 for a tornado without an end, or a 1
// followed by a four-byte tick.
Bytes tornado(std::uint32_t id, std::uint32_t travel, float start_oy = 0.0f, std::int64_t target_x = 9,
              const Bytes& end = hex("00")) {
    // The explicit types set the width on the wire: a bare le(1) would write an int's four bytes
    // where the record has two. The 100 is the birth tick that the end ticks 99 and 700 are
    // measured against.
    return cat({le(id), le<std::uint16_t>(1), le<std::uint32_t>(100), le(travel), le<std::uint32_t>(5),
                position_bytes(0, 3, 0, 0.5f, start_oy, 0.5f), position_bytes(target_x, 3, 0, 0.5f, 0.0f, 0.5f), end});
}

// A four-byte count and then the records back to back. The count comes from the vector, so the
// case with a false count is put together by hand.
Bytes list(const std::vector<Bytes>& records) {
    Bytes b = le(static_cast<std::uint32_t>(records.size()));
    for (const auto& r : records) b = cat({b, r});
    return b;
}

// The voxel and its material are the pair under test; the position and the three closing floats
// stay the same in every case.
Bytes debris(std::uint32_t id, std::uint32_t voxel, std::uint16_t material) {
    return cat({le(id), le<std::uint16_t>(0), le(voxel), le(material), position_bytes(1, 2, 3, 0.0f, 0.0f, 0.0f),
                le(0.0f), le(-425.01935f), le(1.0f)});
}

// The source has x offset 0, so it lies on the low x face of its cell, while the landing is fixed
// in cell x 5. Water going +x enters that cell through the face at x = 5, source cell 5; water
// going -x enters through the face at x = 6, source cell 6.
Bytes stream(std::uint8_t direction, std::int64_t source_x, float gravity = 9.8f) {
    return cat({position_bytes(source_x, 10, 4, 0.0f, 0.5f, 0.5f), position_bytes(5, 2, 4, 0.5f, 0.0f, 0.5f),
                le<std::uint32_t>(7), le(1.0f), le(gravity), Bytes{direction}, hex("10 20 30"), Bytes{200}});
}

// An expected nullopt means that the list is accepted. Limits are tested from both sides: a travel
// of 1073741822 passes and one more fails. The start and target share y, z and offsets, so
// target_x 0 makes them the same point.
TEST(WorldEventRecords, TornadoTable) {
    const auto read = [](ReadCursor& in) { return read_tornadoes(in); };
    const DecodeCase cases[] = {
        {"one", list({tornado(1, 600)}), std::nullopt},
        {"travel 0", list({tornado(1, 0)}), DecodeError::Invalid},
        {"travel 2^30 - 2", list({tornado(1, 1073741822)}), std::nullopt},
        {"travel 2^30 - 1", list({tornado(1, 1073741823)}), DecodeError::Invalid},
        {"start offset y 0.25", list({tornado(1, 600, 0.25f)}), DecodeError::Invalid},
        {"start is target", list({tornado(1, 600, 0.0f, 0)}), DecodeError::Invalid},
        {"ends a tick before birth", list({tornado(1, 600, 0.0f, 9, cat({Bytes{1}, le<std::uint32_t>(99)}))}),
         DecodeError::Invalid},
        {"ends later", list({tornado(1, 600, 0.0f, 9, cat({Bytes{1}, le<std::uint32_t>(700)}))}), std::nullopt},
        {"same id twice", list({tornado(1, 600), tornado(1, 600)}), DecodeError::Invalid},
        {"count above the bytes", cat({le<std::uint32_t>(2), tornado(1, 600)}), DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error_of(c.input, read), c.expected) << c.name;
}

// The low two bits of the voxel's top byte matter here: 01 is accepted, while 03 has both bits set
// and is refused. 04 and FC have other bits set but 00 in those two, and are refused although the
// byte is not zero.
TEST(WorldEventRecords, DebrisTable) {
    const auto read = [](ReadCursor& in) { return read_debris(in); };
    const DecodeCase cases[] = {
        {"plain solid", list({debris(1, 0x01000000, 0)}), std::nullopt},
        {"empty with material", list({debris(1, 0, 7)}), DecodeError::Invalid},
        {"material only", list({debris(1, 0, 0)}), DecodeError::Invalid},
        {"special solid (bit 1 set)", list({debris(1, 0x03000000, 2)}), DecodeError::Invalid},
        {"top byte 252", list({debris(1, 0xFC000000, 2)}), DecodeError::Invalid},
        {"top byte 4 (low bits 00)", list({debris(1, 0x04000000, 2)}), DecodeError::Invalid},
        {"same id twice", list({debris(1, 0x01000000, 0), debris(1, 0x01000000, 0)}), DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error_of(c.input, read), c.expected) << c.name;
    // The writer refuses what the reader refuses, voxel form included.
    Bytes out;
    ByteWriter w(out);
    // The same voxel and material as the "top byte 4" case, so reader and writer are asked about
    // the same piece.
    const DebrisPiece odd{1, 0, 0x04000000, 2, world::Position{{1, 2, 3}, {}}, {}};
    EXPECT_FALSE(write_debris(w, std::vector{odd}).ok());
}

// A stream with explicit source and landing positions.
Bytes stream_between(std::uint8_t direction, const Bytes& source, const Bytes& landing) {
    // Ends in the same bytes as stream() with its default gravity, so only direction and geometry
    // differ between cases built by either.
    return cat({source, landing, le<std::uint32_t>(7), le(1.0f), le(9.8f), Bytes{direction}, hex("10 20 30"), Bytes{200}});
}

TEST(WorldEventRecords, WaterFlowTable) {
    const auto read = [](ReadCursor& in) { return read_water_flows(in); };
    const DecodeCase cases[] = {
        {"direction +x", list({stream(0, 5)}), std::nullopt},
        {"direction -x from the same cell", list({stream(1, 5)}), DecodeError::Invalid},
        {"direction -x from the next cell", list({stream(1, 6)}), std::nullopt},
        {"gravity -0", list({stream(0, 5, -0.0f)}), DecodeError::Invalid},
        {"gravity subnormal", list({stream(0, 5, 1e-45f)}), std::nullopt},
        {"direction 4", list({stream(4, 5)}), DecodeError::Invalid},
        {"direction +z with x geometry", list({stream(2, 5)}), DecodeError::Invalid},
        {"direction +z", list({stream_between(2, position_bytes(5, 10, 4, 0.5f, 0.5f, 0.0f),
                                             position_bytes(5, 2, 4, 0.5f, 0.0f, 0.5f))}),
         std::nullopt},
        {"direction 4 with +z geometry", list({stream_between(4, position_bytes(5, 10, 4, 0.5f, 0.5f, 0.0f),
                                                              position_bytes(5, 2, 4, 0.5f, 0.0f, 0.5f))}),
         DecodeError::Invalid},
        {"landing lower in the source's cell", list({stream_between(0, position_bytes(5, 10, 4, 0.0f, 0.5f, 0.5f),
                                                                    position_bytes(5, 10, 4, 0.5f, 0.25f, 0.5f))}),
         std::nullopt},
        {"landing at the source's height", list({stream_between(0, position_bytes(5, 10, 4, 0.0f, 0.5f, 0.5f),
                                                                position_bytes(5, 10, 4, 0.5f, 0.5f, 0.5f))}),
         DecodeError::Invalid},
        {"landing a cell higher, lower in it", list({stream_between(0, position_bytes(5, 10, 4, 0.0f, 0.5f, 0.5f),
                                                                    position_bytes(5, 11, 4, 0.5f, 0.25f, 0.5f))}),
         DecodeError::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error_of(c.input, read), c.expected) << c.name;
}

TEST(WorldEventRecords, WaterFlowAgainstTheWorld) {
    const Bytes bytes = list({stream(0, 5)});
    ReadCursor in(bytes);
    // Dereferenced unchecked: these are the bytes of the "direction +x" case, which the table
    // above expects to be accepted.
    WaterFlow f = (*read_water_flows(in))[0];
    const world::WorldBounds bounds{{0, 0, 0}, {16, 11, 16}};
    // The stream carries start tick 7 and the last argument is the tick it is judged at, so
    // equality is enough and 6 is too early.
    EXPECT_TRUE(water_flow_valid(f, bounds, 7));
    EXPECT_FALSE(water_flow_valid(f, bounds, 6));  // begins a tick later
    // Edits go to a copy, because f is written back at the end and has to match the original
    // bytes.
    WaterFlow top = f;
    top.source.cell[1] = 11;
    // Puts the source at a height of exactly 11, the upper y bound, which is still valid; with the
    // old offset of 0.5 it would be at 11.5. One cell higher, at 12, it is refused.
    top.source.offset[1] = 0.0f;
    EXPECT_TRUE(water_flow_valid(top, bounds, 7));
    top.source.cell[1] = 12;
    EXPECT_FALSE(water_flow_valid(top, bounds, 7));
    Bytes out;
    ByteWriter w(out);
    ASSERT_TRUE(write_water_flows(w, std::vector{f}).ok());
    // Decoding and writing again gives back the same bytes, count included.
    EXPECT_EQ(out, bytes);
}

}  // namespace
}  // namespace tovek::protocol::test
