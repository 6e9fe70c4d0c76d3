/*
 * Builds the instance rows of local storm clouds and draws them: a required envelope plus detail
 * fitted to a time budget. The update sizes and writes the rows, uploads a mesh and two row
 * streams for each model, and leaves the row counts that draw reads, so it runs before draw. The
 * measured cost of a cell, the extra cap and the last admitted count carry over between frames. A
 * memory shortage in the detail alone sends the next frame back to the envelope, while one in a
 * mesh or envelope makes the report not ready.
 */
#include "render/storm_clouds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "render/weather/weather_visuals.hpp"
#include "render/weather_budget.hpp"

namespace tovek::render {

namespace {

template <class T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// A stream's rows this frame: all of them once written, else the whole rows
// an older, smaller buffer holds while a larger one is made.
std::uint32_t stream_rows(StreamBuffer& stream, gpu::Queue& queue, const std::vector<CloudInstance>& rows,
                          const PrepareReport& report) {
    if (rows.empty()) return 0;
    if (!report.ready && !report.out_of_memory && stream.has_buffer()) {
        // Rounds down to whole rows: were a row 48 bytes, a 1000-byte buffer would take 20 rows,
        // or 960 bytes, and no cut-off row would be drawn.
        const std::uint64_t whole = stream.capacity() / sizeof(CloudInstance) * sizeof(CloudInstance);
        stream.write_prefix(queue, bytes_of(rows).first(std::min<std::uint64_t>(whole, rows.size() * sizeof(CloudInstance))));
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(stream.written() / sizeof(CloudInstance), rows.size()));
}

// Times are merged by the longest, not summed. The ready flag is not merged; update works it out
// from the meshes and envelopes alone.
void fold(PrepareReport& into, const PrepareReport& p) {
    into.elapsed = std::max(into.elapsed, p.elapsed);
    into.freed = core::saturating_add(into.freed, p.freed);
    into.out_of_memory = into.out_of_memory || p.out_of_memory;
    into.oversized = into.oversized || p.oversized;
}

}  // namespace

StormCloudSlots& StormClouds::slots_for(std::uint64_t model) {
    for (StormCloudSlots& s : slots_)
        if (s.model == model) return s;
    slots_.emplace_back();
    slots_.back().model = model;
    return slots_.back();
}

void StormClouds::fall_back(RetirementTally& tally, PrepareReport& report, std::uint64_t built) {
    // With a base of 100 and a full count of 400, the next update takes min(100, 400) as its
    // previous count, which makes the target 100 and the detail zero.
    last_admitted_ = base_;
    extra_cap = 0;
    // What was built is still drawn; only the models left without rows give
    // their GPU slots back.
    report.freed = core::saturating_add(report.freed, trim(tally));
    report.out_of_memory = true;
    if (built > base_) report.oversized = true;
}

std::uint64_t StormClouds::trim(RetirementTally& tally) {
    auto has_rows = [&](std::uint64_t model) {
        return std::any_of(storms_.entries.begin(), storms_.entries.end(), [&](const LocalStormEntry& e) {
            return e.model == model && !(e.envelope.empty() && e.detail.empty());
        });
    };
    std::uint64_t bytes = 0;
    // The predicate releases GPU memory as it decides; erase_if asks once for each slot, so
    // nothing is counted twice.
    std::erase_if(slots_, [&](StormCloudSlots& s) {
        if (has_rows(s.model)) return false;
        bytes = core::saturating_add(bytes, s.mesh.release(tally));
        bytes = core::saturating_add(bytes, release_gpu_slot(s.envelope, tally));
        bytes = core::saturating_add(bytes, release_gpu_slot(s.detail, tally));
        return true;
    });
    // Removes entries from the list that update loops over, so trim may run before or after that
    // loop but not inside it.
    std::erase_if(storms_.entries, [](const LocalStormEntry& e) { return e.envelope.empty() && e.detail.empty(); });
    return bytes;
}

// Zero until a cell has been timed. At 2 microseconds a cell, 500 cells come to 1 millisecond.
sim::Duration StormClouds::storm_minimum_cost(std::uint64_t cells) const {
    if (!cell_cost_.present || cells == 0) return {};
    return sim::Duration::from_seconds(sim::seconds_to_duration_min1(cell_cost_).as_seconds() * double(cells));
}

core::Result<PrepareReport> StormClouds::update(gpu::Device& device, gpu::Queue& queue, const StormFrame& frame,
                                                RetirementTally& tally, const os::Clock& clock,
                                                const ReportSink& sink) {
    const os::MonotonicTime start = clock.now_monotonic();
    extra_time_ = {};
    base_ = 0;
    storms_.clear_rows();
    PrepareReport report;
    report.ready = true;
    bool detail_overrun = false;
    std::uint64_t built = 0;

    // Without a sample the visuals are ignored and no rows are built. count_at reads v unchecked,
    // so it may be called only past the test below.
    const WeatherVisuals* v = frame.sample ? frame.visuals : nullptr;
    const auto count_at = [&](double detail) {
        return frame.tornadoes ? storm_cell_count(*v, *frame.tornadoes, detail) : storm_cell_count(*v, detail);
    };
    if (v && v->presentation) {
        // Rows must fit one buffer and a 32-bit instance count. The envelope cannot be cut, so
        // going over the limit with it is an error; detail is merely capped.
        const std::uint64_t limit =
            std::min<std::uint64_t>(frame.buffer_limit / sizeof(CloudInstance), std::numeric_limits<std::uint32_t>::max());
        base_ = count_at(0.0);
        if (base_ > limit) return core::fail(core::other_error(kStormInstanceRangeText));
        // clamp would pass NaN through, so it becomes zero first.
        const double reduction = std::clamp(std::isnan(frame.reduction) ? 0.0 : frame.reduction, 0.0, 1.0);
        const std::uint64_t full = std::min(count_at(1.0 - reduction), limit);
        // With no measured cost or no budget, only the envelope is affordable. The timing of such
        // an envelope-only update can then supply the cost for the next one.
        std::uint64_t affordable = base_;
        if (cell_cost_.present && frame.budget != sim::Duration{}) {
            // Whole nanoseconds: a budget the plan reserved as n cells at
            // this cost affords exactly n, not one less by rounding.
            const core::u128 cost = std::max<core::u128>(sim::seconds_to_duration_min1(cell_cost_).total_nanos(), 1);
            // For example, 1,000,000 ns at 2,000 ns a cell pays for 500 cells; with extra_cap at
            // 150 and a base of 100, 250 cells are affordable.
            const core::u128 cells = frame.budget.total_nanos() / cost;
            const std::uint64_t more = cells > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(cells);
            affordable = core::saturating_add(base_, std::min(extra_cap, more));
        }
        const std::uint64_t previous = last_admitted_ ? std::min(*last_admitted_, full) : full;
        const std::uint64_t target = std::min(std::max(base_, previous), affordable);
        double f = 1.0;
        const std::uint64_t c1 = count_at(1.0);
        // First guess by proportion: a base of 100, 500 cells at full detail and a target of 250
        // give 150 / 400 = 0.375. The count need not grow evenly with detail, so the guess is
        // halved until it fits; at zero detail the count is the base, which the target is never
        // below.
        if (c1 > base_) f = double(target > base_ ? target - base_ : 0) / double(c1 - base_);
        while (f > 0.0 && count_at(f) > target) f *= 0.5;
        if (f < 1e-12) f = 0.0;
        const std::uint64_t h = count_at(f);

        StormSink sink_rows{&storms_, limit, 0};
        const auto write = [&](double detail, bool envelope) {
            if (frame.tornadoes)
                return envelope ? write_storm_envelope(*v, *frame.tornadoes, *frame.sample, frame.frame_fraction,
                                                       frame.reference, detail, sink_rows)
                                : write_storm_detail(*v, *frame.tornadoes, *frame.sample, frame.frame_fraction,
                                                     frame.reference, detail, sink_rows);
            return envelope ? write_storm_envelope(*v, *frame.sample, frame.frame_fraction, frame.reference, detail,
                                                   sink_rows)
                            : write_storm_detail(*v, *frame.sample, frame.frame_fraction, frame.reference, detail,
                                                 sink_rows);
        };
        // The envelope goes first because it is the required part. If it fails, all slots and rows
        // are released and the report says out of memory; the cost and count kept from earlier
        // frames are left as they were.
        if (!write(0.0, true)) {
            const std::uint64_t freed = release(tally);
            PrepareReport failed;
            failed.freed = freed;
            failed.out_of_memory = true;
            return failed;
        }
        // Set before the detail is written, since fall_back compares it with base_ even when that
        // write stops short.
        built = h;
        detail_overrun =
            h > base_ && !write(f, false);
        if (detail_overrun) fall_back(tally, report, built);
    }

    // The uploads, model by model; a model outside the table is dropped.
    for (StormCloudSlots& s : slots_) {
        // A slot whose model has no rows this frame keeps its buffers but draws nothing.
        s.envelope_rows = 0;
        s.detail_rows = 0;
    }
    bool required_wait = false;
    bool required_admission = false;
    for (const LocalStormEntry& e : storms_.entries) {
        if (e.envelope.empty() && e.detail.empty()) continue;
        // Tested before slots_for, so a model outside the table gets no slot.
        if (e.model >= frame.models.size()) {
            unknown_models += e.envelope.size() + e.detail.size();
            continue;
        }
        StormCloudSlots& s = slots_for(e.model);
        TOVEK_TRY(const PrepareReport mesh, s.mesh.prepare(device, queue, frame.models[e.model],
                                                           {"local storm cloud model", s.mesh.ready()}, tally,
                                                           clock, sink));
        fold(report, mesh);
        TOVEK_TRY(const PrepareReport envelope,
                  s.envelope.prepare(device, queue, "local storm cells", bytes_of(e.envelope), tally, clock, sink));
        fold(report, envelope);
        s.envelope_rows = stream_rows(s.envelope, queue, e.envelope, envelope);
        TOVEK_TRY(const PrepareReport detail,
                  s.detail.prepare(device, queue, "local storm cells", bytes_of(e.detail), tally, clock, sink));
        fold(report, detail);
        s.detail_rows = stream_rows(s.detail, queue, e.detail, detail);
        // Detail is left out here: its shortage must not hold back a frame whose mesh and envelope
        // are there.
        required_admission = required_admission || mesh.out_of_memory || envelope.out_of_memory;
        required_wait = required_wait || required_admission || !mesh.ready || !envelope.ready;
    }
    report.ready = !required_wait;
    // Only the detail waits for its memory: the next frame starts from the
    // envelope again. The cells were built and timed all the same.
    const bool detail_wait = report.out_of_memory && !required_admission;
    if (detail_wait) fall_back(tally, report, built);

    const sim::Duration elapsed = between(start, clock.now_monotonic());
    report.elapsed = std::max(report.elapsed, elapsed);
    // After an overrun the detail was not written in full, so the time divided by built would not
    // be the cost of a cell.
    if (built > 0 && !detail_overrun) {
        last_built_ = built;
        cell_cost_.observe(elapsed.as_seconds() / double(built));
        // The detail's share of the time: 8 ms for 400 cells with a base of 100 gives 8 × (1 −
        // 0.25) = 6 ms.
        extra_time_ = sim::Duration::from_seconds(elapsed.as_seconds() *
                                                  (1.0 - double(std::min(built, base_)) / double(built)));
    }
    // A frame that fitted lets the next one grow again through the extra
    // cap; a count held at the envelope for good would never show detail
    // after one shortage.
    if (!detail_overrun && !detail_wait) last_admitted_.reset();
    return report;
}

// Sets no bind groups, so the caller must have set those the pipeline needs. The pipeline is set
// at the first slot with something to draw, which leaves the pass untouched when there is none.
void StormClouds::draw(gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline) const {
    bool bound = false;
    for (const StormCloudSlots& s : slots_) {
        if (!s.mesh.ready() || s.mesh.index_count() == 0 || (s.envelope_rows == 0 && s.detail_rows == 0)) continue;
        if (!bound) {
            pass.set_pipeline(pipeline);
            bound = true;
        }
        pass.set_vertex_buffer(0, *s.mesh.vertex_buffer());
        pass.set_index_buffer(*s.mesh.index_buffer(), gpu::IndexFormat::Uint32);
        for (const auto& [stream, rows] : {std::pair{&s.envelope, s.envelope_rows}, std::pair{&s.detail, s.detail_rows}}) {
            if (rows == 0 || !stream->buffer()) continue;
            pass.set_vertex_buffer(1, *stream->buffer());
            pass.draw_indexed({0, s.mesh.index_count()}, 0, {0, rows});
        }
    }
}

// Unlike trim, this spares no slot: the rows go too, so draw shows nothing until an update has
// built them again.
std::uint64_t StormClouds::release(RetirementTally& tally) {
    std::uint64_t bytes = 0;
    for (StormCloudSlots& s : slots_) {
        bytes = core::saturating_add(bytes, s.mesh.release(tally));
        bytes = core::saturating_add(bytes, release_gpu_slot(s.envelope, tally));
        bytes = core::saturating_add(bytes, release_gpu_slot(s.detail, tally));
    }
    slots_.clear();
    storms_ = LocalStorms{};
    return bytes;
}

std::uint64_t StormClouds::gpu_bytes() const noexcept {
    std::uint64_t bytes = 0;
    for (const StormCloudSlots& s : slots_) {
        bytes = core::saturating_add(bytes, core::saturating_add(s.mesh.vertex_capacity(), s.mesh.index_capacity()));
        bytes = core::saturating_add(bytes, core::saturating_add(s.envelope.capacity(), s.detail.capacity()));
    }
    return bytes;
}

}  // namespace tovek::render
