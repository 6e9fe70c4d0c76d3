// Voxels decoded from a map become pages through TerrainPage::from_voxels,
// and edits reach the tree as runs: any input must give back exactly the
// voxels it put in, whatever representation compaction picks, and keep the
// tree's counters true.

#include <algorithm>
#include <array>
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
    // Voxels past the input's end read as air. The buffer is kept between
    // inputs (each refills it whole) rather than allocated at up to 64 KB
    // per input.
    static std::vector<Voxel> voxels;
    voxels.assign(dims.voxels(), Voxel{});
    bool refused = false;
    std::uint64_t occupied = 0;
    for (std::size_t i = 0; i < voxels.size() && in.size > 0; ++i) {
        voxels[i] = voxel_from(in, &refused);
        occupied += voxels[i].value != 0;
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
    const std::uint64_t dense_bytes = copy.byte_size();
    copy.compact();
    check(copy == page && copy.material_payload() == page.material_payload());
    // Compaction never picks a form larger than the dense one it started from.
    check(copy.byte_size() <= dense_bytes);
}

// What the edits should have made of the terrain: every cell's voxel, per
// page slot the cells that hold a value, and the rows any edit wrote. A row
// no edit wrote holds air of material 0 from end to end, so clearing the
// model, emptying a page and checking the terrain visit the written rows
// only, whatever the size of the terrain.
class Model {
public:
    static constexpr TerrainCell kExtents{40, 70, 20};  // one level, slots clipped on every axis
    static constexpr std::uint64_t kSlotsX = (kExtents[0] + 15) / 16, kSlotsY = (kExtents[1] + 31) / 32,
                                   kSlotsZ = (kExtents[2] + 15) / 16;

    Model() : cells_(kExtents[0] * kExtents[1] * kExtents[2]), touched_(kExtents[1] * kExtents[2]) {}
    void clear() {
        for (const auto r : rows_) {
            touched_[r] = 0;
            std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(r * kExtents[0]), kExtents[0], Voxel{});
        }
        rows_.clear();
        occupied_.fill(0);
    }
    bool touched(std::uint64_t y, std::uint64_t z) const { return touched_[y + kExtents[1] * z] != 0; }
    const Voxel& at(std::uint64_t x, std::uint64_t y, std::uint64_t z) const { return cells_[index(x, y, z)]; }
    void set(std::uint64_t x, std::uint64_t y, std::uint64_t z, const Voxel& v) {
        touch(y, z);
        Voxel& cell = cells_[index(x, y, z)];
        auto& count = occupied_[slot(x, y, z)];
        count -= cell.value != 0;
        count += v.value != 0;
        cell = v;
    }
    void set_material(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::uint16_t material) {
        touch(y, z);
        cells_[index(x, y, z)].material = material;
    }
    std::uint32_t occupied(std::uint64_t x, std::uint64_t y, std::uint64_t z) const { return occupied_[slot(x, y, z)]; }
    // An emptied page leaves the tree, with the materials of its air cells.
    void settle(const TerrainCell& o) {
        if (occupied_[slot(o[0], o[1], o[2])] != 0) return;
        const auto x1 = std::min<std::uint64_t>(o[0] + 16, kExtents[0]);
        for (const auto r : rows_) {
            const std::uint64_t y = r % kExtents[1], z = r / kExtents[1];
            if (y / 32 != o[1] / 32 || z / 16 != o[2] / 16) continue;
            for (auto x = o[0]; x < x1; ++x) cells_[index(x, y, z)].material = 0;
        }
    }

private:
    static std::size_t index(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        return x + kExtents[0] * (y + kExtents[1] * z);
    }
    static std::size_t slot(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        return x / 16 + kSlotsX * (y / 32 + kSlotsY * (z / 16));
    }
    void touch(std::uint64_t y, std::uint64_t z) {
        const auto r = static_cast<std::uint32_t>(y + kExtents[1] * z);
        if (touched_[r] != 0) return;
        touched_[r] = 1;
        rows_.push_back(r);
    }
    std::vector<Voxel> cells_;
    std::vector<std::uint8_t> touched_;
    std::vector<std::uint32_t> rows_;
    std::array<std::uint32_t, kSlotsX * kSlotsY * kSlotsZ> occupied_{};
};

void fuzz_edits(Reader& in) {
    constexpr TerrainCell ext = Model::kExtents;
    Terrain t = Terrain::create(ext, RootContent::Empty);
    static Model model;
    model.clear();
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
            for (std::uint64_t i = 0; i < n; ++i) model.set(x + i, y, z, {values[i], material});
        } else if (op % 4 == 2) {
            std::vector<std::uint16_t> materials(n);
            for (auto& m : materials) m = static_cast<std::uint16_t>(in.take(1) % 3);
            for (std::uint64_t i = 0; i < n; ++i) {
                const auto region = t.region_at({(x + i) & ~15ull, y & ~31ull, z & ~15ull});
                if (region && region->page) model.set_material(x + i, y, z, materials[i]);
            }
            t.write_materials({x, y, z}, materials);
        } else {
            const TerrainCell origin{x & ~15ull, y & ~31ull, z & ~15ull};
            const auto bytes = t.compaction_bytes(origin);
            check(t.compact_page_at(origin));
            if (bytes) check(t.compaction_bytes(origin) == 0u);
        }
        for (std::uint64_t sx = x & ~15ull; sx < x + n; sx += 16) model.settle({sx, y & ~31ull, z & ~15ull});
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
    // A row an edit wrote reads back and is compared cell by cell. A page
    // holds as many values as the model has in its slot, so its other rows
    // hold air; their materials must be 0.
    std::vector<std::uint32_t> row(ext[0]);
    TerrainCursor cursor(t);
    for (std::uint64_t z = 0; z < ext[2]; ++z)
        for (std::uint64_t y = 0; y < ext[1]; ++y) {
            if (!model.touched(y, z)) continue;
            check(cursor.read_values({0, y, z}, row));
            for (std::uint64_t x = 0; x < ext[0]; ++x) {
                check(row[x] == model.at(x, y, z).value);
                check(t.voxel_at({x, y, z}) == (VoxelLookup{true, model.at(x, y, z)}));
            }
        }
    for (std::uint64_t sz = 0; sz < ext[2]; sz += 16)
        for (std::uint64_t sy = 0; sy < ext[1]; sy += 32)
            for (std::uint64_t sx = 0; sx < ext[0]; sx += 16) {
                const auto region = t.region_at({sx, sy, sz});
                check(region.has_value());
                if (!region->page) {
                    check(model.occupied(sx, sy, sz) == 0);
                    continue;
                }
                const TerrainPage& page = *region->page;
                check(page.occupied() == model.occupied(sx, sy, sz));
                for (std::uint64_t z = sz; z < sz + page.dims().z; ++z)
                    for (std::uint64_t y = sy; y < sy + page.dims().y; ++y)
                        if (!model.touched(y, z)) check(page.materials_all(page.index_of(sx, y, z), page.dims().x, 0));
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
