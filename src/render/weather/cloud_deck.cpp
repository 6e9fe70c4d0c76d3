/*
 * Turns the weather into cloud rows in stages: a window of cells around the eye, a snapshot that
 * walks the grid sites in it, and budgeted writes that test and place one site at a time.
 * cloud_snapshot must come before write_cloud_instances, whose calls advance the same build. The
 * weather sample, storms and reference cell are held in the build, while the presentation and
 * world bounds are read again from the visuals. The lightning glow is computed separately, and the
 * rows written here carry zeros for it.
 */
#include "render/weather/cloud_deck.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/numeric.hpp"
#include "core/reserve.hpp"
#include "sim/wave_regional.hpp"
#include "sim/weather_hash.hpp"
#include "sim/weather_sample.hpp"

namespace tovek::render {

namespace {

using core::i128;

constexpr i128 kMinCell = std::numeric_limits<std::int64_t>::min();
constexpr i128 kMaxCell = std::numeric_limits<std::int64_t>::max();

std::int64_t to_cell(i128 v) noexcept { return static_cast<std::int64_t>(std::clamp(v, kMinCell, kMaxCell)); }

// Division truncates towards zero, so an inexact negative quotient is stepped down: -7 / 4 gives
// -1, then -2.
i128 floor_div(i128 a, i128 b) noexcept {
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q -= 1;
    return q;
}
i128 ceil_div(i128 a, i128 b) noexcept { return -floor_div(-a, b); }

// The wrapped difference read as unsigned is the true extent even where a signed one would
// overflow, provided max is not below min.
double world_extent(const world::WorldBounds& b, int axis) noexcept {
    return double(static_cast<std::uint64_t>(core::wrapping_sub(b.max[axis], b.min[axis])));
}

// The local cloud tint with the regional clearing, and the cleared cover.
struct SkyAt {
    float cover = 0.0f;
    Vec3f tint{};
};

SkyAt sky_at(const WeatherVisuals& v, const sim::WeatherSample& sample, const world::Position& p) {
    const WeatherPresentation& pres = *v.presentation;
    const sim::LocalConditions local =
        sim::local_conditions_at(sample, p, *v.world_bounds, pres.fronts(), pres.front_span());
    SkyAt out{local.clouds, {local.cloud_tint[0], local.cloud_tint[1], local.cloud_tint[2]}};
    if (sample.regional_present) {
        const auto w = sim::regional_wave({sample.regional, sample.seed, sample.cloud_span}, p, *v.world_bounds,
                                          sample.cloud_offset);
        if (w) {
            // A wave of 0 at contrast 1 gives r = 1: cover 0.8 drops to 0.36, and a tint of 0.6
            // rises a quarter of the way to white, to 0.7. A wave of 1 changes nothing.
            const float r = sample.regional.contrast * (1.0f - *w);
            out.cover *= 1.0f - 0.55f * r;
            for (float& t : out.tint) t += 0.25f * r * (1.0f - t);
        }
    }
    return out;
}

}  // namespace

float smooth_unit(float x) noexcept { return sim::smoothstep01(x); }

std::uint32_t quarter_turns(std::uint32_t x) noexcept { return sim::lowbias32(x) % 4u; }

SkyWindow sky_window_span(const world::Cell3& origin, const std::array<double, 2>& low,
                          const std::array<double, 2>& high, double cell_size) noexcept {
    const double c_real = std::isnan(cell_size) ? 1.0 : std::clamp(std::ceil(cell_size), 1.0, 0x1p63);
    const i128 c = core::double_to_i128(c_real);
    std::array<std::int64_t, 2> lo{}, hi{};
    for (int k = 0; k < 2; ++k) {
        const int axis = k == 0 ? 0 : 2;
        // With origin 10, cell size 8 and a span of -3.2 to 3.2, the corners are 6 and 14, widened
        // to 0 and 16. At the edge of the cell range the final clamp wins, so a corner there may
        // not be a multiple.
        const i128 l = std::clamp(core::saturating_add(i128(origin[axis]), core::double_to_i128(std::floor(low[k]))),
                                  kMinCell, kMaxCell);
        const i128 h = std::clamp(core::saturating_add(i128(origin[axis]), core::double_to_i128(std::ceil(high[k]))),
                                  kMinCell, kMaxCell);
        lo[k] = to_cell(core::saturating_mul(floor_div(l, c), c));
        hi[k] = to_cell(core::saturating_mul(ceil_div(h, c), c));
    }
    return {world::Position{{lo[0], origin[1], lo[1]}, {}}, world::Position{{hi[0], origin[1], hi[1]}, {}}};
}

std::optional<SkyWindow> cloud_deck_placement(const WeatherVisuals& v, const world::Position& eye,
                                              float view_distance, float fov_degrees, std::uint32_t viewport_height) {
    if (!v.world_bounds || !v.presentation || !v.presentation->weather.clouds || !v.presentation->cloud_bounds)
        return std::nullopt;
    const defs::Clouds& clouds = *v.presentation->weather.clouds;
    const ModelBox& box = *v.presentation->cloud_bounds;
    // Half-extent of a cloud at its largest: 1.25 is the upper end of the size factor place_cloud
    // draws. The farther box side counts, since the model need not be centred on its origin.
    auto extent = [&](int i) {
        return clouds.size[i] * std::max(std::fabs(box.min[i]), std::fabs(box.max[i])) * 1.25f;
    };
    const float ex = extent(0), ey = extent(1), ez = extent(2);
    const world::Position floor{{v.world_bounds->min[0], v.world_bounds->min[1], v.world_bounds->min[2]}, {}};
    const auto deck = floor.translate({0.0 * clouds.height, double(clouds.height), 0.0 * clouds.height});
    if (!deck) return std::nullopt;
    const double dv = core::i128_to_double(i128(deck->cell[1]) - i128(eye.cell[1])) + double(deck->offset[1]) -
                      double(eye.offset[1]);
    // Half a cloud's height for the jitter in place_cloud, plus the model's own extent: the deck
    // fills dv - w to dv + w relative to the eye.
    const double w = 0.5 * clouds.size[1] + ey;
    const double world_height = world_extent(*v.world_bounds, 1);
    double clearance = std::max(0.5 * (double(clouds.height) - world_height), 1.0);
    clearance = std::max(double(static_cast<float>(clearance)), 1.0);
    const double d = std::max(dv + w, 0.0) / clearance;
    // The reach grows with the deck's height above the eye: d = 1 gives a factor of about 1.58.
    // Near zero the quotient tends to 1, and the branch avoids 0 / 0.
    const double horizon = d < 0.001 ? 1.0 : d / -std::expm1(-d);
    double far = std::max(double(view_distance), 0.0) * horizon;
    // The distance at which the half-diagonal of the largest cloud shrinks to half a pixel;
    // looking farther gains nothing.
    const double resolution = double(viewport_height) * std::sqrt(double(ex) * ex + double(ey) * ey + double(ez) * ez) /
                              std::tan(double(fov_degrees) * std::numbers::pi / 180.0 * 0.5);
    const double capped = std::min(far, resolution);
    if (!std::isnan(capped)) far = capped;
    if (!std::isfinite(far)) return std::nullopt;
    const double gap = std::max(std::fabs(dv) - w, 0.0);
    if (gap >= far) return std::nullopt;
    const double side = ex < ez ? double(ez) : double(ex);
    // The view sphere cuts the deck's nearest level in a circle: far 500 and gap 300 give radius
    // 400. The wider side is added so that a cloud centred outside but reaching in is kept,
    // whichever way it is turned.
    const double hw = side + std::sqrt((far - gap) * (far + gap));
    // The origin is the eye's cell, so the high side gets one more cell for the eye's offset
    // within it.
    return sky_window_span(eye.cell, {-hw, -hw}, {hw + 1.0, hw + 1.0}, 1.0);
}

std::optional<CloudPlacement> place_cloud(const WeatherVisuals& v, const sim::WeatherSample& sample,
                                          const world::Position& site, std::uint32_t site_hash, float fade,
                                          std::span<const sim::TornadoSample> tornadoes) {
    if (!v.presentation || !v.presentation->weather.clouds || !v.world_bounds) return std::nullopt;
    const defs::Clouds& clouds = *v.presentation->weather.clouds;
    // Different additions to the site hash draw separate values for height, size, threshold and
    // turn, so these stay the same whenever the site is placed again.
    const float jitter = sim::hash_unit(site_hash + 2u) - 0.5f;
    const auto position = site.translate({0.0, double(jitter * clouds.size[1]), 0.0});
    if (!position) return std::nullopt;
    SkyAt sky = sky_at(v, sample, *position);
    float cover = sky.cover;
    float dark = 0.0f;
    for (const sim::TornadoSample& t : tornadoes) {
        const defs::TornadoProfile& p = v.profile_of(t);
        const auto centre = storm_centre(t);
        if (!centre) continue;
        const world::Vec3d d3 = position->difference(*centre);
        const float d = static_cast<float>(std::sqrt(d3[0] * d3[0] + d3[2] * d3[2]));
        const float u = std::clamp(1.0f - d / (1.7f * p.supercell_radius), 0.0f, 1.0f);
        // Falls smoothly to zero at 1.7 supercell radii, measured horizontally: halfway out, a
        // strength of 0.25 gives 0.5 * 0.5 = 0.25. Overlapping storms take the largest value
        // instead of adding up.
        const float s = u * u * (3.0f - 2.0f * u) * std::sqrt(t.strength);
        if (s > cover) cover = s;
        const float dk = s * p.cloud_darkness * 0.55f;
        if (dk > dark) dark = dk;
    }
    // The hash gives the site a threshold of up to 0.8, followed by a ramp 0.2 wide: cover 0.5
    // against a hash value of 0.5 gives 0.1 / 0.2, so a is 0.5. Cover 1 therefore shows the cloud
    // fully at any threshold.
    const float a = smooth_unit(std::clamp((cover - 0.8f * sim::hash_unit(site_hash + 4u)) / 0.2f, 0.0f, 1.0f));
    if (!(a > 0.001f)) return std::nullopt;
    CloudPlacement out;
    out.position = *position;
    for (int i = 0; i < 3; ++i) out.tint[i] = encode_srgb(sky.tint[i] * (1.0f - dark));
    const float k = 0.75f + 0.5f * sim::hash_unit(site_hash + 3u);
    // Quarter turns about the vertical axis keep the model's box sides along the world axes, up to
    // float rounding.
    const float theta = float(quarter_turns(site_hash + 5u)) * 1.5707964f;
    const float c = std::cos(theta), s = std::sin(theta);
    const float sx = clouds.size[0] * k, sy = clouds.size[1] * k, sz = clouds.size[2] * k;
    out.basis = {c * sx, 0.0f, -s * sx, 0.0f, sy, 0.0f, s * sz, 0.0f, c * sz};
    out.opacity = fade * a;
    return out;
}

CloudInstanceBuild cloud_snapshot(const WeatherVisuals& v, const sim::WeatherSample& sample, const SkyWindow& window,
                                  const world::Cell3& frame_cell, std::uint32_t site_limit) {
    // A failed reservation leaves build.tornadoes without a value, which write_cloud_instances
    // reports as a failure; an empty list of storms is a valid copy.
    CloudInstanceBuild build;
    std::vector<sim::TornadoSample> copy;
    if (core::try_reserve(copy, v.tornadoes.size())) {
        copy.assign(v.tornadoes.begin(), v.tornadoes.end());
        build.tornadoes = std::move(copy);
    }
    if (v.presentation && v.presentation->weather.clouds && v.world_bounds) {
        const defs::Clouds& clouds = *v.presentation->weather.clouds;
        build.cursor = sim::cloud_grid_sample(*v.world_bounds, {clouds.spacing, clouds.span, clouds.height},
                                              sample.cloud_offset, v.presentation->weather.seed, window.min,
                                              window.max, site_limit);
    }
    build.sample = sample;
    if (v.presentation) build.model = v.presentation->cloud_model;
    build.frame_cell = frame_cell;
    return build;
}

CloudInstance cloud_row(const CloudPlacement& placement, const world::Cell3& reference,
                        const std::optional<CloudGlow>& glow) {
    const Vec3f t = relative_to_cell(placement.position, reference);
    const Basis& b = placement.basis;
    // NaN would pass through the clamp, so it is made 0 first. An opacity of 0.5 becomes 128 /
    // 255.
    const float q = std::isnan(placement.opacity) ? 0.0f : std::clamp(std::round(placement.opacity * 255.0f), 0.0f, 255.0f);
    CloudInstance row{};
    row.tinted.model = {{b[0], b[1], b[2], t[0]}, {b[3], b[4], b[5], t[1]}, {b[6], b[7], b[8], t[2]}};
    row.tinted.tint = {placement.tint[0], placement.tint[1], placement.tint[2], q / 255.0f};
    if (glow) {
        const Vec3f g = relative_to_cell(glow->anchor, reference);
        row.glow_origin = {g[0], g[1], g[2], glow->amount};
        row.glow_radius = {glow->inverse_radii[0], glow->inverse_radii[1], glow->inverse_radii[2], 0.0f};
    }
    return row;
}

CloudWrite write_cloud_instances(CloudInstanceBuild& build, const WeatherVisuals& v, std::vector<CloudInstance>& rows,
                                 std::uint64_t budget) {
    if (!build.tornadoes) return {true, 0};
    if (!build.cursor) return {false, 0};
    const std::uint64_t want = std::min(budget, build.sites_left());
    // Room for the most rows this call can add is reserved before the cursor moves, so a failure
    // here skips no site.
    if (!core::try_reserve(rows, rows.size() + want)) return {true, 0};
    std::uint64_t taken = 0;
    while (taken < budget) {
        const auto site = sim::cloud_grid_cover(*build.cursor);
        if (!site) return {false, taken};
        // The budget counts sites visited, not rows, so clear sky uses it up too and a call stays
        // bounded. Without a model the walk still advances.
        taken += 1;
        if (!build.model) continue;
        if (auto placed = place_cloud(v, build.sample, site->position, site->hash, site->fade, *build.tornadoes))
            rows.push_back(cloud_row(*placed, build.frame_cell, std::nullopt));
    }
    return {false, taken};
}

std::optional<world::Position> column_point_at_height(const world::Position& p, std::int64_t base_y,
                                                      float height) noexcept {
    // The point's own height is ignored. An offset of -0.0 passes this check, and adding 0.0f
    // below turns it into +0.0.
    for (int axis : {0, 2})
        if (!std::isfinite(p.offset[axis]) || p.offset[axis] < 0.0f || p.offset[axis] >= 1.0f) return std::nullopt;
    const world::Position at{{p.cell[0], base_y, p.cell[2]}, {p.offset[0] + 0.0f, 0.0f, p.offset[2] + 0.0f}};
    return at.translate({0.0, double(height), 0.0});
}

std::optional<CloudGlow> lightning_glow(const WeatherVisuals& v, float frame_fraction) {
    if (!v.strike || v.reduced_lightning_flashes || !v.presentation || !v.presentation->weather.storm)
        return std::nullopt;
    const defs::Weather& weather = v.presentation->weather;
    const LightningStrike& s = *v.strike;
    // Reaches zero at an age of 0.35, and the square makes the fade steeper at first: at age 0.175
    // and frame fraction 0, full energy and a flash of 1 give 0.25 * 3 = 0.75.
    const float q = std::max(1.0f - (frame_fraction / 60.0f + s.age) / 0.35f, 0.0f);
    const float energy = std::isnan(s.energy) ? 0.0f : std::clamp(s.energy, 0.0f, 1.0f);
    const float amount = q * q * (energy * weather.storm->flash) * 3.0f;
    if (!(amount > 0.0f)) return std::nullopt;
    if (!weather.clouds || !v.world_bounds) return std::nullopt;
    const defs::Clouds& clouds = *weather.clouds;
    const world::WorldBounds& b = *v.world_bounds;
    CloudGlow glow;
    glow.amount = amount;
    if (s.kind == StrikeKind::Cloud) {
        glow.anchor = s.position;
    } else {
        // For other strikes the glow sits straight above the strike, at the storm's height over
        // the world's top but no higher than the deck.
        const float reach = weather.storm->height + static_cast<float>(world_extent(b, 1));
        const float height = reach < clouds.height ? reach : clouds.height;
        const auto anchor = column_point_at_height(s.position, b.min[1], height);
        if (!anchor) return std::nullopt;
        glow.anchor = *anchor;
    }
    const float widest = std::max(static_cast<float>(world_extent(b, 0)), static_cast<float>(world_extent(b, 2)));
    // A span of 1000 in a world 2000 wide stays under the 1300 cap and gives 650, unless a cloud
    // itself is wider; the vertical radius is then at least 195.
    const float rh = std::max(std::max(clouds.size[0], clouds.size[2]), 0.65f * std::min(clouds.span, 0.65f * widest));
    const float rv = std::max(3.0f * clouds.size[1], 0.3f * rh);
    glow.inverse_radii = {1.0f / rh, 1.0f / rv, 1.0f / rh};
    return glow;
}

std::array<std::array<float, 4>, 2> cloud_glow(const WeatherVisuals& v, float frame_fraction,
                                               const world::Cell3& reference) {
    const auto glow = lightning_glow(v, frame_fraction);
    if (!glow) return {};
    const Vec3f o = relative_to_cell(glow->anchor, reference);
    return {{{o[0], o[1], o[2], glow->amount},
             {glow->inverse_radii[0], glow->inverse_radii[1], glow->inverse_radii[2], 0.0f}}};
}

}  // namespace tovek::render
