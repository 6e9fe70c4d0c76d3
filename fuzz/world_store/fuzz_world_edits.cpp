// Edits and queries of the world driven by arbitrary bytes, as a server's
// terrain and water updates would drive them: nothing may crash or trip an
// assertion, and the water counts must stay exact.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "world/world.hpp"
#include "world/world_ray_query.hpp"
#include "world/world_water_query.hpp"

namespace {

using namespace tovek::world;

// Hands out the input from front to back. pos_ never passes size_, so size_ - pos_ cannot wrap,
// and reads past the end give zeros instead of failing.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    template <class T>
    T take() {
        T v{};
        // A value cut off by the end of the input keeps zeros in the bytes that are not there.
        const std::size_t n = std::min(sizeof(T), size_ - pos_);
        std::memcpy(&v, data_ + pos_, n);
        pos_ += n;
        return v;
    }
    std::span<const std::uint8_t> bytes(std::size_t n) {
        // The length is cut to what is left, so the view may be shorter than asked, or empty. It
        // points into the input and copies nothing.
        n = std::min(n, size_ - pos_);
        const auto s = std::span(data_ + pos_, n);
        pos_ += n;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

Cell3 cell(Input& in) {
    // Gives -32 to 31 on the first and third axes and -64 to 63 on the second, wider than the
    // world's bounds, so edits and queries also fall outside. The braces fix the order in which
    // the bytes are read.
    return {in.take<std::int8_t>() / 4, in.take<std::int8_t>() / 2, in.take<std::int8_t>() / 4};
}

Position position(Input& in) {
    const Cell3 c = cell(in);
    Offset3 o{};
    // Offsets run from 0 to 255/256, so they stay below 1; a byte of 128 gives 0.5. The result of
    // create is dereferenced untested and relies on this range.
    for (float& f : o) f = static_cast<float>(in.take<std::uint8_t>()) / 256.0f;
    return *Position::create(c, o);
}

WaterRegion water_region(Input& in, std::uint64_t x, std::uint64_t z) {
    WaterRegion r;
    r.x0 = x;
    r.z0 = z;
    r.x1 = x + 1;
    r.z1 = z + 1;
    // About one region in eight gets an arbitrary end, which may lie before its start or many
    // columns beyond it.
    if (in.take<std::uint8_t>() % 8 == 0) r.x1 = in.take<std::uint8_t>();
    r.bottom = in.take<std::uint8_t>() % 64;
    // Top and bottom are drawn independently, so the top may lie below the bottom.
    r.top = in.take<std::uint16_t>() % 16384;
    r.style.opacity = in.take<std::uint8_t>();
    r.style.allow_building = in.take<std::uint8_t>() & 1;
    r.flow = {in.take<std::int16_t>(), in.take<std::int16_t>()};
    return r;
}

// Recounts the regions by walking the water tree and compares them with the counters the world
// keeps beside it. Flow counts of 1 under key 0 and 2 under key 25 need 3 regions and a greatest
// squared speed of 25; an empty index needs 0.
void check_counts(const World& w) {
    std::uint64_t regions = 0;
    WaterRegionIter it(w.water.root);
    while (auto column = it.next()) regions += column->size();
    std::uint64_t flows = 0;
    for (const auto& [key, count] : *w.flow_index) flows += count;
    if (regions != w.region_count || flows != regions) std::abort();
    if (w.max_flow_speed_squared != (w.flow_index->empty() ? 0 : w.flow_index->rbegin()->first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    // Bit 0 picks how the world is created and bit 1 replaces its water with unknown columns of
    // the same extents, so 3 does both.
    const std::uint8_t mode = in.take<std::uint8_t>();
    const WorldBounds bounds{{-20, -40, -20}, {24, 24, 20}};
    World w = mode & 1 ? *World::create_uncovered(bounds) : *World::create(bounds);
    if (mode & 2) w.water = WaterColumns::all_unknown(w.water.x_extent, w.water.z_extent);
    Material m;
    m.id = "m";
    w.set_materials({m, m});  // refused: duplicate id
    m.id = "n";
    w.set_materials({m});
    // Each pass takes at least the byte that picks the operation, so the loop ends. The last
    // operation may run out of input and work on zeros.
    while (!in.empty()) {
        switch (in.take<std::uint8_t>() % 6) {
            case 0: {
                // The cell is read in a statement of its own, as the order in which call arguments
                // are evaluated is unspecified and an input must mean the same everywhere.
                const Cell3 c = cell(in);
                // The mask keeps the low 50 bits.
                w.set_voxel(c, in.take<std::uint64_t>() & 0x0003FFFFFFFFFFFFull);
                break;
            }
            case 1: {
                const Cell3 c = cell(in);
                w.write_voxel_run(c, in.bytes(in.take<std::uint8_t>()));
                break;
            }
            case 2: {
                const Cell3 c = cell(in);
                std::vector<std::uint16_t> list(in.take<std::uint8_t>() % 48);
                for (auto& v : list) v = in.take<std::uint8_t>() % 3;
                w.write_material_run(c, list);
                break;
            }
            case 3: {
                const std::uint64_t x = in.take<std::uint8_t>() % 48, z = in.take<std::uint8_t>() % 48;
                // Zero to four regions; with none, the column is replaced by an empty list.
                std::vector<WaterRegion> regions(in.take<std::uint8_t>() % 5);
                for (auto& r : regions) r = water_region(in, x, z);
                w.replace_water_column(x, z, regions);
                break;
            }
            case 4: {
                const Position a = position(in), b = position(in);
                w.water_in_box(a, b);
                w.water_depth_below(a);
                w.submerging_region(b);
                w.water_blocks_cell(a.cell);
                canonical_water_surface(w, a, b);
                break;
            }
            default: {
                const Position a = position(in);
                // Components run from -8 to 7.9375 and are not normalised; all three may be zero.
                const std::array<float, 3> dir{in.take<std::int8_t>() / 16.0f, in.take<std::int8_t>() / 16.0f,
                                               in.take<std::int8_t>() / 16.0f};
                w.cast_ray_hit(a, dir, in.take<std::uint8_t>());
                w.clipped_region(a.cell);
                w.closed_cell(a.cell);
                break;
            }
        }
    }
    check_counts(w);
    return 0;
}
