/*
 * Surrounds each tornado with a drifting grid of cloud cells and a circling pair, and writes them
 * as instance rows grouped by model. storm_grid sets the cell counts, storm_cell_cursor gathers
 * what one storm needs, and the cursor turns each index into a placement. The envelope writer goes
 * first and counts its rows in the sink; the detail writer repeats the same walk, skips that many
 * and stores the rest. Both therefore need the same visuals, sample, tornado choice and detail.
 */
#include "render/weather/storm_cells.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "core/reserve.hpp"
#include "sim/wave_regional.hpp"
#include "sim/weather_hash.hpp"
#include "sim/weather_sample.hpp"

namespace tovek::render {

std::uint64_t StormGrid::count(double detail) const noexcept {
    // NaN counts as no detail. With full = 16 and coarse = 4, a detail of 0.5 gives 4 + 6 = 10
    // cells.
    const double v = std::isnan(detail) ? 0.0 : std::clamp(detail, 0.0, 1.0);
    const std::uint64_t extra = core::saturating_cast<std::uint64_t>(std::floor(double(full - coarse) * v));
    // The minimum guards against the conversion to double rounding a very large count above full.
    return std::min(full, core::saturating_add(coarse, extra));
}

StormGrid storm_grid(const defs::TornadoProfile& p) noexcept {
    // A supercell radius of 300, top radius of 50 and height of 80 give a cell 160 across, so 600
    // / 160 is rounded up to n = 4 and 16 cells in full.
    const float across = std::fmax(2.0f * p.top_radius, 2.0f * p.supercell_height);
    // fmax also turns the NaN of a zero radius over a zero size into 2, and the saturating cast
    // below holds an infinite quotient to the largest count.
    const float cells = std::fmax(2.0f, std::ceil(2.0f * p.supercell_radius / across));
    StormGrid g;
    g.n = std::max<std::uint64_t>(2, core::saturating_cast<std::uint64_t>(cells));
    g.full = core::saturating_mul(g.n, g.n);
    const std::uint64_t d = std::min<std::uint64_t>(g.n, 2);
    g.coarse = d * d;
    return g;
}

// Maps the j-th fine cell to its row-major place in the n by n grid, passing over four places that
// stand for the coarse cells: 0, h, n * h and n * h + h. For n = 4 these are 0, 2, 8 and 10, so j
// = 0, 1, 6 and 7 give 1, 3, 9 and 11, and the twelfth fine cell lands on 15. Without the gaps,
// coarse cells would be drawn twice.
std::uint64_t fine_grid_position(std::uint64_t j, std::uint64_t n) noexcept {
    const std::uint64_t h = n - n / 2;
    const std::uint64_t nh = core::saturating_mul(n, h);
    if (core::saturating_add(j, std::uint64_t{1}) < h) return j + 1;
    if (core::saturating_add(j, std::uint64_t{2}) < nh) return j + 2;
    if (core::saturating_add(j, std::uint64_t{3}) < core::saturating_add(nh, h)) return j + 3;
    return core::saturating_add(j, std::uint64_t{4});
}

// The distance after which the storm's cell pattern repeats on x and z. A whole number of periods
// fits the world plus the cloud span, each at least one storm diameter wide: an extent of 2100
// with a radius of 300 holds three, so the period is 700. An extent smaller than a diameter
// becomes a single period.
std::array<double, 2> storm_period(const world::WorldBounds& bounds, const std::optional<defs::Clouds>& clouds,
                                   const defs::TornadoProfile& profile) noexcept {
    const double span = clouds ? double(clouds->span) : 0.0;
    std::array<double, 2> period{};
    for (int k = 0; k < 2; ++k) {
        const int axis = k == 0 ? 0 : 2;
        const double extent =
            double(static_cast<std::uint64_t>(core::wrapping_sub(bounds.max[axis], bounds.min[axis]))) + span;
        const double tiles = std::floor(extent / (2.0 * double(profile.supercell_radius)));
        period[k] = extent / (tiles >= 1.0 ? tiles : 1.0);
    }
    return period;
}

namespace {

// Every tornado of the visuals in list order, or only those `chosen`.
template <class Each>
bool each_tornado(const WeatherVisuals& v, const std::span<const std::uint32_t>* chosen, Each&& each) {
    // A null pointer means all tornadoes, while an empty span means none. The walk ends at the
    // first refusal and passes it on as false.
    if (!chosen) {
        for (const sim::TornadoSample& t : v.tornadoes)
            if (!each(t)) return false;
        return true;
    }
    for (const std::uint32_t i : *chosen) {
        TOVEK_ASSERT(i < v.tornadoes.size(), "chosen tornado");
        if (!each(v.tornadoes[i])) return false;
    }
    return true;
}

std::uint64_t count_storm_cells(const WeatherVisuals& v, const std::span<const std::uint32_t>* chosen, double detail) {
    if (!v.presentation) return 0;
    std::uint64_t total = 0;
    each_tornado(v, chosen, [&](const sim::TornadoSample& t) {
        // The 2 is the circling pair, which is there at any detail. The total is an upper bound on
        // the rows, since cells that are too faint or cannot be placed are dropped later.
        total = core::saturating_add(total, core::saturating_add(storm_grid(v.profile_of(t)).count(detail), std::uint64_t{2}));
        return true;
    });
    return total;
}

}  // namespace

std::uint64_t storm_cell_count(const WeatherVisuals& v, double detail) { return count_storm_cells(v, nullptr, detail); }

std::uint64_t storm_cell_count(const WeatherVisuals& v, std::span<const std::uint32_t> tornadoes, double detail) {
    return count_storm_cells(v, &tornadoes, detail);
}

// Indices below grid_count are grid cells and those from it onward are the circling pair; first
// and end choose the part to walk. Only the path through to the last line sets active, so a storm
// without a centre, world bounds or usable phases yields no cells at all.
StormCellCursor storm_cell_cursor(const WeatherVisuals& v, const sim::TornadoSample& shape,
                                  const sim::WeatherSample& sample, std::uint64_t grid_count, std::uint64_t n,
                                  std::uint64_t first, std::uint64_t end) {
    TOVEK_ASSERT(v.presentation.has_value(), "admitted tornado content");
    StormCellCursor c;
    c.profile = v.profile_of(shape);
    c.sample = sample;
    c.clouds = v.presentation->weather.clouds;
    c.fronts = v.presentation->fronts();
    c.front_span = v.presentation->front_span();
    c.grid_count = grid_count;
    c.n = n;
    c.strength = shape.strength;
    c.phase_time = shape.age_seconds;
    c.seed = shape.seed;
    c.next_index = first;
    c.end = end;
    const auto centre = storm_centre(shape);
    if (!centre || !v.world_bounds) return c;
    c.centre = *centre;
    c.bounds = *v.world_bounds;
    c.period = storm_period(c.bounds, c.clouds, c.profile);
    // A period that leaves no finite phase (a zero radius) shows no grid:
    // the weather content came from the server and must not stop the client.
    const world::Cell3 origin{c.bounds.min[0], c.bounds.min[1], c.bounds.min[2]};
    // The storm's own place within the repeating pattern, as a fraction of a period. place()
    // subtracts it, so the pattern stays put in the world while the storm travels through it.
    const auto px = c.centre.wave_phase(origin, {1.0 / c.period[0], 0.0, 0.0});
    const auto pz = c.centre.wave_phase(origin, {0.0, 0.0, 1.0 / c.period[1]});
    const auto dx = sim::offset_wave_phase(sample.cloud_offset, 1.0 / c.period[0], 0.0);
    const auto dz = sim::offset_wave_phase(sample.cloud_offset, 0.0, 1.0 / c.period[1]);
    if (!px || !pz || !dx || !dz || !std::isfinite(*px) || !std::isfinite(*pz)) return c;
    c.phase = {*px, *pz};
    // The clouds' drift, turned from a fraction of a period back into cells.
    c.drift = {*dx * c.period[0], *dz * c.period[1]};
    c.active = true;
    return c;
}

std::optional<CloudPlacement> StormCellCursor::next() {
    if (!active) {
        // An inactive cursor is moved to its end, so it reads as used up.
        next_index = end;
        return std::nullopt;
    }
    while (next_index < end) {
        // The index advances before placing, so a cell that cannot be placed is skipped instead of
        // being tried for ever.
        const std::uint64_t i = next_index++;
        if (auto p = place(i)) return p;
    }
    return std::nullopt;
}

std::optional<CloudPlacement> StormCellCursor::place(std::uint64_t i) const {
    const std::uint64_t coarse = std::min<std::uint64_t>(n, 2) * std::min<std::uint64_t>(n, 2);
    std::optional<world::Position> position;
    std::uint32_t s = 0;
    float darkening = 0.0f, opacity = 0.0f;
    Vec3f scale{};
    if (i < grid_count) {
        std::uint64_t d = 0, u = 0, w = 0, key = 0;
        // The first four indices form a 2 by 2 grid half a period apart. They do not depend on the
        // detail, so the storm's outline holds while fine cells come and go.
        if (i < coarse) {
            d = std::min<std::uint64_t>(n, 2);
            u = i % d;
            w = i / d;
            key = i;
        } else {
            const std::uint64_t f = fine_grid_position(i - coarse, n);
            d = n;
            u = f % n;
            w = f / n;
            // Fine keys start after the coarse ones and the pair's keys after both, so short of
            // saturation no two cells of a storm share a hash input.
            key = core::saturating_add(coarse, f);
        }
        const double cx = period[0] / double(d), cz = period[1] / double(d);
        auto offset = [](double cell, double drift, double phase, double p) {
            // fmod keeps the sign of its input, so negative results are moved up by one period
            // before centring. With p = 700, cell 0, drift 100 and phase 0.25, the sum is -75,
            // which wraps to 625 and ends as 275. Results lie within half a period of the storm,
            // and a drifting cell leaves at one edge and returns at the opposite one.
            double o = std::fmod(cell + drift - phase * p, p);
            if (o < 0.0) o += std::fabs(p);
            return o - p / 2.0;
        };
        const float ox = static_cast<float>(offset(double(u) * cx, drift[0], phase[0], period[0]));
        const float oz = static_cast<float>(offset(double(w) * cz, drift[1], phase[1], period[1]));
        s = static_cast<std::uint32_t>(key) * 31u + seed;
        world::Position anchor = centre;
        float height_scale = profile.supercell_height;
        // With a cloud deck the cells hang at its height above the world's floor and take its
        // vertical size, so they merge with it. Without one they gather around the storm's centre.
        if (clouds) {
            for (int axis : {0, 2})
                if (!std::isfinite(centre.offset[axis]) || centre.offset[axis] < 0.0f || centre.offset[axis] >= 1.0f)
                    return std::nullopt;
            const world::Position floor{{centre.cell[0], bounds.min[1], centre.cell[2]},
                                        {centre.offset[0], 0.0f, centre.offset[2]}};
            const auto deck = floor.translate({0.0, double(clouds->height), 0.0});
            if (!deck) return std::nullopt;
            anchor = *deck;
            height_scale = clouds->size[1];
        }
        // The vertical jitter leans upwards: for a hash from 0 to 1 and a height scale of 40 it
        // runs from -7.7 to 14.3.
        position = anchor.translate({double(ox), double((sim::hash_unit(s) - 0.35f) * height_scale * 0.55f), double(oz)});
        if (!position) return std::nullopt;
        const float r = profile.supercell_radius;
        const float hx = float(period[0] / 2.0), hz = float(period[1] / 2.0);
        // The falloff never reaches past half a period, so a cell is fully transparent at the edge
        // where it wraps and its jump is not seen.
        const float rx = hx < r ? hx : r, rz = hz < r ? hz : r;
        const float q = std::max(1.0f - (ox / rx) * (ox / rx) - (oz / rz) * (oz / rz), 0.0f);
        // A smooth step from 0 at the rim to 1 in the middle. Halfway out along x, q is 0.75 and
        // the result about 0.84.
        const float a = q * q * (3.0f - 2.0f * q);
        darkening = 0.5f * a * profile.cloud_darkness;
        opacity = 0.72f * a * std::sqrt(strength);
        // Widths follow the spacing, so for n above 2 the coarse cells are larger than the fine
        // ones.
        scale = {1.85f * float(cx), height_scale * (0.8f + 0.35f * sim::hash_unit(s + 3u)), 1.75f * float(cz)};
    } else {
        const std::uint64_t k = i - grid_count;
        // The two clouds stand half a turn apart and circle the centre once in about 90 seconds of
        // the tornado's age.
        const float theta = float(k) * std::numbers::pi_v<float> + 0.07f * phase_time;
        position = centre.translate({double(0.32f * profile.top_radius * std::cos(theta)),
                                     double(-0.16f * profile.supercell_height),
                                     double(0.32f * profile.top_radius * std::sin(theta))});
        if (!position) return std::nullopt;
        const std::uint64_t key = core::saturating_add(core::saturating_add(core::saturating_mul(n, n), coarse), k);
        s = static_cast<std::uint32_t>(key) * 31u + seed;
        darkening = 0.8f * profile.cloud_darkness;
        opacity = 0.78f * std::sqrt(strength);
        scale = {1.95f * profile.top_radius, 0.6f * profile.supercell_height, 1.75f * profile.top_radius};
    }
    // Conditions are read at the cell's own position, not the storm's centre, so one storm can
    // span different tints.
    const sim::LocalConditions local = sim::local_conditions_at(sample, *position, bounds, fronts, front_span);
    Vec3f tint{local.cloud_tint[0], local.cloud_tint[1], local.cloud_tint[2]};
    if (sample.regional_present) {
        const auto w = sim::regional_wave({sample.regional, sample.seed, sample.cloud_span}, *position, bounds,
                                          sample.cloud_offset);
        if (w) {
            const float r = sample.regional.contrast * (1.0f - *w);
            // Moves the tint towards white where the regional wave is low: 0.6 at full contrast
            // and a wave of 0 becomes 0.7.
            for (float& t : tint) t += 0.25f * r * (1.0f - t);
        }
    }
    CloudPlacement out;
    out.position = *position;
    // Darkening is applied before the sRGB encoding, so it scales linear light.
    for (int c = 0; c < 3; ++c) out.tint[c] = encode_srgb(tint[c] * (1.0f - darkening));
    const float theta = float(quarter_turns(s)) * 1.5707964f;
    const float ct = std::cos(theta), st = std::sin(theta);
    // A turn about y by whole quarters, with each axis image carrying its own scale.
    out.basis = {ct * scale[0], 0.0f, -st * scale[0], 0.0f, scale[1], 0.0f, st * scale[2], 0.0f, ct * scale[2]};
    out.opacity = opacity;
    return out;
}

// Appends a row to the model's envelope or detail list, making the entry on first use. False means
// the list is at its limit or memory ran out; the row is then not stored, though a new entry may
// stay behind empty. The limit holds for each list by itself, not for the sum.
bool LocalStorms::slot_for(std::uint64_t model, bool envelope, const CloudInstance& row, std::uint64_t limit) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const LocalStormEntry& e) { return e.model == model; });
    if (it == entries.end()) {
        if (!core::try_reserve(entries, entries.size() + 1)) return false;
        entries.push_back({model, {}, {}});
        it = entries.end() - 1;
    }
    std::vector<CloudInstance>& list = envelope ? it->envelope : it->detail;
    if (list.size() >= limit) return false;
    // Grows by doubling, to 16, 32, 64 and so on. The space is secured before push_back, which
    // then never has to allocate.
    if (list.size() == list.capacity() && !core::try_reserve(list, std::max<std::size_t>(16, list.size() * 2)))
        return false;
    list.push_back(row);
    return true;
}

void LocalStorms::clear_rows() noexcept {
    // Entries and their list capacity stay, so refilling the same models needs no new memory until
    // a list outgrows its past size.
    for (LocalStormEntry& e : entries) {
        e.envelope.clear();
        e.detail.clear();
    }
}

namespace {

// Both writers visit alike: every tornado's envelope, then every tornado's
// fine cells at the detail level. `emit` takes each row and its model.
template <class Emit>
bool visit_storm_rows(const WeatherVisuals& v, const std::span<const std::uint32_t>* chosen,
                      const sim::WeatherSample& sample, float frame_fraction, const world::Cell3& reference,
                      double detail, Emit&& emit) {
    // Nothing to show counts as a complete visit, not as a failure.
    if (!v.presentation) return true;
    const auto glow = lightning_glow(v, frame_fraction);
    for (int pass = 0; pass < 2; ++pass) {
        const bool whole = each_tornado(v, chosen, [&](const sim::TornadoSample& t) {
            TOVEK_ASSERT(t.profile < v.presentation->tornado_models.size(), "admitted tornado");
            const std::uint64_t model = v.presentation->tornado_models[t.profile].storm;
            const StormGrid grid = storm_grid(v.profile_of(t));
            // In the first pass grid_count equals the coarse count, so the two indices after it
            // are the circling pair. In the second the range runs from the coarse count up to the
            // detail's count, with no pair; at a detail of 0 it is empty.
            const std::uint64_t g = pass == 0 ? grid.coarse : grid.count(detail);
            const std::uint64_t first = pass == 0 ? 0 : grid.coarse;
            const std::uint64_t end = pass == 0 ? grid.coarse + 2 : g;
            StormCellCursor cursor = storm_cell_cursor(v, t, sample, g, grid.n, first, end);
            while (auto placed = cursor.next()) {
                // Drops nearly invisible and NaN rows before emit sees them. As both writers share
                // this test, a count of rows means the same in each.
                if (!(placed->opacity > 0.001f)) continue;
                if (!emit(model, cloud_row(*placed, reference, glow))) return false;
            }
            return true;
        });
        if (!whole) return false;
    }
    return true;
}

bool envelope_rows(const WeatherVisuals& v, const std::span<const std::uint32_t>* chosen,
                   const sim::WeatherSample& sample, float frame_fraction, const world::Cell3& reference,
                   double detail, StormSink& sink) {
    return visit_storm_rows(v, chosen, sample, frame_fraction, reference, detail,
                            [&](std::uint64_t model, const CloudInstance& row) {
                                // The first refused row ends the whole visit, so the stored rows
                                // are an unbroken run from the start of the order. The detail
                                // writer relies on this.
                                if (!sink.storms->slot_for(model, true, row, sink.limit)) return false;
                                sink.written += 1;
                                return true;
                            });
}

bool detail_rows(const WeatherVisuals& v, const std::span<const std::uint32_t>* chosen,
                 const sim::WeatherSample& sample, float frame_fraction, const world::Cell3& reference, double detail,
                 StormSink& sink) {
    return visit_storm_rows(v, chosen, sample, frame_fraction, reference, detail,
                            [&](std::uint64_t model, const CloudInstance& row) {
                                // Uses up the envelope's count to find where it stopped. If 30
                                // rows are visited and the envelope took 12, the first 12 are
                                // passed over and 18 go to the detail lists, leaving the count at
                                // zero.
                                if (sink.written > 0) {
                                    sink.written -= 1;
                                    return true;
                                }
                                return sink.storms->slot_for(model, false, row, sink.limit);
                            });
}

}  // namespace

bool write_storm_envelope(const WeatherVisuals& v, const sim::WeatherSample& sample, float frame_fraction,
                          const world::Cell3& reference, double detail, StormSink& sink) {
    return envelope_rows(v, nullptr, sample, frame_fraction, reference, detail, sink);
}

// The numbers in tornadoes are indices into the visuals' list and must be in range. Their order
// sets the order of the rows.
bool write_storm_envelope(const WeatherVisuals& v, std::span<const std::uint32_t> tornadoes,
                          const sim::WeatherSample& sample, float frame_fraction, const world::Cell3& reference,
                          double detail, StormSink& sink) {
    return envelope_rows(v, &tornadoes, sample, frame_fraction, reference, detail, sink);
}

// Runs after write_storm_envelope on the same sink. A count of zero there would store every row as
// detail.
bool write_storm_detail(const WeatherVisuals& v, const sim::WeatherSample& sample, float frame_fraction,
                        const world::Cell3& reference, double detail, StormSink& sink) {
    return detail_rows(v, nullptr, sample, frame_fraction, reference, detail, sink);
}

bool write_storm_detail(const WeatherVisuals& v, std::span<const std::uint32_t> tornadoes,
                        const sim::WeatherSample& sample, float frame_fraction, const world::Cell3& reference,
                        double detail, StormSink& sink) {
    return detail_rows(v, &tornadoes, sample, frame_fraction, reference, detail, sink);
}

}  // namespace tovek::render
