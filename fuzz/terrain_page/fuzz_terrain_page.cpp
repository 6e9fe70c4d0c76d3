// Voxels decoded from a map become pages through TerrainPage::from_voxels,
// and edits reach the tree as runs: any input must give back exactly the
// voxels it put in, whatever representation compaction picks, and keep the
// tree's counters true.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/fuzz_reader.hpp"
#include "world/terrain.hpp"
#include "world/terrain_pages.hpp"

namespace {

using namespace tovek::world;

using fuzz_support::check;
using fuzz_support::Reader;

// A voxel from one selector byte: mostly air or a handful of solid keys (so
// that pages compact to uniform values and palettes), sometimes a random
// colour (wide palettes), sometimes a voxel the value rules refuse.
Voxel voxel_from(Reader& in, bool* refused) {
    const auto s = static_cast<std::uint8_t>(in.take(1));
    if (s < 96) return {};
    if (s == 255) {
        *refused = true;
        return (in.take(1) & 1) ? Voxel{0x00123456u, 0} : Voxel{0, 3};
    }
    if (s >= 240) return {kSolidBit | static_cast<std::uint32_t>(in.take(3)), static_cast<std::uint16_t>(s & 1)};
    return {kSolidBit | (s & 7u) * 0x10101u, static_cast<std::uint16_t>((s >> 3) & 3)};
}

void fuzz_page(Reader& in) {
    const PageDims dims{static_cast<std::uint8_t>(1 + in.take(1) % 16), static_cast<std::uint8_t>(1 + in.take(1) % 32),
                        static_cast<std::uint8_t>(1 + in.take(1) % 16)};
    const auto shape = in.take(1);
    const TerrainCell origin{(shape & 3) * 16 + ((shape & 64) ? 8 : 0), ((shape >> 2) & 3) * 32,
                             (shape & 128) ? ~std::uint64_t{15} : 0};
    const bool misaligned = (shape & 64) != 0;
    const bool overflows = (shape & 128) != 0 && dims.z == 16;
    std::vector<Voxel> voxels(dims.voxels());
    bool refused = false;
    std::uint64_t occupied = 0;
    for (auto& v : voxels) {
        v = voxel_from(in, &refused);
        occupied += v.value != 0;
    }
    const auto region = TerrainPage::from_voxels(origin, dims, voxels);
    check(region.has_value() == !(misaligned || overflows || refused));
    if (!region) return;
    check(region->origin == origin && region->dims == dims);
    check((region->page != nullptr) == (occupied != 0));
    if (!region->page) return;
    const TerrainPage& page = *region->page;
    check(page.occupied() == occupied);
    check(!page.needs_compaction() || std::holds_alternative<DenseValues>(page.values()));
    for (std::uint32_t i = 0; i < voxels.size(); ++i) {
        check(page.voxel(i) == voxels[i]);
        check(page.value(i) == voxels[i].value);
        const std::uint32_t x = i % dims.x, y = i / dims.x % dims.y, z = i / dims.x / dims.y;
        check(page.solid_at(x, y, z) == voxels[i].solid());
    }
    // Back to dense and compacted again: the same voxels, the same payload.
    TerrainPage copy = page.clone_dense();
    check(copy == page && copy.revision() == page.revision());
    copy.compact();
    check(copy == page && copy.material_payload() == page.material_payload());
    // Compaction never picks a form larger than the dense one it started from.
    check(copy.byte_size() <= page.clone_dense().byte_size());
}

void fuzz_edits(Reader& in) {
    const TerrainCell ext{40, 70, 20};  // one level, slots clipped on every axis
    Terrain t = Terrain::create(ext, RootContent::Empty);
    std::vector<Voxel> model(ext[0] * ext[1] * ext[2]);
    auto at = [&](std::uint64_t x, std::uint64_t y, std::uint64_t z) -> Voxel& {
        return model[x + ext[0] * (y + ext[1] * z)];
    };
    // An emptied page leaves the tree, with the materials of its air cells.
    auto settle = [&](const TerrainCell& o) {
        const auto x1 = std::min<std::uint64_t>(o[0] + 16, ext[0]), y1 = std::min<std::uint64_t>(o[1] + 32, ext[1]),
                   z1 = std::min<std::uint64_t>(o[2] + 16, ext[2]);
        for (auto z = o[2]; z < z1; ++z)
            for (auto y = o[1]; y < y1; ++y)
                for (auto x = o[0]; x < x1; ++x)
                    if (at(x, y, z).value != 0) return;
        for (auto z = o[2]; z < z1; ++z)
            for (auto y = o[1]; y < y1; ++y)
                for (auto x = o[0]; x < x1; ++x) at(x, y, z).material = 0;
    };
    while (in.size > 0) {
        const auto op = in.take(1);
        const std::uint64_t x = in.take(1) % ext[0], y = in.take(1) % ext[1], z = in.take(1) % ext[2];
        const std::uint64_t n = 1 + in.take(1) % (ext[0] - x);
        if (op % 4 < 2) {
            bool ignored = false;
            std::vector<std::uint32_t> values(n);
            for (auto& v : values) v = voxel_from(in, &ignored).value;
            const auto material = static_cast<std::uint16_t>(in.take(1) % 4);
            t.write_values({x, y, z}, values, material);
            for (std::uint64_t i = 0; i < n; ++i) at(x + i, y, z) = {values[i], material};
        } else if (op % 4 == 2) {
            std::vector<std::uint16_t> materials(n);
            for (auto& m : materials) m = static_cast<std::uint16_t>(in.take(1) % 3);
            for (std::uint64_t i = 0; i < n; ++i) {
                const auto region = t.region_at({(x + i) & ~15ull, y & ~31ull, z & ~15ull});
                if (region && region->page) at(x + i, y, z).material = materials[i];
            }
            t.write_materials({x, y, z}, materials);
        } else {
            const TerrainCell origin{x & ~15ull, y & ~31ull, z & ~15ull};
            const auto bytes = t.compaction_bytes(origin);
            check(t.compact_page_at(origin));
            if (bytes) check(t.compaction_bytes(origin) == 0u);
        }
        for (std::uint64_t sx = x & ~15ull; sx < x + n; sx += 16) settle({sx, y & ~31ull, z & ~15ull});
    }
    std::uint64_t pages = 0, payload = 0;
    TerrainPages walk(t);
    while (auto slot = walk.next()) {
        ++pages;
        payload += t.region_at(slot->origin)->page->material_payload();
    }
    const TerrainInterior* root = t.root().as_interior();
    check(pages == (root ? root->pages : 0));
    check(payload == t.material_payload());
    TerrainCursor cursor(t);
    std::vector<std::uint32_t> row(ext[0]);
    for (std::uint64_t z = 0; z < ext[2]; ++z)
        for (std::uint64_t y = 0; y < ext[1]; ++y) {
            check(cursor.read_values({0, y, z}, row));
            for (std::uint64_t x = 0; x < ext[0]; ++x) {
                check(row[x] == at(x, y, z).value);
                check(t.voxel_at({x, y, z}) == (VoxelLookup{true, at(x, y, z)}));
            }
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Reader in{data + 1, size - 1};
    if (data[0] & 1) {
        fuzz_page(in);
    } else {
        fuzz_edits(in);
    }
    return 0;
}
