/*
 * Turns a world, and a document when one is attached, into container bytes in small units. unit()
 * runs the stages in order: document sections, chunk ordering and encoding, water, then assemble()
 * lays out the header and directory and copy_unit() appends the bodies. The chunks are ordered by
 * a radix sort over their page coordinates, split into batches so that a unit stays short. The
 * first error ends the work, and finish() returns it or the bytes. Sections are held as lists of
 * pieces, whose lengths decide the offsets in the directories.
 */
#include "map/native_encoder.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"

namespace tovek::map {

namespace {

constexpr std::uint64_t kPassBatch = 256;

}  // namespace

std::uint64_t page_count(const world::Terrain& terrain) noexcept {
    if (const auto* in = terrain.root().as_interior()) return in->pages;
    return terrain.root().as_page() ? 1 : 0;
}

bool has_unknown(const world::Terrain& terrain) noexcept {
    if (terrain.root().is_unknown()) return true;
    const auto* in = terrain.root().as_interior();
    return in && !terrain.is_known({{0, 0, 0}, terrain.extents()});
}

// The length is raised only after the piece is stored, so after a failure it still matches the
// pieces. The budget test comes before the push and uses a checked sum, so a wrapped total cannot
// pass.
MapStatus append_section_piece(EncodedSection& section, std::vector<std::uint8_t> piece) {
    const auto total = core::checked_add(section.stored_length, static_cast<std::uint64_t>(piece.size()));
    if (!total || *total > kEncodedByteBudget) return map_fail("map exceeds encoded byte budget");
    try {
        section.pieces.push_back(std::move(piece));
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for map output");
    }
    section.stored_length = *total;
    return core::ok_unit;
}

MapResult<GeometryEncoder> GeometryEncoder::create(const world::World& world) {
    GeometryEncoder g;
    g.count_ = page_count(world.terrain);
    // Everything that grows with the chunk count is reserved here, so no
    // later unit reallocates.
    try {
        g.a_.reserve(static_cast<std::size_t>(g.count_));
        g.b_.reserve(static_cast<std::size_t>(g.count_));
    } catch (const std::exception&) {
        return map_fail("not enough memory for chunk ordering");
    }
    std::vector<std::uint8_t> directory;
    try {
        // A count of 8 bytes, then 56 per chunk: 3 chunks take 176.
        directory.reserve(static_cast<std::size_t>(8 + 56 * g.count_));
    } catch (const std::exception&) {
        return map_fail("not enough memory for geometry directory");
    }
    directory.assign(8, 0);
    store_u64(directory.data(), g.count_);
    // The directory becomes piece 0, and later units fill it in through pieces.front(); the chunk
    // bodies follow it.
    if (auto a = append_section_piece(g.section_, std::move(directory)); !a) return core::fail(a.error());
    g.iterating_ = g.count_ > 0;
    if (g.iterating_) {
        try {
            g.pages_.emplace(world.terrain);
        } catch (const std::exception&) {
            return map_fail("not enough memory for chunk ordering");
        }
    }
    // Without chunks there is nothing to order, and the section is just the 8-byte count of 0.
    if (g.count_ == 0) g.phase_ = Phase::Encode;
    return g;
}

// Picks byte digit_ of the 24 in a coordinate triple, lowest first: digit 9 is the second byte of
// the middle number, so 0x0203 there gives 0x02. Sorting from the low byte of c[0] to the high
// byte of c[2] leaves the chunks ordered by c[2], then c[1], then c[0].
std::uint8_t GeometryEncoder::key_byte(const Coordinate& c) const noexcept {
    return static_cast<std::uint8_t>(c[digit_ / 8] >> (8 * (digit_ % 8)));
}

// processed_ is the place within the current pass and starts over with the next; progress_ adds up
// across passes.
void GeometryEncoder::after_pass_unit(std::uint64_t handled) {
    processed_ += handled;
    progress_ += handled;
}

MapStatus GeometryEncoder::collect_unit() {
    const std::uint64_t stop = std::min(count_, processed_ + kPassBatch);
    std::uint64_t handled = 0;
    for (std::uint64_t i = processed_; i < stop; ++i, ++handled) {
        const auto slot = pages_ ? pages_->next() : std::nullopt;
        if (!slot) return map_fail("incomplete terrain chunk snapshot");
        a_.push_back({slot->origin[0] / world::kPageX, slot->origin[1] / world::kPageY, slot->origin[2] / world::kPageZ});
        // b_ grows along with a_ because scatter_unit writes it by index.
        b_.push_back({});
    }
    after_pass_unit(handled);
    // The chunk directory grows with the coordinates collected.
    section_.pieces.front().resize(8 + 56 * a_.size(), 0);
    // Chunk bodies are appended after the directory, so their offsets start from this length.
    section_.stored_length = section_.pieces.front().size();
    if (processed_ == count_) {
        iterating_ = false;
        pages_.reset();
        phase_ = Phase::Count;
        processed_ = 0;
    }
    return core::ok_unit;
}

// Counts how often each byte value occurs, a batch per unit. After the last batch the counts
// become start positions: 2, 0, 3 turns into 0, 2, 2.
void GeometryEncoder::count_unit() noexcept {
    const std::uint64_t stop = std::min(count_, processed_ + kPassBatch);
    const std::uint64_t handled = stop - processed_;
    for (std::uint64_t i = processed_; i < stop; ++i) ++counts_[key_byte(a_[i])];
    after_pass_unit(handled);
    if (processed_ == count_) {
        std::uint64_t sum = 0;
        for (auto& c : counts_) {
            const std::uint64_t n = c;
            c = sum;
            sum += n;
        }
        phase_ = Phase::Scatter;
        processed_ = 0;
    }
}

void GeometryEncoder::scatter_unit() noexcept {
    const std::uint64_t stop = std::min(count_, processed_ + kPassBatch);
    const std::uint64_t handled = stop - processed_;
    // Takes a_ front to back, so chunks with equal bytes keep the order of the earlier digits; the
    // sort depends on that. A start of 2 puts a chunk at b_[2] and leaves 3 for the next one with
    // that byte.
    for (std::uint64_t i = processed_; i < stop; ++i) b_[counts_[key_byte(a_[i])]++] = a_[i];
    after_pass_unit(handled);
    if (processed_ == count_) {
        std::swap(a_, b_);
        processed_ = 0;
        if (++digit_ == 24) {
            phase_ = Phase::Encode;
            b_ = {};
        } else {
            counts_.fill(0);
            phase_ = Phase::Count;
        }
    }
}

MapStatus GeometryEncoder::encode_chunk(const world::World& world) {
    const Coordinate c = a_[encoded_];
    const auto& extent = world.extents();
    const world::TerrainCell origin{c[0] * world::kPageX, c[1] * world::kPageY, c[2] * world::kPageZ};
    TOVEK_ASSERT(origin[0] < extent[0] && origin[1] < extent[1] && origin[2] < extent[2], "resident geometry coordinate");
    // Pages at the far edge are cut to the world: if 5 cells are left and a page is longer, the
    // size is 5.
    const std::uint64_t sx = std::min<std::uint64_t>(world::kPageX, extent[0] - origin[0]);
    const std::uint64_t sy = std::min<std::uint64_t>(world::kPageY, extent[1] - origin[1]);
    const std::uint64_t sz = std::min<std::uint64_t>(world::kPageZ, extent[2] - origin[2]);
    const bool with_materials = world.materials && !world.materials->empty();
    // A chunk is one page: its cells are written straight from the page,
    // values first, then the materials when any is nonzero.
    world::TerrainCursor cursor(world.terrain);
    const world::TerrainPage* page = cursor.page_at(origin);
    TOVEK_ASSERT(page && page->dims() == (world::PageDims{static_cast<std::uint8_t>(sx), static_cast<std::uint8_t>(sy),
                                                             static_cast<std::uint8_t>(sz)}),
                 "exported chunks are whole pages");
    // The world keeps no page without a solid voxel, and the reader refuses
    // an all-air chunk: writing one would make a map nobody can read.
    TOVEK_ASSERT(page->occupied() != 0, "exported pages hold solid voxels");
    const std::size_t cells = page->voxel_count();
    const bool materials = with_materials && page->material_payload() != 0;
    // Kept between chunks and only grown, so it is not cleared each time.
    const std::size_t size = (materials ? 6 : 4) * cells;
    // raw_ may be longer than this chunk needs, so the spans below are cut to size. 100 cells take
    // 400 bytes of values and, with materials, 200 more.
    if (raw_.size() < size) raw_.resize(size);
    const std::span<std::uint8_t> values(raw_.data(), 4 * cells);
    // The result tells whether a nonzero material was written; if none was, the chunk is cut back
    // to its values.
    const bool any_material =
        page->store_le(values, materials ? std::span<std::uint8_t>(raw_.data() + 4 * cells, 2 * cells)
                                         : std::span<std::uint8_t>());
    const std::span<const std::uint8_t> chunk(raw_.data(), (any_material ? 6 : 4) * cells);
    const std::uint64_t r = chunk.size();
    std::vector<std::uint8_t> stored;
    std::uint8_t codec = kCodecRaw;
    if (auto packed = compress_if_shorter(chunk, lz4_)) {
        stored = std::move(*packed);
        codec = kCodecLz4;
    } else {
        stored.assign(chunk.begin(), chunk.end());
    }
    // The third entry starts at 8 + 56 * 2 = 120. It is filled before the append because
    // stored_length is still this body's offset; the append moves it past the body. Bytes 50 to 55
    // keep the zeros from collect_unit.
    std::uint8_t* e = section_.pieces.front().data() + 8 + 56 * encoded_;
    for (int a = 0; a < 3; ++a) store_u64(e + 8 * a, c[a]);
    store_u64(e + 24, section_.stored_length);
    store_u64(e + 32, stored.size());
    store_u64(e + 40, r);
    e[48] = codec;
    e[49] = any_material ? 1 : 0;
    auto appended = append_section_piece(section_, std::move(stored));
    if (!appended) return appended;
    ++encoded_;
    return core::ok_unit;
}

MapStatus GeometryEncoder::unit(const world::World& world) {
    switch (phase_) {
        case Phase::Collect: return collect_unit();
        case Phase::Count: count_unit(); return core::ok_unit;
        case Phase::Scatter: scatter_unit(); return core::ok_unit;
        case Phase::Encode: return encode_chunk(world);
    }
    return core::ok_unit;
}

MapResult<NativeMapEncoder> NativeMapEncoder::create(world::World snapshot, PayloadKind kind) {
    // A description is written without terrain, so unknown cells matter only for the other kinds.
    if (kind != PayloadKind::MapDescription && has_unknown(snapshot.terrain))
        return map_fail("incomplete terrain chunk snapshot");
    NativeMapEncoder e(std::move(snapshot));
    e.kind_ = kind;
    if (kind != PayloadKind::MapDescription) {
        auto g = GeometryEncoder::create(e.world_);
        if (!g) return core::fail(g.error());
        e.geometry_.emplace(std::move(*g));
        auto w = WaterWriter::for_world(e.world_);
        if (!w) return core::fail(w.error());
        e.water_.emplace(std::move(*w));
    }
    return e;
}

// Has to come before the stages reach assemble(), which takes only the sections built by then.
void NativeMapEncoder::attach_document(DocumentSectionBuilder builder) { document_.emplace(std::move(builder)); }

MapStatus NativeMapEncoder::document_unit() {
    auto built = build_document_sections(*document_, world_);
    if (!built) return core::fail(built.error());
    if (!*built) return core::ok_unit;
    DocumentSection& out = **built;
    EncodedSection section;
    section.decoded_length = out.bytes.size();
    section.required = out.required;
    std::optional<std::vector<std::uint8_t>> packed;
    try {
        packed = compress_if_shorter(out.bytes);
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for map metadata compression");
    }
    // The document's piece list is its own, so its failure is named apart
    // from the terrain's output.
    try {
        section.pieces.reserve(1);
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for map metadata");
    }
    if (packed) {
        section.codec = kCodecLz4;
        auto a = append_section_piece(section, std::move(*packed));
        if (!a) return a;
    } else {
        auto a = append_section_piece(section, std::move(out.bytes));
        if (!a) return a;
    }
    try {
        sections_.insert_or_assign(std::move(out.identifier), std::move(section));
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for map metadata");
    }
    return core::ok_unit;
}

MapStatus NativeMapEncoder::assemble() {
    if (geometry_) {
        EncodedSection g = geometry_->take_section();
        // The chunks inside carry their own codecs, so the section as a whole is not compressed
        // again and both lengths agree.
        g.decoded_length = g.stored_length;
        sections_.insert_or_assign("tovek.geometry", std::move(g));
    }
    if (water_ && world_.region_count != 0) {
        EncodedSection w;
        for (auto& chunk : water_->take_chunks()) {
            auto a = append_section_piece(w, std::move(chunk));
            if (!a) return a;
        }
        w.decoded_length = w.stored_length;
        sections_.insert_or_assign("tovek.water", std::move(w));
    }
    const std::uint64_t s = sections_.size();
    std::uint64_t size = kHeaderBytes + kEntryBytes * s;
    for (const auto& [name, sec] : sections_) {
        const auto next = core::checked_add(size, sec.stored_length);
        if (!next || *next > kEncodedByteBudget) return map_fail("map exceeds encoded byte budget");
        size = *next;
    }
    try {
        // Reserving the whole size here means the inserts in copy_unit, which is noexcept, do not
        // reallocate.
        output_.reserve(static_cast<std::size_t>(size));
        output_sections_.reserve(sections_.size());
    } catch (const std::exception&) {
        return map_fail("not enough memory for map output");
    }
    output_.assign(kHeaderBytes + kEntryBytes * s, 0);
    std::uint8_t* h = output_.data();
    std::memcpy(h, payload_magic(kind_).data(), 4);
    store_u16(h + 4, kContainerVersion);
    for (int a = 0; a < 3; ++a) {
        store_u64(h + 8 + 8 * a, static_cast<std::uint64_t>(world_.bounds.min[a]));
        store_u64(h + 32 + 8 * a, static_cast<std::uint64_t>(world_.bounds.max[a]));
    }
    store_u16(h + 56, world::kPageX);
    store_u16(h + 58, world::kPageY);
    store_u16(h + 60, world::kPageZ);
    store_u64(h + 64, s);
    std::uint64_t offset = kHeaderBytes + kEntryBytes * s;
    std::uint64_t j = 0;
    // Entries, offsets and output_sections_ come from this one loop, so copying the list in order
    // puts the bodies where the directory says. Bodies of 100 and 50 bytes start at p and p + 100,
    // where p is the end of the directory.
    for (auto& [name, sec] : sections_) {
        std::uint8_t* e = h + kHeaderBytes + kEntryBytes * j++;
        // Copies at most kIdentifierBytes - 1 characters, so a zero ends the name.
        std::memcpy(e, name.data(), std::min<std::size_t>(name.size(), kIdentifierBytes - 1));
        store_u64(e + 24, offset);
        store_u64(e + 32, sec.stored_length);
        store_u64(e + 40, sec.decoded_length);
        e[48] = sec.codec;
        e[49] = sec.required ? 1 : 0;
        offset += sec.stored_length;
        output_sections_.push_back(std::move(sec));
    }
    sections_.clear();
    assembled_ = true;
    return core::ok_unit;
}

// Copies up to kCopyUnitBytes to the output and keeps its place in three members: section, piece
// and offset in the piece. With a budget of 100 and pieces of 70 and 50, one unit would copy 70
// and 30 and leave the offset at 30.
void NativeMapEncoder::copy_unit() noexcept {
    std::uint64_t budget = kCopyUnitBytes;
    while (budget > 0 && copy_section_ < output_sections_.size()) {
        auto& pieces = output_sections_[copy_section_].pieces;
        if (copy_piece_ == pieces.size()) {
            // Lets go of the section's buffers once its last piece is copied.
            pieces.clear();
            ++copy_section_;
            copy_piece_ = 0;
            continue;
        }
        auto& piece = pieces[copy_piece_];
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(budget, piece.size() - copy_offset_));
        output_.insert(output_.end(), piece.begin() + static_cast<std::ptrdiff_t>(copy_offset_),
                       piece.begin() + static_cast<std::ptrdiff_t>(copy_offset_ + n));
        copy_offset_ += n;
        budget -= n;
        if (copy_offset_ == piece.size()) {
            piece = {};
            ++copy_piece_;
            copy_offset_ = 0;
        }
    }
    // Sections with nothing left are skipped at once.
    while (copy_section_ < output_sections_.size() && copy_piece_ == output_sections_[copy_section_].pieces.size()) {
        output_sections_[copy_section_].pieces.clear();
        ++copy_section_;
        copy_piece_ = 0;
    }
}

// Does one unit of the first stage not finished. assemble() comes after the others because it
// takes over their results. The unit that assembles also copies the first bytes.
void NativeMapEncoder::unit() {
    if (document_ && !document_->finished()) {
        if (auto s = document_unit(); !s) fail(s.error());
    } else if (geometry_ && !geometry_->finished()) {
        if (auto s = geometry_->unit(world_); !s) fail(s.error());
    } else if (water_ && !water_->done()) {
        if (auto s = water_->step(); !s) fail(s.error());
    } else {
        if (!assembled_) {
            if (auto s = assemble(); !s) {
                fail(s.error());
                return;
            }
        }
        copy_unit();
    }
}

// Returns true when the work is over, by success or by error; finish() tells the two apart.
bool NativeMapEncoder::encode(std::uint64_t units) {
    for (; units > 0; --units) {
        if (error_) return true;
        if (copied()) return true;
        unit();
    }
    return error_.has_value() || copied();
}

DecodeProgress NativeMapEncoder::progress() const noexcept {
    DecodeProgress p;
    if (geometry_) {
        // Per chunk one step to collect it, two for each of 24 digits and one to encode it: 1 + 48
        // + 1 = 50.
        p.total += 50 * geometry_->chunk_count();
        p.done += geometry_->progress();
    }
    if (document_) {
        // The extra 1 is the final copy, added to done when copied() holds: 4 sections give a
        // total of 5.
        p.total += document_->section_count() + 1;
        p.done += document_->next_index();
    } else {
        p.total += 1;
    }
    if (water_) {
        p.total += world_.region_count;
        p.done += water_->area_written();
    }
    if (copied()) p.done += 1;
    return p;
}

MapResult<std::vector<std::uint8_t>> NativeMapEncoder::finish() && {
    if (error_) return core::fail(*error_);
    if (!copied()) return map_fail("incomplete native encode");
    return std::move(output_);
}

bool encode_native_map(NativeMapEncoder& encoder, std::uint64_t units) { return encoder.encode(units); }

// Runs at least one unit, then goes on while the time used plus the estimated unit stays under the
// budget.
bool encode_native_map_with_budget(NativeMapEncoder& encoder, std::chrono::nanoseconds budget,
                                   const MonotonicClock& clock) {
    using std::chrono::nanoseconds;
    const nanoseconds start = clock();
    for (;;) {
        const nanoseconds before = clock();
        const bool finished = encode_native_map(encoder, 1);
        const nanoseconds after = clock();
        const nanoseconds d = std::max(after - before, nanoseconds{0});
        // A slower unit raises the estimate at once, a faster one lowers it by a quarter of the
        // difference: 8 ms and then 4 ms give 7.
        encoder.estimate = std::max((3 * encoder.estimate + d) / 4, d);
        if (finished) return true;
        if (std::max(after - start, nanoseconds{0}) + encoder.estimate >= budget) return false;
    }
}

MapResult<std::vector<std::uint8_t>> finish_native_map(NativeMapEncoder&& encoder) { return std::move(encoder).finish(); }

}  // namespace tovek::map
