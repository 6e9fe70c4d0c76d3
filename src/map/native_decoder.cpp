/*
 * Decodes a container in small units, charging memory to an allowance along the way.
 * open_native_payload builds the decoder; step() then walks the section directory, where document
 * sections are decoded on the spot while geometry and water are only noted. close_walk() checks
 * the whole and opens the geometry and water decoders, which run() drives until they finish. The
 * result leaves through decode_map_description or into_disk_map, or everything goes to retire().
 * The payload is not kept, so the caller passes the same bytes to each step.
 */
#include "map/native_decoder.hpp"

#include <algorithm>
#include <new>

#include "core/numeric.hpp"
#include "map/document_validation.hpp"
#include "map/typed_sections.hpp"
#include "world/world_retirement.hpp"

namespace tovek::map {

namespace {

constexpr std::uint64_t kWaterEntryCharge = 80;
constexpr std::uint64_t kWaterScratch = kWaterBlockRecords * kWaterRecordBytes;
constexpr std::uint64_t kSectionOverhead = 200;
constexpr std::uint64_t kFirstEditorialBytes = 672;

world::LoadingLedger& ledger_of(const DecoderServices& s) noexcept {
    return s.ledger ? *s.ledger : world::loading_ledger();
}

// Makes no range check of its own: the offset and length must already lie within the payload, or
// subspan is undefined.
std::span<const std::uint8_t> body_of(std::span<const std::uint8_t> payload, std::uint64_t offset, std::uint64_t length) {
    return payload.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

}  // namespace

std::chrono::nanoseconds steady_now() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

MapResult<NativeMapDecoder> open_native_payload(std::span<const std::uint8_t> payload, std::uint64_t allowance_bytes,
                                                PayloadKind kind, const MapDescription* description,
                                                const DecoderServices& services) {
    auto header = read_native_map_header(payload, kind);
    if (!header) return core::fail(header.error());
    auto allowance = admit_map_loading(ledger_of(services), allowance_bytes);
    if (!allowance) return core::fail(allowance.error());
    if (auto grown = allowance->grow(kDecoderBytes); !grown) return core::fail(grown.error());
    auto cursor = read_section_directory(*header, payload.size(), kind);
    if (!cursor) return core::fail(cursor.error());
    if (kind == PayloadKind::WorldState) {
        if (!description) return map_fail("missing map description");
        // A state is decoded into a world modelled on the description's, so the bounds have to be
        // the same.
        if (description->world.bounds != header->bounds) return map_fail("state dimensions differ from description");
    }
    std::optional<world::World> world;
    switch (kind) {
        case PayloadKind::DiskMap: world = world::World::create(header->bounds); break;
        case PayloadKind::MapDescription: world = world::World::create_uncovered(header->bounds); break;
        case PayloadKind::WorldState: world = world::World::empty_like(description->world); break;
    }
    if (!world) return map_fail("invalid world bounds");  // the header check rules empty bounds out
    // The memory for taking the world apart is charged and prepared before decoding starts, so
    // retire() later has no step that can report an error.
    const std::uint64_t disposal =
        world::WorldRetirement::stack_bytes(*world) + kRetirementStateBytes + kDocumentDisposalBytes;
    if (auto grown = allowance->grow(disposal); !grown) return core::fail(grown.error());
    auto retirement = NativeRetirement::prepare(*world);
    if (!retirement) return core::fail(retirement.error());
    std::unique_ptr<MapDocument> document(new (std::nothrow) MapDocument());
    if (!document) return map_fail("map metadata disposal workspace unavailable");

    NativeMapDecoder d(std::move(*world), std::move(*retirement), std::move(*allowance));
    d.cursor_ = *cursor;
    d.document_ = std::move(document);
    d.chunk_size_ = header->chunk_size;
    d.kind_ = kind;
    return d;
}

WorldSizes NativeMapDecoder::sizes() const noexcept {
    const auto& e = world_.extents();
    return {e[0], e[1], e[2]};
}

// Remembers the first error and returns it before doing more, since a failed unit can leave the
// members half updated.
MapResult<bool> NativeMapDecoder::step(std::span<const std::uint8_t> payload, std::uint64_t units) {
    if (error_) return core::fail(*error_);
    auto r = run(payload, units);
    if (!r) error_ = r.error();
    return r;
}

bool NativeMapDecoder::complete() const noexcept {
    return geometry_ && geometry_->finished() && !water_plan_ && !water_load_;
}

// Each pass of the loop does one unit of the first stage still open: directory entries and
// closing, geometry directory checks, water planning, water installation, then geometry chunks.
// The branch order is the stage order, so water is in the world before the first chunk is decoded.
MapResult<bool> NativeMapDecoder::run(std::span<const std::uint8_t> payload, std::uint64_t units) {
    for (; units > 0; --units) {
        if (!closed_) {
            auto s = cursor_->walk_done() ? close_walk(payload) : process_entry(payload);
            if (!s) return core::fail(s.error());
        } else if (geometry_ && !geometry_->validated()) {
            auto s = geometry_->validate_geometry_chunks(payload, allowance_);
            if (!s) return core::fail(s.error());
        } else if (water_plan_) {
            auto r = water_plan_->step(payload);
            if (!r) return core::fail(r.error());
            // A plan that is done hands over a WaterLoad; it replaces the plan, so the next unit
            // goes to the installation branch.
            if (auto* load = std::get_if<world::WaterLoad>(&*r)) {
                water_load_.emplace(std::move(*load));
                water_plan_.reset();
            }
        } else if (water_load_) {
            auto s = water_load_unit();
            if (!s) return core::fail(s.error());
        } else if (geometry_ && !geometry_->finished()) {
            auto r = geometry_->step_unit(payload, world_, allowance_);
            if (!r) return core::fail(r.error());
        } else {
            break;
        }
    }
    // Until the walk closes there is no geometry decoder; after it, only a description goes
    // without one.
    if (!geometry_) return kind_ == PayloadKind::MapDescription && closed_;
    if (!geometry_->validated()) return false;
    return complete();
}

MapStatus NativeMapDecoder::water_load_unit() {
    auto r = water_load_->step(1);
    if (!r)
        return map_fail(r.error() == world::WaterLoadError::OutOfMemory ? "not enough memory for water installation"
                                                                        : "invalid water volumes");
    if (!*r) return core::ok_unit;
    // The load leaves the member before it is installed, so complete() no longer sees it pending
    // and the installation is tried once.
    world::WaterLoad load = std::move(*water_load_);
    water_load_.reset();
    if (!world::WaterLoad::install(std::move(load), world_)) return map_fail("incomplete water installation");
    return core::ok_unit;
}

// Handles one directory entry. Geometry is only noted, because its directory check needs to know
// about the world's materials, which may come in a later section; water has its header read for
// the charges below.
MapStatus NativeMapDecoder::process_entry(std::span<const std::uint8_t> payload) {
    auto entry = cursor_->next_entry(payload);
    if (!entry) return core::fail(entry.error());
    const SectionDirectoryEntry& e = *entry;
    switch (e.role) {
        case SectionRole::Geometry: geometry_section_ = {e.offset, e.stored_length}; return core::ok_unit;
        case SectionRole::Water: {
            const WorldSizes s = sizes();
            auto counts = read_water_header(body_of(payload, e.offset, e.stored_length), s);
            if (!counts) return core::fail(counts.error());
            // 1,000 records charge 80,000 bytes here, on top of the water store; checked
            // arithmetic turns a huge count into an error instead of a small, wrapped charge.
            const auto records = core::checked_mul(counts->records, kWaterEntryCharge);
            if (!records) return map_fail("water allocation size overflow");
            if (auto g = allowance_.grow(*records); !g) return g;
            const auto store = water_store_bytes(s, *counts);
            if (!store) return map_fail("water allocation size overflow");
            if (auto g = allowance_.grow(*store); !g) return g;
            if (auto g = allowance_.reserve_scratch(kWaterScratch); !g) return g;
            water_section_ = WaterSection{e.offset, e.stored_length, *counts};
            return core::ok_unit;
        }
        case SectionRole::Typed:
        case SectionRole::Editorial: return process_document_section(payload, e);
    }
    return core::ok_unit;
}

// Charges first, then decodes. A typed section counts 16 times its decoded length, an editorial
// one once, each plus the overhead: 100 bytes charge 1,800 or 300.
MapStatus NativeMapDecoder::process_document_section(std::span<const std::uint8_t> payload,
                                                     const SectionDirectoryEntry& e) {
    const bool editorial = e.role == SectionRole::Editorial;
    const auto size = core::checked_mul(e.decoded_length, std::uint64_t{editorial ? 1u : 16u});
    const auto charged = size ? core::checked_add(*size, kSectionOverhead) : std::nullopt;
    if (!charged) return map_fail("map document allocation size overflow");
    if (auto g = allowance_.grow(*charged); !g) return g;
    // The first editorial section pays once more: with 100 bytes, 300 + 672 = 972.
    if (editorial && document_->editorial.empty())
        if (auto g = allowance_.grow(kFirstEditorialBytes); !g) return g;
    if (auto g = allowance_.reserve_scratch(e.decoded_length); !g) return g;
    auto body = decode_section_payload(body_of(payload, e.offset, e.stored_length), e.decoded_length, e.codec);
    if (!body) return core::fail(body.error());
    if (!editorial) {
        auto read = read_typed_section(e.typed, body->bytes(), *document_, world_);
        if (!read) return read;
        if (e.typed == TypedSection::Info) info_seen_ = true;
        return core::ok_unit;
    }
    try {
        document_->editorial.insert_or_assign(std::string(e.name()),
                                              std::vector<std::uint8_t>(body->bytes().begin(), body->bytes().end()));
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for editorial data");
    }
    return core::ok_unit;
}

// Ends the directory walk once its entries are read. The checks wait until here because they
// compare sections with one another, whichever came first.
MapStatus NativeMapDecoder::close_walk(std::span<const std::uint8_t> payload) {
    if (auto s = cursor_->finish(payload.size()); !s) return s;
    if (kind_ != PayloadKind::WorldState) {
        if (!info_seen_) return map_fail("missing map information");
        if (!validate_map_document(*document_, world_.bounds)) return map_fail("invalid map document");
        if (!check_hydrology_soils(document_->hydrology, world_)) return map_fail("unknown hydrology soil material");
    }
    if (kind_ != PayloadKind::MapDescription) {
        if (!geometry_section_) return map_fail("missing geometry section");
        // The last argument tells the geometry decoder whether the world has materials, which is
        // settled only now.
        auto g = GeometryDecoder::decode_geometry_directory(payload, geometry_section_->first,
                                                           geometry_section_->second, world_.extents(), chunk_size_,
                                                           world_.materials && !world_.materials->empty());
        if (!g) return core::fail(g.error());
        geometry_.emplace(std::move(*g));
    }
    if (water_section_) {
        // Water work is 7 units per column, one per record and one more: 10 columns with 30
        // records give 101. The sum is kept for progress() alone.
        const auto seven = core::checked_mul(water_section_->counts.columns, std::uint64_t{7});
        const auto plus_n = seven ? core::checked_add(*seven, water_section_->counts.records) : std::nullopt;
        const auto work = plus_n ? core::checked_add(*plus_n, std::uint64_t{1}) : std::nullopt;
        if (!work) return map_fail("water work size overflow");
        auto plan = WaterPlan::open(payload, water_section_->offset, water_section_->length, sizes());
        if (!plan) return core::fail(plan.error());
        water_plan_.emplace(std::move(*plan));
        water_work_ = *work;
    }
    // Set last, so that a failed check leaves the walk open and no later stage begins.
    closed_ = true;
    return core::ok_unit;
}

// Counts directory entries, water work and three steps per chunk. A description reports its
// directory alone; the other kinds report 0 of 0 until the walk closes, because the total depends
// on the chunk count and the water counts.
DecodeProgress NativeMapDecoder::progress() const noexcept {
    const std::uint64_t count = cursor_ ? cursor_->section_count() : 0;
    const std::uint64_t index = closed_ ? count + 1 : cursor_->next_index();
    if (kind_ == PayloadKind::MapDescription) return {index, count + 1};
    if (!closed_) return {0, 0};
    std::uint64_t outstanding = 0;
    if (water_plan_) {
        outstanding = water_plan_->work();
    } else if (water_load_) {
        const std::uint64_t c = water_load_->expected_entries();
        const bool done = water_load_->state() == world::WaterLoad::State::Done;
        // What is left of the installation: with 10 expected entries and 50 units done, 71 - 50 =
        // 21.
        outstanding = core::saturating_sub(7 * c + 1, water_load_->work_done() + (done ? 1 : 0));
    }
    DecodeProgress p;
    const std::uint64_t chunks = geometry_ ? geometry_->chunk_count() : 0;
    // 5 sections, 10 chunks and no water give 5 + 30 + 0 + 2 = 37. The 2 stands for closing the
    // walk, which lifts index to count + 1, and for the end of compaction and staging.
    p.total = core::saturating_add(core::saturating_add(count, core::saturating_mul(chunks, std::uint64_t{3})),
                                   core::saturating_add(water_work_, std::uint64_t{2}));
    p.done = index + core::saturating_sub(water_work_, outstanding);
    if (geometry_) {
        p.done += geometry_->entries_validated() + geometry_->chunks_decoded() + geometry_->compaction_position() +
                  (geometry_->compaction_done() && geometry_->residency_empty() ? 1 : 0);
    }
    return p;
}

MapResult<bool> decode_map_payload_with_budget(NativeMapDecoder& decoder, std::span<const std::uint8_t> payload,
                                               std::chrono::nanoseconds budget, const MonotonicClock& clock) {
    using std::chrono::nanoseconds;
    const nanoseconds start = clock();
    for (;;) {
        const nanoseconds before = clock();
        auto r = decoder.step(payload, 1);
        const nanoseconds after = clock();
        if (!r) return r;
        const nanoseconds d = std::max(after - before, nanoseconds{0});
        // Rises at once and falls slowly: an estimate of 4 ms and a unit of 8 ms give 8; a
        // following unit of 4 ms gives (3 * 8 + 4) / 4 = 7.
        decoder.estimate = std::max((3 * decoder.estimate + d) / 4, d);
        if (*r) return true;
        // The budget is tested after a unit, so a zero budget still makes progress. With 3 ms gone
        // and an estimate of 2 ms, a 5 ms budget stops here.
        if (std::max(after - start, nanoseconds{0}) + decoder.estimate >= budget) return false;
    }
}

// Nothing is moved out before the checks pass, so on an error the caller's decoder keeps its parts
// and can still be retired.
MapResult<MapDescription> decode_map_description(NativeMapDecoder&& d) {
    if (d.kind_ != PayloadKind::MapDescription) return map_fail("not a map description");
    if (d.error_) return core::fail(*d.error_);
    if (!d.closed_ || d.water_plan_ || d.water_load_) return map_fail("incomplete native decode");
    MapDescription out{std::move(d.world_), std::shared_ptr<const MapDocument>(std::move(d.document_))};
    d.allowance_.release();
    return out;
}

MapResult<DiskMap> NativeMapDecoder::into_disk_map() && {
    if (kind_ != PayloadKind::DiskMap) return map_fail("session payload is not a disk map");
    if (error_) return core::fail(*error_);
    if (!closed_ || !complete()) return map_fail("incomplete native decode");
    DiskMap out{std::move(world_), std::move(*document_)};
    allowance_.release();
    return out;
}

// Works at any stage: half-built parts go along with the allowance, so the charges pass to the
// retirement together with the memory they cover.
NativeRetirement NativeMapDecoder::retire() && {
    NativeRetirement r = std::move(retirement_);
    r.start(std::move(world_), std::move(document_), std::move(water_plan_), std::move(water_load_),
            std::move(geometry_), std::move(allowance_));
    return r;
}

MapResult<DiskMap> decode_disk_map(std::span<const std::uint8_t> payload, const core::Result<os::MemoryStatus>& memory,
                                   const DecoderServices& services) {
    if (!memory) return map_fail("cannot determine map loading memory budget");
    auto decoder = open_native_payload(payload, map_loading_budget(*memory), PayloadKind::DiskMap, nullptr, services);
    if (!decoder) return core::fail(decoder.error());
    // The largest unit count lets one step run until the payload is finished or fails.
    auto r = decoder->step(payload, UINT64_MAX);
    if (!r) return core::fail(r.error());
    return std::move(*decoder).into_disk_map();
}

MapResult<DiskMap> decode_disk_map(std::span<const std::uint8_t> payload, const DecoderServices& services) {
    return decode_disk_map(payload, os::memory_status(), services);
}

// Incomplete until open_native_payload sets the cursor, document, chunk size and kind; run()
// dereferences the cursor without a test.
NativeMapDecoder::NativeMapDecoder(world::World world, NativeRetirement retirement, MapLoadingAllowance allowance)
    : world_(std::move(world)), retirement_(std::move(retirement)), allowance_(std::move(allowance)) {}

}  // namespace tovek::map
