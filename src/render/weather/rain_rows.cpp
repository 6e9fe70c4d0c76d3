// Rain drops as instance rows: a falling drop is a streak of the drop model
// along its motion, thicker with distance; a landed drop a splash disc on the
// surface it hit, shrinking as it ages. Drops are drawn between their last
// two simulated positions so rain moves smoothly at any frame rate.

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "render/weather/weather_visuals.hpp"

namespace tovek::render {

namespace {

using V3 = std::array<float, 3>;

V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

// Walks the drops in list order until the limit or the time budget ends the loop, gives each a
// basis as a streak or a splash, and writes rows for those meeting the frustum. `considered`
// counts drops reached, including those skipped later; `visible` counts those that pass the
// frustum test.
RainRowCount WeatherVisuals::rain_instances(const world::Position& camera, float sub_tick, const ViewFrustum& frustum,
                                            sim::Duration budget, const os::Clock& clock, const RainLimits& limits,
                                            WeatherBatches& batches) const {
    RainRowCount out;
    if (!presentation || !presentation->weather.rain || limits.drops == 0) return out;
    const defs::WeatherRain& rain = *presentation->weather.rain;
    const os::MonotonicTime start = clock.now_monotonic();
    const float f = std::clamp(sub_tick, 0.0f, 1.0f);
    // How far the drawn moment lies before the latest simulated one, in seconds at 60 ticks a
    // second: f = 0.25 gives 0.0125.
    const float shift = (1.0f - f) / 60.0f;
    const std::uint64_t n_drops = std::min<std::uint64_t>(limits.drops, drops.size());
    for (std::uint64_t n = 0; n < n_drops; ++n) {
        const auto now = clock.now_monotonic();
        const sim::Duration elapsed =
            now > start ? sim::Duration::from_nanos(core::u128((now - start).count())) : sim::Duration{};
        // Checked before each drop, so a zero budget considers none.
        if (elapsed >= budget) break;
        out.considered += 1;
        const RainDrop& d = drops[n];
        const auto p = world::Position::lerp(d.previous, d.position, f);
        if (!p) continue;
        const world::Vec3d r = p->difference(camera);
        const double distance_sq = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        // Drops closer than 0.4 cells to the camera are not drawn.
        if (distance_sq < 0.16) continue;

        Basis basis{};
        const WeatherModel* model = nullptr;
        if (!d.landed) {
            TOVEK_ASSERT(presentation->drop.has_value(), "admitted rain");
            model = &*presentation->drop;
            // Only the two widths take this factor, not the length. With radius 20, a drop at 50
            // cells is 2.5 times as thick, and any within 20 keeps its plain size.
            const float z = std::clamp(static_cast<float>(std::sqrt(distance_sq)) / rain.radius, 1.0f, 4.0f);
            const V3& v = d.velocity;
            const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const V3 back{-v[0] / speed, -v[1] / speed, -v[2] / speed};
            V3 c = cross({0.0f, 0.0f, 1.0f}, back);
            const float cl = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            c = {c[0] / cl, c[1] / cl, c[2] / cl};
            // Motion straight along z makes the cross product zero and the division NaN. Zeroing
            // `c` makes `e` zero too, so the streak loses its width instead of passing NaN on.
            if (!(std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]))) c = {0.0f, 0.0f, 0.0f};
            const V3 e = cross(c, back);
            const float sx = rain.size[0] * z, sy = rain.size[1], sz = rain.size[2] * z;
            basis = {c[0] * sx, c[1] * sx, c[2] * sx, back[0] * sy, back[1] * sy, back[2] * sy,
                     e[0] * sz, e[1] * sz, e[2] * sz};
        } else {
            // The age is taken back to the drawn moment and floored at 0, so the fade never
            // exceeds 1. Age 0.2 with shift 0.0125 and 0.5 splash seconds gives 0.625.
            const float fade = std::max(0.0f, 1.0f - std::max(0.0f, d.age - shift) / rain.splash_seconds);
            if (!(fade > 0.0f)) continue;
            TOVEK_ASSERT(presentation->splash.has_value(), "admitted splash");
            model = &*presentation->splash;
            const float s = rain.splash_size * fade;
            const float q = 0.025f * fade;
            const V3& nrm = d.normal;
            // Picks an axis that is not parallel to an axis-aligned normal, so the cross product
            // cannot vanish: an upward normal takes x, and `side` becomes z.
            const V3 a = std::fabs(nrm[1]) > 0.5f ? V3{1.0f, 0.0f, 0.0f} : V3{0.0f, 1.0f, 0.0f};
            const V3 side = cross(a, nrm);
            basis = {a[0] * s, a[1] * s, a[2] * s, nrm[0] * q, nrm[1] * q, nrm[2] * q,
                     side[0] * s, side[1] * s, side[2] * s};
        }
        const Translation t = relative_to_cell(*p, camera.cell);
        if (!frustum.intersects_box(*model, t, basis)) continue;
        out.visible += 1;
        // The row limit applies to the list position, not to rows written: with 100 rows, drop 120
        // can count as visible yet adds no row, even if earlier drops were culled.
        if (n < limits.rows) push_weather_rows(batches, model->id, t, basis);
    }
    return out;
}

}  // namespace tovek::render
