/*
 * Holds one page's voxels in one of four forms: dense arrays, a single uniform voxel, or a palette
 * with 8-bit or 16-bit indices. Writes turn the page dense, keep its occupied count and per-row
 * solid bits in step, and mark it for compaction. Compaction and the row importer pack each voxel
 * into a 64-bit key, find the distinct keys and let settle_keys pick a smaller form if there is
 * one. The tree code reads byte_size, material_payload and needs_compaction around each edit, so
 * these must follow the stored form exactly.
 */
#include "world/terrain_page.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "core/assert.hpp"
#include "world/shared_handle.hpp"
#include "world/terrain_revision.hpp"

namespace tovek::world {
namespace {

// The second test subtracts instead of adding, so a huge count cannot wrap round and pass; it
// relies on the first test having shown start <= len. An empty run at start == len is accepted.
void check_run(std::uint32_t start, std::size_t count, std::uint32_t len) {
    TOVEK_ASSERT(start <= len && count <= len - start,
                 "assertion failed: offset <= self.len() && count <= self.len() - offset");
}

// Eight bytes per palette entry plus one index per voxel: 8192 voxels with 10 distinct entries
// take 80 + 8192 = 8272 bytes at 8-bit indices. settle_keys uses the same sums to choose a form.
template <class Index>
std::uint64_t palette_bytes(const PaletteValues<Index>& p) {
    return 8 * p.palette.size() + sizeof(Index) * p.indices.size();
}

// The bytes may sit at any address, so they are copied with memcpy rather than read through a cast
// pointer. The shifts below give the same value on a big-endian host.
std::uint32_t load_le32(const std::uint8_t* p) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t load_le16(const std::uint8_t* p) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void store_le32(std::uint8_t* p, std::uint32_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 4);
    } else {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void store_le16(std::uint8_t* p, std::uint16_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 2);
    } else {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
}

// A palette page's cells: each index looked up once, values and materials
// in separate passes so that each loop stays a plain gather.
template <class Index>
bool store_palette_le(const PaletteValues<Index>& p, std::uint8_t* values, std::uint8_t* materials) noexcept {
    const std::size_t n = p.indices.size();
    const Voxel* palette = p.palette.data();
    const Index* indices = p.indices.data();
    for (std::size_t i = 0; i < n; ++i) store_le32(values + 4 * i, palette[indices[i]].value);
    if (!materials) return false;
    // Or-ing all materials together leaves a nonzero result exactly when at least one is nonzero,
    // which spares a branch per cell.
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t m = palette[indices[i]].material;
        store_le16(materials + 2 * i, m);
        any |= m;
    }
    return any != 0;
}

struct RowScan {
    // Sixteen bits are enough because a row is at most kPageX cells long; bit x stands for cell x.
    std::uint16_t filled = 0;  // one bit per nonzero value
    std::uint32_t count = 0;   // nonzero values
    bool material = false;     // some material is nonzero
    bool refused = false;      // a nonzero value without the solid bit, or a material on air
};

// One row of little-endian cells into voxel keys, without branches: rows
// mix air and solid cells at random.
template <bool kMaterials>
RowScan scan_row(const std::uint8_t* values, const std::uint8_t* materials, std::uint32_t n, std::uint64_t* keys) {
    std::uint32_t filled = 0, count = 0, bad = 0, any = 0;
    for (std::uint32_t x = 0; x < n; ++x) {
        const std::uint32_t value = load_le32(values + 4 * x);
        const std::uint32_t material = kMaterials ? load_le16(materials + 2 * x) : 0;
        const std::uint32_t nonzero = value != 0;
        const std::uint32_t solid = (value >> 24) & 1;
        // Value 0x01000005 passes, since it is nonzero and has bit 24 set. Value 5 is refused for
        // lacking that bit, and value 0 with material 3 is refused as material on air. In a row
        // that passes, nonzero and solid therefore mean the same cells.
        bad |= (nonzero & (solid ^ 1)) | ((nonzero ^ 1) & (material != 0));
        filled |= nonzero << x;
        count += nonzero;
        any |= material;
        // The value takes the low 32 bits and the material the 16 above, so value 0x01000002 with
        // material 3 becomes 0x301000002. Keys stay within 48 bits, which gather_sorted depends
        // on.
        keys[x] = value | (std::uint64_t{material} << 32);
    }
    return {static_cast<std::uint16_t>(filled), count, any != 0, bad != 0};
}

// The distinct keys of a page in ascending order, and each voxel's rank
// among them. Most pages hold a handful of distinct voxels: they are
// gathered in a small open-addressed table in one pass that also notes,
// per voxel, the order in which its key was first met; after sorting, that
// order maps to the rank without a second lookup. A page with many falls
// back to sorting all keys, each beside its voxel's index, so one pass over
// the sorted keys gives both the distinct keys and every voxel's rank.
class DistinctKeys {
public:
    // Tries the table, then the indexed sort, then a plain sort whose ranks are searched for
    // later. Use an object for one gather: used_ is not reset, so keys of an earlier page would
    // count as already met. Callers reserve room in `sorted` for every key, so filling it here
    // does not allocate.
    void gather(std::span<const std::uint64_t> keys, std::vector<std::uint64_t>& sorted) {
        sorted.clear();
        hashed_ = keys.size() <= kMostVoxels;
        if (hashed_) hashed_ = gather_hashed(keys, sorted);
        ranked_ = false;
        if (!hashed_) {
            // A table attempt that gave up has left the keys it met so far in `sorted`.
            sorted.clear();
            if (keys.size() <= kMostVoxels && gather_sorted(keys, sorted)) return;
            sorted.assign(keys.begin(), keys.end());
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            return;
        }
        // The keys, gathered in the order they were met, are sorted; each
        // order's rank follows from where its key lands.
        std::sort(sorted.begin(), sorted.end());
        // Keys met as 9, 4, 7 have orders 0, 1, 2 and sort to 4, 7, 9, so rank_of_order_ becomes
        // 2, 0, 1. A voxel holding 9 has order 0 and thus rank 2.
        for (std::size_t r = 0; r < sorted.size(); ++r)
            rank_of_order_[order_[find(sorted[r])]] = static_cast<std::uint16_t>(r);
    }

    // Every voxel's rank among the gathered keys, in voxel order.
    std::span<const std::uint16_t> ranks(std::span<const std::uint64_t> keys, const std::vector<std::uint64_t>& sorted) {
        // Ranks are stored in 16 bits, so 65536 distinct keys, ranks 0 to 65535, are the limit.
        TOVEK_ASSERT(keys.size() <= kMostVoxels && sorted.size() <= 65536, "page keys fit the rank table");
        if (hashed_) {
            // Orders are overwritten by ranks in place, so after a hashed gather this may run
            // once; a second call would take the ranks for orders. settle_keys builds at most one
            // palette and so keeps to that.
            for (std::size_t i = 0; i < keys.size(); ++i) voxel_order_[i] = rank_of_order_[voxel_order_[i]];
        } else if (!ranked_) {
            // Reached when gather met a key wider than 48 bits. Each run of equal keys costs one
            // binary search, as its later voxels copy the rank of the one before.
            for (std::size_t i = 0; i < keys.size(); ++i)
                voxel_order_[i] = i != 0 && keys[i] == keys[i - 1]
                                      ? voxel_order_[i - 1]
                                      : static_cast<std::uint16_t>(std::lower_bound(sorted.begin(), sorted.end(), keys[i]) -
                                                                   sorted.begin());
        }
        return {voxel_order_.data(), keys.size()};
    }

private:
    static constexpr unsigned kBits = 10;
    static constexpr std::size_t kSlots = std::size_t{1} << kBits;
    // At most 512 of the 1024 slots are filled, so probing for a new key is sure to meet a free
    // slot. The limit lies above 256, so every page that could take 8-bit indices goes through the
    // table.
    static constexpr std::size_t kMostDistinct = kSlots / 2;
    static constexpr std::size_t kMostVoxels = std::size_t{kPageX} * kPageY * kPageZ;

    static std::size_t home(std::uint64_t key) noexcept {
        // The slot is the top 10 bits of the product, which depend on the whole key. The low bits
        // would depend on the low key bits alone, and keys that differ just in material would
        // share a slot.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    }
    // The key must have been gathered into the table: the search stops at a match and not at a
    // free slot.
    std::size_t find(std::uint64_t key) const noexcept {
        std::size_t slot = home(key);
        while (!used_[slot] || table_[slot] != key) slot = (slot + 1) & (kSlots - 1);
        return slot;
    }

    // A key takes its 48 bits (value, material) with the voxel's 16-bit
    // index below them; false, with nothing gathered, for a wider key.
    bool gather_sorted(std::span<const std::uint64_t> keys, std::vector<std::uint64_t>& sorted) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] >> 48 != 0) {
                sorted.clear();
                return false;
            }
            // The index fits below the key because gather passes at most 8192 keys. Sorting then
            // orders by key first and by voxel index within equal keys.
            sorted.push_back(keys[i] << 16 | i);
        }
        std::sort(sorted.begin(), sorted.end());
        // The distinct keys are written over the front of the sorted pairs,
        // never past the pair being read.
        std::size_t distinct = 0;
        // Keys 9, 4, 4 sort as (4, voxel 1), (4, voxel 2), (9, voxel 0). The first pair writes 4
        // to the front and gives voxel 1 rank 0, the second gives voxel 2 the same rank, and the
        // third writes 9 behind it and gives voxel 0 rank 1.
        for (std::size_t j = 0; j < sorted.size(); ++j) {
            const std::uint64_t pair = sorted[j];
            const std::uint64_t key = pair >> 16;
            if (distinct == 0 || sorted[distinct - 1] != key) sorted[distinct++] = key;
            voxel_order_[pair & 0xFFFF] = static_cast<std::uint16_t>(distinct - 1);
        }
        sorted.resize(distinct);
        ranked_ = true;
        return true;
    }

    // False when the page holds more keys than the table takes.
    bool gather_hashed(std::span<const std::uint64_t> keys, std::vector<std::uint64_t>& sorted) {
        std::uint64_t last_key = 0;
        std::uint16_t last_order = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::uint64_t key = keys[i];
            // Runs of equal voxels are common: they take the order before.
            if (i != 0 && key == last_key) {
                voxel_order_[i] = last_order;
                continue;
            }
            std::size_t slot = home(key);
            while (used_[slot] && table_[slot] != key) slot = (slot + 1) & (kSlots - 1);
            if (!used_[slot]) {
                // Meeting a 513th distinct key gives up; gather then clears the partial list and
                // sorts instead.
                if (sorted.size() == kMostDistinct) return false;
                used_[slot] = true;
                table_[slot] = key;
                order_[slot] = static_cast<std::uint16_t>(sorted.size());
                sorted.push_back(key);
            }
            last_key = key;
            last_order = order_[slot];
            voxel_order_[i] = last_order;
        }
        return true;
    }

    // Left uninitialised, like order_, to save the clearing; an entry means something only where
    // used_ is set.
    std::array<std::uint64_t, kSlots> table_;
    std::array<std::uint16_t, kSlots> order_;  // when the slot's key was first met
    std::array<bool, kSlots> used_{};
    std::array<std::uint16_t, kMostDistinct> rank_of_order_;
    std::array<std::uint16_t, kMostVoxels> voxel_order_;  // written for every voxel before it is read
    bool hashed_ = false;
    bool ranked_ = false;  // voxel_order_ already holds the ranks
};

// Reserves both vectors before filling them, so running out of memory shows up here as false while
// `out` still holds its former value. Past that point nothing grows beyond the reserved capacity.
template <class Index>
bool build_palette(std::span<const std::uint64_t> keys, const std::vector<std::uint64_t>& sorted, DistinctKeys& distinct,
                   std::uint64_t payload, PageValues& out) {
    PaletteValues<Index> p;
    try {
        p.indices.reserve(keys.size());
        p.palette.reserve(sorted.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::uint64_t k : sorted) p.palette.push_back(Voxel::from_key(k));
    const std::span<const std::uint16_t> ranks = distinct.ranks(keys, sorted);
    p.indices.assign(ranks.begin(), ranks.end());  // within the reserved capacity: narrowed in one pass
    p.material_payload = payload;
    out = std::move(p);
    return true;
}

}  // namespace

// The new page is all air, without a material array. It starts marked for compaction because it is
// dense and has not been measured against the smaller forms.
TerrainPage TerrainPage::create(PageDims dims) {
    TOVEK_ASSERT(dims.valid(), "terrain page dimensions");
    TerrainPage page;
    page.dims_ = dims;
    page.values_ = DenseValues{std::vector<std::uint32_t>(dims.voxels(), 0), MaterialArray{}};
    page.solid_rows_.assign(dims.rows(), 0);
    page.revision_ = next_terrain_revision();
    page.needs_compaction_ = true;
    return page;
}

std::optional<std::uint64_t> TerrainPage::max_bytes(PageDims dims) noexcept {
    if (!dims.valid()) return std::nullopt;
    return std::uint64_t{14} * dims.voxels();
}

// Gives no region for a misaligned origin, bad dimensions, a wrong voxel count or a refused voxel.
// An all-air input is valid and gives a region whose page is null.
std::optional<TerrainRegion> TerrainPage::from_voxels(const TerrainCell& origin, PageDims dims,
                                                      std::span<const Voxel> voxels) {
    if (origin[0] % kPageX != 0 || origin[1] % kPageY != 0 || origin[2] % kPageZ != 0) return std::nullopt;
    if (!dims.valid()) return std::nullopt;
    const std::uint64_t extents[3] = {dims.x, dims.y, dims.z};
    // The far edge has to fit in 64 bits; a sum that wraps is smaller than the origin, and that
    // includes one that lands exactly on 2^64.
    for (int i = 0; i < 3; ++i)
        if (origin[i] + extents[i] < origin[i]) return std::nullopt;
    if (voxels.size() != dims.voxels()) return std::nullopt;

    TerrainPage page = create(dims);
    auto& dense = std::get<DenseValues>(page.values_);
    for (std::uint32_t i = 0; i < voxels.size(); ++i) {
        const Voxel v = voxels[i];
        if (v.value == 0 && v.material == 0) continue;
        // Rows and occupied follow the value's solid bit and nonzero-ness, as
        // every later write derives them; a voxel that would make the two
        // disagree is refused.
        if (v.value == 0 || !v.solid()) return std::nullopt;
        dense.values[i] = v.value;
        ++page.occupied_;
        // With rows 16 cells long, voxel 35 lies in row 2 at bit 3.
        const std::uint32_t row = i / dims.x;
        page.solid_rows_[row] |= static_cast<std::uint16_t>(1u << (i % dims.x));
        // The array is created at the first nonzero material, so a page without materials never
        // carries one. It starts zeroed and each voxel is visited once, hence the plain increment
        // of the counter.
        if (v.material != 0) {
            MaterialArray& m = page.own_materials(dense);
            m.data[i] = v.material;
            ++m.nonzero;
        }
    }
    // If compaction finds no memory the page just stays dense, and the region is still complete.
    page.compact();
    TerrainRegion region;
    region.origin = origin;
    region.dims = dims;
    if (page.occupied_ != 0) region.page = std::make_shared<TerrainPage>(std::move(page));
    return region;
}

Voxel TerrainPage::palette_entry(std::uint32_t index) const noexcept {
    if (const auto* u = std::get_if<UniformValues>(&values_)) {
        // A uniform page would answer for any index, as it stores no cells that could bound it, so
        // the range is checked here.
        TOVEK_ASSERT(index < u->count, "assertion failed: index < *len");
        return u->voxel;
    }
    return voxel(index);  // reads the other representations itself
}

// Writes the cells as little-endian bytes whatever the page's form, and returns whether a nonzero
// material was written. Without a material buffer the answer is false even if the page has
// materials.
bool TerrainPage::store_le(std::span<std::uint8_t> values, std::span<std::uint8_t> materials) const noexcept {
    const std::uint32_t n = voxel_count();
    TOVEK_ASSERT(values.size() == std::size_t{4} * n && (materials.empty() || materials.size() == std::size_t{2} * n),
                 "page cell buffers hold every voxel");
    std::uint8_t* const m = materials.empty() ? nullptr : materials.data();
    // The case numbers follow the order of the alternatives in values_: dense, uniform, 8-bit
    // palette, 16-bit palette. byte_size and material_payload rely on the same order.
    switch (values_.index()) {
        case 0: {
            const auto& d = *std::get_if<DenseValues>(&values_);
            for (std::uint32_t i = 0; i < n; ++i) store_le32(values.data() + 4 * i, d.values[i]);
            if (!m) return false;
            if (!d.materials) {
                // The caller's buffer is filled even when the page has no array, so no old bytes
                // remain in it.
                std::memset(m, 0, materials.size());
                return false;
            }
            for (std::uint32_t i = 0; i < n; ++i) store_le16(m + 2 * i, d.materials.data[i]);
            return d.materials.nonzero != 0;
        }
        case 1: {
            const Voxel v = std::get_if<UniformValues>(&values_)->voxel;
            for (std::uint32_t i = 0; i < n; ++i) store_le32(values.data() + 4 * i, v.value);
            if (!m) return false;
            for (std::uint32_t i = 0; i < n; ++i) store_le16(m + 2 * i, v.material);
            return v.material != 0;
        }
        case 2: return store_palette_le(*std::get_if<Palette8Values>(&values_), values.data(), m);
        default: return store_palette_le(*std::get_if<Palette16Values>(&values_), values.data(), m);
    }
}

bool TerrainPage::values_equal(std::uint32_t start, std::span<const std::uint32_t> values) const noexcept {
    check_run(start, values.size(), voxel_count());
    if (const auto* d = std::get_if<DenseValues>(&values_))
        return std::equal(values.begin(), values.end(), d->values.begin() + start);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (palette_entry(start + static_cast<std::uint32_t>(i)).value != values[i]) return false;
    return true;
}

bool TerrainPage::materials_equal(std::uint32_t start, std::span<const std::uint16_t> materials) const noexcept {
    check_run(start, materials.size(), voxel_count());
    if (const auto* d = std::get_if<DenseValues>(&values_)) {
        // A missing array stands for material 0 in every cell.
        if (!d->materials)
            return std::all_of(materials.begin(), materials.end(), [](std::uint16_t m) { return m == 0; });
        return std::equal(materials.begin(), materials.end(), d->materials.data.get() + start);
    }
    for (std::size_t i = 0; i < materials.size(); ++i)
        if (palette_entry(start + static_cast<std::uint32_t>(i)).material != materials[i]) return false;
    return true;
}

bool TerrainPage::materials_all(std::uint32_t start, std::uint32_t count, std::uint16_t material) const noexcept {
    check_run(start, count, voxel_count());
    if (const auto* d = std::get_if<DenseValues>(&values_)) {
        // An empty run matches any material, as it does in the scans below.
        if (!d->materials) return material == 0 || count == 0;
        const auto* m = d->materials.data.get() + start;
        return std::all_of(m, m + count, [&](std::uint16_t v) { return v == material; });
    }
    for (std::uint32_t i = 0; i < count; ++i)
        if (palette_entry(start + i).material != material) return false;
    return true;
}

void TerrainPage::make_dense() {
    if (!std::holds_alternative<DenseValues>(values_)) values_ = to_dense();
}

// Returns an array that this page may write to, creating a zeroed one or copying one that is
// shared. Copies of DenseValues share the array through its pointer, so writing without this step
// would change other pages too. The nonzero counter carries over because the copied contents are
// the same.
MaterialArray& TerrainPage::own_materials(DenseValues& dense) {
    if (!dense.materials) {
        dense.materials.data = std::make_shared<std::uint16_t[]>(voxel_count());
        dense.materials.nonzero = 0;
    } else if (!sole_holder(dense.materials.data)) {
        auto copy = std::make_shared<std::uint16_t[]>(voxel_count());
        std::copy_n(dense.materials.data.get(), voxel_count(), copy.get());
        dense.materials.data = std::move(copy);
    }
    return dense.materials;
}

// Writes `count` materials from the array, or `one` into every cell when the pointer is null.
void TerrainPage::store_materials(DenseValues& dense, std::uint32_t start, std::uint32_t count,
                                  const std::uint16_t* materials, std::uint16_t one) {
    MaterialArray& m = own_materials(dense);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t next = materials ? materials[i] : one;
        std::uint16_t& slot = m.data[start + i];
        // The counter compares the old and new material, so it has to be updated before the slot
        // is overwritten.
        if (slot == 0 && next != 0) ++m.nonzero;
        if (slot != 0 && next == 0) --m.nonzero;
        slot = next;
    }
    // Dropping an array that became all zero brings byte_size and material_payload down with it
    // and keeps "no array" as the form of a page without materials.
    if (m.nonzero == 0) dense.materials = MaterialArray{};
}

// The material goes to every cell of the run, including cells written as air.
// Terrain::write_values skips runs that would change nothing; called directly, this takes a new
// revision and turns the page dense regardless.
void TerrainPage::write_values(std::uint32_t start, std::span<const std::uint32_t> values, std::uint16_t material) {
    const auto n = static_cast<std::uint32_t>(values.size());
    check_run(start, n, voxel_count());
    // The run must stay in one row because a single entry of solid_rows_ is updated below.
    TOVEK_ASSERT(start % dims_.x + n <= dims_.x, "terrain run leaves its row");
    revision_ = next_terrain_revision();
    needs_compaction_ = true;
    make_dense();
    auto& dense = *std::get_if<DenseValues>(&values_);
    std::uint32_t* stored = dense.values.data() + start;
    std::uint16_t bits = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t v = values[i];
        // Only a change between zero and nonzero moves the count, so the old value is tested
        // before it is replaced.
        if (stored[i] == 0 && v != 0) ++occupied_;
        if (stored[i] != 0 && v == 0) --occupied_;
        stored[i] = v;
        bits |= static_cast<std::uint16_t>(((v >> 24) & 1u) << i);
    }
    const std::uint32_t row = start / dims_.x;
    const std::uint32_t x0 = start % dims_.x;
    // For 4 cells from x = 3 the mask is 0b1111 << 3 = 0x78, and the row's other bits are kept.
    // The 32-bit type lets a full row of 16 give 0xFFFF without losing the shifted bit.
    const std::uint32_t mask = ((std::uint32_t{1} << n) - 1) << x0;
    solid_rows_[row] = static_cast<std::uint16_t>((solid_rows_[row] & ~mask) | (std::uint32_t{bits} << x0));

    // Stopping here also avoids creating an array just to store zeros in it.
    if (materials_all(start, n, material)) return;
    needs_compaction_ = true;
    revision_ = next_terrain_revision();
    store_materials(dense, start, n, nullptr, material);
}

void TerrainPage::write_materials(std::uint32_t start, std::span<const std::uint16_t> materials) {
    // An unchanged run leaves the page compact and at its old revision. The call also checks the
    // range, and it returns for an empty run. Unlike values, materials have no per-row bits, so a
    // run may cross rows.
    if (materials_equal(start, materials)) return;
    needs_compaction_ = true;
    make_dense();
    revision_ = next_terrain_revision();
    store_materials(*std::get_if<DenseValues>(&values_), start, static_cast<std::uint32_t>(materials.size()),
                    materials.data(), 0);
}

DenseValues TerrainPage::to_dense() const {
    // This copy still shares the material array with the page; own_materials separates the two at
    // the next material write.
    if (const auto* d = std::get_if<DenseValues>(&values_)) return *d;
    const std::uint32_t v = voxel_count();
    DenseValues out;
    out.values.resize(v);
    for (std::uint32_t i = 0; i < v; ++i) out.values[i] = palette_entry(i).value;
    // The payload is nonzero for any compact form built from a page with materials, so zero means
    // the second pass can be skipped.
    if (material_payload() != 0) {
        MaterialArray m{std::make_shared<std::uint16_t[]>(v), 0};
        for (std::uint32_t i = 0; i < v; ++i) {
            m.data[i] = palette_entry(i).material;
            if (m.data[i] != 0) ++m.nonzero;
        }
        if (m.nonzero != 0) out.materials = std::move(m);
    }
    return out;
}

// The copy keeps the revision because its content is the same; a write that changes it takes a new
// one. Terrain::edit_node calls this when other holders share the page, then edits the copy.
TerrainPage TerrainPage::clone_dense() const {
    TerrainPage page;
    page.values_ = to_dense();
    page.solid_rows_ = solid_rows_;
    page.occupied_ = occupied_;
    page.revision_ = revision_;
    page.needs_compaction_ = true;
    page.dims_ = dims_;
    return page;
}


// Picks the form by size and replaces values_ only when it returns Compact. On Dense or NoMemory
// the member is untouched, so compact keeps its arrays while from_rows has to build them.
TerrainPage::Settled TerrainPage::settle_keys(std::span<const std::uint64_t> keys, std::vector<std::uint64_t>& sorted,
                                              bool had_materials) {
    // Roughly 28 KiB of tables live on the stack for the length of this call.
    DistinctKeys distinct;
    distinct.gather(keys, sorted);
    const std::uint64_t v = keys.size();
    const std::uint64_t n = sorted.size();
    const std::uint64_t current = std::uint64_t{4} * v + (had_materials ? std::uint64_t{2} * v : 0);
    if (n == 1) {
        // A uniform page counts as 8 bytes, so it must replace at least 9. Two voxels without
        // materials take 8 and stay dense; with materials they take 12 and become uniform.
        if (current < 9) return Settled::Dense;
        values_ = UniformValues{Voxel::from_key(sorted[0]), static_cast<std::uint32_t>(v), had_materials ? 2u : 0u};
        return Settled::Compact;
    }
    // For 16 voxels without materials the dense form takes 64 bytes: 5 distinct voxels need 16 +
    // 40 = 56 and get a palette, while 6 need 64 and do not. The payload counts 2 bytes per
    // palette entry.
    if (n <= 256 && std::uint64_t{1} * v + 8 * n < current)
        return build_palette<std::uint8_t>(keys, sorted, distinct, had_materials ? 2 * n : 0, values_) ? Settled::Compact
                                                                                             : Settled::NoMemory;
    // A full page of 8192 voxels without materials takes 32768 bytes, so this form pays up to 2047
    // distinct voxels (16384 + 16376 = 32760); with materials it pays up to 4095.
    if (n > 256 && n <= 65536 && std::uint64_t{2} * v + 8 * n < current)
        return build_palette<std::uint16_t>(keys, sorted, distinct, had_materials ? 2 * n : 0, values_) ? Settled::Compact
                                                                                              : Settled::NoMemory;
    return Settled::Dense;
}

// Content does not change here, so the revision stays. A page that is already compact is left as
// it is.
void TerrainPage::compact() {
    const auto* dense = std::get_if<DenseValues>(&values_);
    if (!dense) return;
    const std::uint32_t v = voxel_count();
    if (v == 0) {
        needs_compaction_ = false;
        return;
    }
    // Both temporary allocations may fail; the page then stays a candidate.
    std::vector<std::uint64_t> keys, sorted;
    try {
        keys.resize(v);
        sorted.reserve(v);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::uint16_t* materials = dense->materials.data.get();
    for (std::uint32_t i = 0; i < v; ++i)
        keys[i] = dense->values[i] | (materials ? std::uint64_t{materials[i]} << 32 : 0);
    // A Dense result clears the mark too: no other form was smaller, and trying again before the
    // next write would find the same.
    if (settle_keys(keys, sorted, materials != nullptr) == Settled::NoMemory) return;
    needs_compaction_ = false;
}

// Builds the page straight from little-endian rows, without a dense stage unless dense is the
// outcome. It refuses the same inputs as from_voxels, and also returns nothing when memory for the
// workspace or a palette runs out.
std::optional<TerrainRegion> TerrainPage::from_rows(const TerrainCell& origin, PageDims dims, const PageRowsLe& rows,
                                                    PageBuildWorkspace& workspace) {
    if (origin[0] % kPageX != 0 || origin[1] % kPageY != 0 || origin[2] % kPageZ != 0) return std::nullopt;
    if (!dims.valid()) return std::nullopt;
    const std::uint64_t extents[3] = {dims.x, dims.y, dims.z};
    for (int i = 0; i < 3; ++i)
        if (origin[i] + extents[i] < origin[i]) return std::nullopt;
    const std::uint32_t v = dims.voxels();
    try {
        // The key buffer grows but never shrinks, so later pages reuse it. It may hold old keys
        // beyond v, which is why the span used below is cut to v.
        if (workspace.keys.size() < v) workspace.keys.resize(v);
        workspace.sorted.reserve(v);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    TerrainPage page;
    page.dims_ = dims;
    page.solid_rows_.resize(dims.rows());
    std::uint64_t* keys = workspace.keys.data();
    bool any_material = false;
    for (std::uint32_t z = 0, i = 0; z < dims.z; ++z)
        for (std::uint32_t y = 0; y < dims.y; ++y, i += dims.x) {
            // Strides count cells, not bytes, hence the factors 4 and 2 below. Source rows may lie
            // further apart than dims.x, while the keys are packed without gaps: with strides 20
            // and 1000, row y = 2 of layer z = 1 starts at cell 1040.
            const std::size_t first = y * rows.row_stride + z * rows.layer_stride;
            const RowScan row = rows.materials
                                    ? scan_row<true>(rows.values + 4 * first, rows.materials + 2 * first, dims.x, keys + i)
                                    : scan_row<false>(rows.values + 4 * first, nullptr, dims.x, keys + i);
            if (row.refused) return std::nullopt;
            // The nonzero bits can serve as the solid bits because a row where the two differ was
            // refused just above.
            page.solid_rows_[y + std::size_t{dims.y} * z] = row.filled;
            page.occupied_ += row.count;
            any_material = any_material || row.material;
        }
    TerrainRegion region;
    region.origin = origin;
    region.dims = dims;
    // Nothing is lost by leaving out the page: material on air was refused, so every cell is plain
    // air.
    if (page.occupied_ == 0) return region;

    const std::span<const std::uint64_t> all(keys, v);
    switch (page.settle_keys(all, workspace.sorted, any_material)) {
        case Settled::NoMemory: return std::nullopt;
        case Settled::Compact: break;
        case Settled::Dense: {
            DenseValues dense;
            dense.values.resize(v);
            // The cast keeps the low half of the key, which is the value; the material is taken
            // from bit 32 up.
            for (std::uint32_t i = 0; i < v; ++i) dense.values[i] = static_cast<std::uint32_t>(all[i]);
            if (any_material) {
                dense.materials = MaterialArray{std::make_shared<std::uint16_t[]>(v), 0};
                for (std::uint32_t i = 0; i < v; ++i) {
                    const auto m = static_cast<std::uint16_t>(all[i] >> 32);
                    dense.materials.data[i] = m;
                    dense.materials.nonzero += m != 0;
                }
            }
            page.values_ = std::move(dense);
            break;
        }
    }
    page.revision_ = next_terrain_revision();
    // The sizes were already compared, so even a dense page has nothing to gain from compaction.
    page.needs_compaction_ = false;
    region.page = std::make_shared<TerrainPage>(std::move(page));
    return region;
}

// A full 16 x 32 x 16 page has 512 rows: dense without materials it counts 120 + 1024 + 32768 =
// 33912 bytes, uniform 1152. Parent nodes subtract the figure from before an edit and add the one
// after, so it must depend on the page's state alone.
std::uint64_t TerrainPage::byte_size() const noexcept {
    std::uint64_t repr = 0;
    switch (values_.index()) {
        case 0: {
            const auto& d = *std::get_if<DenseValues>(&values_);
            repr = 4 * std::uint64_t{voxel_count()} + (d.materials ? 2 * std::uint64_t{voxel_count()} + 56 : 0);
            break;
        }
        case 1: repr = 8; break;
        case 2: repr = palette_bytes(*std::get_if<Palette8Values>(&values_)); break;
        case 3: repr = palette_bytes(*std::get_if<Palette16Values>(&values_)); break;
    }
    return 120 + 2 * std::uint64_t{dims_.rows()} + repr;
}

// Bytes spent on materials in the current form: 16384 for a full dense page with an array, 20 for
// a palette of 10 entries built from one. Terrain's total moves by the difference across an edit,
// so compaction changes it as well.
std::uint64_t TerrainPage::material_payload() const noexcept {
    switch (values_.index()) {
        case 0: return std::get_if<DenseValues>(&values_)->materials ? 2 * std::uint64_t{voxel_count()} : 0;
        case 1: return std::get_if<UniformValues>(&values_)->material_payload;
        case 2: return std::get_if<Palette8Values>(&values_)->material_payload;
        default: return std::get_if<Palette16Values>(&values_)->material_payload;
    }
}

// Compares content, so a dense page equals its compacted copy; form, revision and compaction mark
// do not count. Dimensions come first because an index names the same cell only in pages of equal
// shape.
bool operator==(const TerrainPage& a, const TerrainPage& b) {
    if (a.dims_ != b.dims_ || a.occupied_ != b.occupied_) return false;
    const std::uint32_t v = a.voxel_count();
    for (std::uint32_t i = 0; i < v; ++i)
        if (a.voxel(i) != b.voxel(i)) return false;
    return true;
}

}  // namespace tovek::world
