/*
 * Sizes and fills the cloud shadow mask in three stages that hand data forward.
 * cloud_shadow_window works out which cells the mask covers and how dark its darkest source is,
 * and cloud_shadow_snapshot then fixes the storms, the weather sample and the walk over cloud
 * sites for that window. build_cloud_shadow is called again with the same build and mask until
 * build.done is set. Its progress lives in CloudShadowBuild, so the mask must keep its size
 * between calls.
 */
#include "render/weather/shadow_build.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "core/reserve.hpp"

namespace tovek::render {

namespace {

// The wrapped difference is read as unsigned, so a span too wide for int64 still comes out right:
// from the lowest to the highest int64 gives 2^64 - 1. It needs hi >= lo, since a difference of -1
// would read as about 1.8e19.
double cell_span(std::int64_t lo, std::int64_t hi) noexcept {
    return double(static_cast<std::uint64_t>(core::wrapping_sub(hi, lo)));
}

sim::Duration since(const os::Clock& clock, os::MonotonicTime start) {
    const os::MonotonicTime now = clock.now_monotonic();
    // A clock that has not moved past the start gives zero, so a negative count never reaches the
    // unsigned conversion.
    return now > start ? sim::Duration::from_nanos(core::u128((now - start).count())) : sim::Duration{};
}

// The disc of a placed deck cloud: the model box's centre and its rotated
// half size along x and z.
std::optional<ShadowDisc> cloud_disc(const CloudShadows& mask, const CloudShadowWindow& window,
                                     const CloudPlacement& placed, const ModelBox& box, float shadow_darkening) {
    // Strength is relative to the darkest source in the window. A deck darkening of 0.3 in a
    // window of 0.6 gives half the cloud's opacity.
    const float strength = placed.opacity * (shadow_darkening / window.darkening);
    // Written as a negation so that a NaN strength is dropped too.
    if (!(strength > 0.0f)) return std::nullopt;
    Vec3f c{}, e{};
    for (int i = 0; i < 3; ++i) {
        c[i] = (box.min[i] + box.max[i]) / 2.0f;
        e[i] = (box.max[i] - box.min[i]) / 2.0f;
    }
    const Basis& b = placed.basis;  // x image b[0..2], y image b[3..5], z image b[6..8]
    const world::Vec3d at = placed.position.relative_to(window.min);
    const double cx = at[0] + double(b[0] * c[0] + b[3] * c[1] + b[6] * c[2]);
    const double cz = at[2] + double(b[2] * c[0] + b[5] * c[1] + b[8] * c[2]);
    // Absolute values give the half size of the upright box around the turned one: half sizes of 1
    // and 1 turned by 45 degrees about y give about 1.41 on both axes.
    const float rx = std::fabs(b[0]) * e[0] + std::fabs(b[3]) * e[1] + std::fabs(b[6]) * e[2];
    const float rz = std::fabs(b[2]) * e[0] + std::fabs(b[5]) * e[1] + std::fabs(b[8]) * e[2];
    return place_disc(mask, cx, cz, rx, rz, strength);
}

}  // namespace

double CloudShadowWindow::extent_x() const noexcept { return cell_span(min[0], max[0]); }
double CloudShadowWindow::extent_z() const noexcept { return cell_span(min[2], max[2]); }

std::optional<CloudShadowWindow> cloud_shadow_window(const WeatherVisuals& v, const world::Position& eye,
                                                     const Vec3f& light, float view_distance) {
    if (!v.presentation || !v.world_bounds) return std::nullopt;
    const defs::Weather& weather = v.presentation->weather;
    // Infinity lets the first source set the texel size. If neither clouds nor profiles do, it
    // stays infinite and the finite check below returns none.
    float s = std::numeric_limits<float>::infinity(), k = 0.0f, h = 0.0f;
    if (weather.clouds && v.presentation->cloud_bounds) {
        const ModelBox& box = *v.presentation->cloud_bounds;
        s = 0.75f * std::fmin((box.max[0] - box.min[0]) * weather.clouds->size[0],
                              (box.max[2] - box.min[2]) * weather.clouds->size[2]);
        k = weather.clouds->shadow_darkening;
        h = weather.clouds->height;
    }
    // Each storm profile can only make texels finer, the plane higher and the darkening stronger,
    // so one window serves the deck and all storms.
    for (const defs::TornadoProfile& p : v.presentation->profiles) {
        s = std::fmin(s, 2.0f * p.top_radius);
        h = std::fmax(h, p.ceiling);
        k = std::fmax(k, p.cloud_darkness);
    }
    // The darkening is a divisor when discs are made, so a window with zero is never handed out.
    if (k == 0.0f || !std::isfinite(s)) return std::nullopt;
    const world::WorldBounds& wb = *v.world_bounds;
    const world::Position floor{{wb.min[0], wb.min[1], wb.min[2]}, {}};
    const auto plane = floor.translate({0.0, double(h), 0.0});
    if (!plane) return std::nullopt;
    const double t = plane->difference(eye)[1];
    // fmax turns a NaN distance into zero, which the next line rejects.
    const double d = std::fmax(double(view_distance), 0.0);
    if (d == 0.0 || !std::isfinite(d)) return std::nullopt;
    // The floor on the light's height keeps the slope below finite when the light is near or under
    // the horizon.
    const double dy = std::fmax(double(light[1]), 0.08);
    std::array<double, 2> low{}, high{};
    for (int i = 0; i < 2; ++i) {
        const double l = double(light[i == 0 ? 0 : 2]) / dy;
        // Points up to d above or below the eye look up to the plane over a rise of t - d to t +
        // d, or zero once they are above it. With t = 100, d = 60, slope 0.5 and s = 4, the shifts
        // are 80 and 20, so the window runs from -44 to 145.
        const double a = std::max(t + d, 0.0) * l, b = std::max(t - d, 0.0) * l;
        low[i] = std::fmin(a, b) - d - double(s);
        // The extra cell covers the eye's offset inside its cell, which eye.cell leaves out.
        high[i] = std::fmax(a, b) + d + double(s) + 1.0;
    }
    const SkyWindow span = sky_window_span(eye.cell, low, high, double(s));
    CloudShadowWindow w;
    w.min = {span.min.cell[0], wb.min[1], span.min.cell[2]};
    w.max = {span.max.cell[0], wb.max[1], span.max.cell[2]};
    if (!(w.min[0] < w.max[0] && w.min[1] < w.max[1] && w.min[2] < w.max[2])) return std::nullopt;
    w.texel_budget = v.presentation->shadow_texel_budget;
    w.texel_size = s;
    w.darkening = k;
    w.plane_height = h;
    return w;
}

ShadowFit shadow_fit(const CloudShadowWindow& window, std::uint32_t max_dimension, float scale) noexcept {
    return {window.extent_x(), window.extent_z(), double(window.texel_size), max_dimension, window.texel_budget, scale};
}

std::optional<CloudShadowBuild> cloud_shadow_snapshot(const WeatherVisuals& v, const sim::WeatherSample& sample,
                                                      const CloudShadowWindow& window) {
    CloudShadowBuild build;
    // The capacity is secured first, so running out of memory returns none here and the copy that
    // follows needs no allocation.
    if (!core::try_reserve(build.tornadoes, v.tornadoes.size())) return std::nullopt;
    build.tornadoes.assign(v.tornadoes.begin(), v.tornadoes.end());
    double margin = 0.0;
    const bool clouds = v.presentation && v.presentation->weather.clouds;
    if (clouds && v.presentation->cloud_bounds) {
        const defs::Clouds& c = *v.presentation->weather.clouds;
        const ModelBox& box = *v.presentation->cloud_bounds;
        // The furthest a scaled cloud reaches from its own origin, plus a quarter. Sites this far
        // outside the window are visited as well, because their clouds can still shade cells
        // inside it.
        margin = double(std::max(c.size[0] * std::max(std::fabs(box.min[0]), std::fabs(box.max[0])),
                                 c.size[2] * std::max(std::fabs(box.min[2]), std::fabs(box.max[2])))) *
                 1.25;
    }
    const SkyWindow sites =
        sky_window_span(window.min, {-margin, -margin}, {window.extent_x() + margin, window.extent_z() + margin}, 1.0);
    if (clouds && v.world_bounds) {
        const defs::Clouds& c = *v.presentation->weather.clouds;
        build.cursor = sim::cloud_grid_sample(*v.world_bounds, {c.spacing, c.span, c.height}, sample.cloud_offset,
                                              v.presentation->weather.seed, sites.min, sites.max,
                                              std::numeric_limits<std::uint64_t>::max());
    }
    build.sample = sample;
    build.window = window;
    return build;
}

std::uint64_t build_cloud_shadow(CloudShadowBuild& build, const WeatherVisuals& v, CloudShadows& mask,
                                 std::uint64_t work_budget, sim::Duration time_budget, const os::Clock& clock) {
    if (work_budget == 0 || build.done) return 0;
    const os::MonotonicTime start = clock.now_monotonic();
    std::uint64_t work = 0;
    // The first step runs without asking the clock, so even a zero time budget makes progress on
    // each call. The branches are in order of need: clearing comes before any disc, or it would
    // wipe stamped texels, and a pending disc is finished before the next one replaces it.
    for (bool first = true; work < work_budget && !build.done; first = false) {
        if (!first && since(clock, start) >= time_budget) break;
        const std::uint64_t left = work_budget - work;
        if (build.cleared < mask.bytes.size()) {
            // Row by row: one step never crosses a row boundary.
            const std::uint64_t width = std::max<std::uint64_t>(mask.width, 1);
            // With a width of 100 and 250 bytes cleared, the row ends at 300. If only 30 units are
            // left, 30 bytes are cleared and the next call resumes at 280.
            const std::uint64_t row_end = std::min<std::uint64_t>((build.cleared / width + 1) * width, mask.bytes.size());
            const std::uint64_t n = std::min(row_end - build.cleared, left);
            std::fill_n(mask.bytes.begin() + std::ptrdiff_t(build.cleared), n, std::uint8_t{0});
            build.cleared += n;
            work += n;
        } else if (build.disc) {
            work += stamp_disc(mask, *build.disc, left);
            // A disc cut short by the budget stays in the build and resumes from its own row.
            if (build.disc->row >= build.disc->row_end) build.disc.reset();
        } else if (build.cursor) {
            const auto site = sim::cloud_grid_cover(*build.cursor);
            if (!site) {
                // Running out of sites costs no work; the next turn of the loop moves on to the
                // tornadoes.
                build.cursor.reset();
                continue;
            }
            work += 1;
            const auto placed = place_cloud(v, build.sample, site->position, site->hash, site->fade, build.tornadoes);
            if (placed && v.presentation && v.presentation->weather.clouds && v.presentation->cloud_bounds)
                build.disc = cloud_disc(mask, build.window, *placed, *v.presentation->cloud_bounds,
                                        v.presentation->weather.clouds->shadow_darkening);
        } else if (build.next_tornado < build.tornadoes.size()) {
            // The index moves on before the early exits below, so a skipped tornado is not visited
            // again.
            const sim::TornadoSample& t = build.tornadoes[build.next_tornado++];
            work += 1;
            if (!v.presentation) continue;
            const defs::TornadoProfile& p = v.profile_of(t);
            const auto centre = storm_centre(t);
            if (!centre) continue;
            const float strength = std::sqrt(t.strength) * p.cloud_darkness / build.window.darkening;
            if (!(strength > 0.0f)) continue;
            const world::Vec3d at = centre->relative_to(build.window.min);
            build.disc = place_disc(mask, at[0], at[2], p.supercell_radius, p.supercell_radius, strength);
        } else {
            // Reached only on a turn with nothing left to do. A call whose budget ends exactly on
            // the last texel returns with done still false, and the next call sets it.
            build.done = true;
        }
    }
    return work;
}

}  // namespace tovek::render
