/*
 * Builds a deck of cloud instances over several frames and draws the last complete one. A snapshot
 * is taken around the eye, its sites are written as instance rows within a time budget, and the
 * finished rows are uploaded together with the cloud model. A snapshot being written and a deck
 * waiting for upload never exist together, so the rows do not change while they are uploaded. The
 * new placement replaces the drawn one only when mesh and rows are both ready. Release drops all
 * of this, and the next update starts afresh.
 */
#include "render/cloud_deck_gpu.hpp"

#include <algorithm>
#include <limits>

#include "platform/os/clock.hpp"
#include "render/weather/weather_visuals.hpp"
#include "render/weather_budget.hpp"

namespace tovek::render {

namespace {

// Elapsed takes the larger value and not the sum: 2 ms and 3 ms give 3. The result is ready only
// if both parts are, while a single failure is enough to set its flag.
void fold(PrepareReport& into, const PrepareReport& p) {
    into.elapsed = std::max(into.elapsed, p.elapsed);
    into.freed = core::saturating_add(into.freed, p.freed);
    into.ready = into.ready && p.ready;
    into.out_of_memory = into.out_of_memory || p.out_of_memory;
    into.oversized = into.oversized || p.oversized;
}

}  // namespace

// Moves the deck forward by as many stages as it can; writing, completion and upload may all
// happen in one call. Without visuals or a sample the deck stays as it was.
core::Result<PrepareReport> CloudDeck::update(gpu::Device& device, gpu::Queue& queue, const DeckFrame& frame,
                                              RetirementTally& tally, const os::Clock& clock, const ReportSink& sink) {
    PrepareReport report;
    report.ready = true;
    if (!frame.visuals || !frame.sample) return report;
    const WeatherVisuals& v = *frame.visuals;
    const auto window = cloud_deck_placement(v, frame.eye, frame.radius, frame.fov_degrees, frame.target_height);
    if (!window) {
        // Only hides the deck. A snapshot in progress is kept and continues once there is a window
        // again.
        drawable_ = false;
        return report;
    }

    // A new snapshot once the last deck is published.
    if (!snapshot_ && !pending_) {
        instances_.clear();
        const std::uint64_t limit =
            std::min<std::uint64_t>(frame.buffer_limit / sizeof(CloudInstance), std::numeric_limits<std::uint32_t>::max());
        snapshot_ = cloud_snapshot(v, *frame.sample, *window, frame.eye.cell, static_cast<std::uint32_t>(limit));
        DeckPlacement p;
        // The eye cell is fixed here, as the snapshot is taken relative to it. cloud_frame_origin
        // later makes up for the eye's movement since then.
        p.origin = frame.eye.cell;
        p.min = {window->min.cell[0], window->min.cell[2]};
        p.max = {window->max.cell[0], window->max.cell[2]};
        p.drift = frame.sample->cloud_offset;
        pending_placement_ = p;
    }

    // Rows within the budget; a deck is complete when no site is left.
    if (snapshot_) {
        const std::uint64_t left = snapshot_->sites_left();
        const std::uint64_t due =
            sim::units_within_budget(carry_, sim::seconds_to_duration_min1(instance_cost_), frame.budget, left);
        // A snapshot with no sites left has nothing due but must still enter, or it would never be
        // completed.
        if (due > 0 || left == 0) {
            const os::MonotonicTime start = clock.now_monotonic();
            const CloudWrite written = write_cloud_instances(*snapshot_, v, instances_, due);
            if (written.failed) {
                report.freed = release(tally);
                report.out_of_memory = true;
                return report;
            }
            // The cost is learned per site; dividing by at least 1 covers a write that handled
            // none.
            instance_cost_.observe(between(start, clock.now_monotonic()).as_seconds() /
                                   double(std::max<std::uint64_t>(written.sites, 1)));
            if (snapshot_->sites_left() == 0) {
                // Copied before the snapshot is reset, because the upload stage still needs the
                // model.
                published_model_ = snapshot_->model;
                snapshot_.reset();
                pending_ = true;
            }
        }
    }

    // A complete deck is uploaded; the one drawn stays until both uploads
    // are done.
    if (pending_) {
        // A deck without clouds needs no upload. Ending it here lets the next update take a new
        // snapshot.
        if (!published_model_ || instances_.empty()) {
            drawn_ = 0;
            pending_ = false;
            return report;
        }
        const std::uint64_t model = *published_model_;
        if (model >= frame.models.size()) {
            // Remote content: the deck is left out, never the client.
            unknown_models += instances_.size();
            drawable_ = false;
            drawn_ = 0;
            pending_ = false;
            return report;
        }
        // With another model the old mesh is released at once, so the old deck is hidden until the
        // new one is ready. With the same model it goes on being drawn.
        if (uploaded_model_ != model) {
            drawable_ = false;
            report.freed = core::saturating_add(report.freed, mesh_.release(tally));
            uploaded_model_ = model;
        }
        TOVEK_TRY(const PrepareReport mesh, mesh_.prepare(device, queue, frame.models[model],
                                                          {"cloud model", mesh_.ready()}, tally, clock, sink));
        fold(report, mesh);
        TOVEK_TRY(const PrepareReport rows,
                  stream_.prepare(device, queue, "cloud instances",
                                  as_bytes(std::span<const CloudInstance>(instances_)), tally, clock, sink));
        fold(report, rows);
        if (mesh.ready && rows.ready) {
            drawable_ = true;
            published_ = pending_placement_;
            drawn_ = static_cast<std::uint32_t>(instances_.size());
            pending_ = false;
        }
    }
    return report;
}

// Binds the cloud mesh in slot 0 and the instance rows in slot 1. The pipeline and its bind groups
// are not set here, so the caller must have done that.
void CloudDeck::draw(gpu::RenderPass& pass) const {
    if (!drawable() || !mesh_.vertex_buffer() || !mesh_.index_buffer() || !stream_.buffer()) return;
    pass.set_vertex_buffer(0, *mesh_.vertex_buffer());
    pass.set_vertex_buffer(1, *stream_.buffer());
    pass.set_index_buffer(*mesh_.index_buffer(), gpu::IndexFormat::Uint32);
    pass.draw_indexed({0, mesh_.index_count()}, 0, {0, drawn_});
}

// Forgetting the uploaded model makes the next update treat its model as new. The learned cost per
// site is kept.
std::uint64_t CloudDeck::release(RetirementTally& tally) {
    snapshot_.reset();
    instances_.clear();
    drawable_ = false;
    pending_ = false;
    drawn_ = 0;
    published_model_.reset();
    uploaded_model_.reset();
    published_.reset();
    pending_placement_.reset();
    return core::saturating_add(mesh_.release(tally), release_gpu_slot(stream_, tally));
}

std::uint64_t CloudDeck::gpu_bytes() const noexcept {
    return core::saturating_add(core::saturating_add(mesh_.vertex_capacity(), mesh_.index_capacity()),
                                stream_.capacity());
}

std::array<float, 4> cloud_frame_origin(const CloudDeck& deck, const world::Cell3& eye) {
    if (!deck.published()) return {};
    const world::Cell3& o = deck.published()->origin;
    // Subtracts as integers before converting, because a float cannot hold a far coordinate
    // exactly. A deck at 2^40 + 5 seen from 2^40 gives exactly 5.
    auto d = [&](int i) { return float(core::i128_to_double(core::i128(o[i]) - eye[i])); };
    return {d(0), d(1), d(2), 0.0f};
}

}  // namespace tovek::render
