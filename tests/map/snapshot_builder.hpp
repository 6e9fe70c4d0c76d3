/*
 * Assembles a snapshot as one byte vector: a 208-byte header, then the page records, tiles and
 * water in that order. A test sets the public fields and appends pages, and build then derives the
 * counts from what was gathered, unless an override makes the header disagree with the body.
 * page_payload produces bytes in a form that add_page can wrap.
 */
#pragma once
// Test-side writer of terrain region snapshots with every header field
// settable, independent of any snapshot writer.

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "map/le_bytes.hpp"
#include "world/terrain.hpp"
#include "world/voxel.hpp"

namespace tovek::map::test {

// Test-side writer of snapshot bytes with every header field settable.
struct SnapshotBuilder {
    std::string magic = "TRGN";
    std::uint16_t version = 12;
    std::uint8_t retained = 0;
    std::uint8_t byte7 = 0;
    world::WorldBounds bounds{{-8, 0, 100}, {40, 64, 132}};
    world::TerrainBox interest{{0, 0, 0}, {48, 64, 32}};
    // Left unset, the header gets the number of added records; a value here replaces it without
    // touching the records.
    std::optional<std::uint64_t> page_count;
    std::vector<std::uint8_t> pages;  // records
    std::uint64_t records = 0;
    std::vector<std::uint8_t> tiles;
    std::vector<std::uint8_t> water;
    world::TerrainBox retained_box{};
    std::function<void(std::vector<std::uint8_t>&)> patch;

    // Appends a 32-byte entry and then its payload. The length at byte 28 is the payload size
    // unless stored overrides it; bytes 26 and 27 stay zero.
    void add_page(world::TerrainCell origin, std::vector<std::uint8_t> payload, std::uint8_t codec = 0, std::uint8_t materials = 0,
                  std::optional<std::uint32_t> stored = std::nullopt) {
        std::vector<std::uint8_t> e(32, 0);
        for (int a = 0; a < 3; ++a) store_u64(&e[8 * a], origin[a]);
        e[24] = codec;
        e[25] = materials;
        store_u32(&e[28], stored.value_or(static_cast<std::uint32_t>(payload.size())));
        pages.insert(pages.end(), e.begin(), e.end());
        pages.insert(pages.end(), payload.begin(), payload.end());
        ++records;
    }

    std::vector<std::uint8_t> build() const {
        std::vector<std::uint8_t> out(208, 0);
        std::memcpy(out.data(), magic.data(), 4);
        store_u16(&out[4], version);
        out[6] = retained;
        out[7] = byte7;
        for (int a = 0; a < 3; ++a) {
            store_u64(&out[8 + 8 * a], static_cast<std::uint64_t>(bounds.min[a]));
            store_u64(&out[32 + 8 * a], static_cast<std::uint64_t>(bounds.max[a]));
            store_u64(&out[56 + 8 * a], interest.min[a]);
            store_u64(&out[80 + 8 * a], interest.max[a]);
            if (retained == 1) {
                store_u64(&out[144 + 8 * a], retained_box.min[a]);
                store_u64(&out[168 + 8 * a], retained_box.max[a]);
            }
        }
        store_u64(&out[104], page_count.value_or(records));
        store_u64(&out[112], water.size());
        // A tile takes 16 bytes and the division drops a remainder, so 40 bytes give a count of 2
        // while all 40 are still appended.
        if (retained == 1) store_u64(&out[200], tiles.size() / 16);
        out.insert(out.end(), pages.begin(), pages.end());
        out.insert(out.end(), tiles.begin(), tiles.end());
        out.insert(out.end(), water.begin(), water.end());
        // Runs last, so it can change the bytes or the length of the finished snapshot.
        if (patch) patch(out);
        return out;
    }
};

inline std::vector<std::uint8_t> page_payload(std::uint64_t dx, std::uint64_t dy, std::uint64_t dz,
                                       const std::function<world::Voxel(std::uint64_t)>& voxel, bool materials) {
    const std::uint64_t n = dx * dy * dz;
    std::vector<std::uint8_t> out(n * (materials ? 6 : 4));
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto v = voxel(i);
        store_u32(&out[4 * i], v.value);
        // Materials follow all the values: with n = 2 the values fill bytes 0 to 7 and the
        // materials start at 8 and 10.
        if (materials) store_u16(&out[4 * n + 2 * i], v.material);
    }
    return out;
}

}  // namespace tovek::map::test
