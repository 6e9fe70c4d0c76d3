/*
 * Turns a replicated tornado record into the wind it causes at a point, in two stages. The track
 * stage uses the tick alone to find age, envelope and horizontal place; the sampling stage then
 * stands the funnel on the terrain and copies the profile's shape into a TornadoSample.
 * tornado_influence works from that sample, without the world or the record, so one sample can
 * serve many points. An empty result at either stage means there is no tornado to show for that
 * tick.
 */
#include "sim/tornado_sample.hpp"

#include <algorithm>
#include <cmath>

#include "sim/weather_hash.hpp"
#include "world/page_grid.hpp"
#include "world/surface_search_height.hpp"

namespace tovek::sim {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Subtracts in 128 bits, since two far-apart 64-bit cells can differ by more than 64 bits hold.
double cell_delta(std::int64_t a, std::int64_t b) noexcept {
    return core::i128_to_double(static_cast<core::i128>(a) - static_cast<core::i128>(b));
}

}  // namespace

// The position on top of a column's surface cell, or at the world's floor when the column has no
// surface. A surface that is not solid gives none, which makes the whole sample fail.
std::optional<world::Position> tornado_ground_point(core::i128 x, core::i128 z, const world::World& world) noexcept {
    const auto& b = world.bounds;
    // Bounds exclude their max, hence the -1. A corner past the edge reuses the edge column, so
    // the blend stays defined at the border.
    const auto cx = static_cast<std::int64_t>(std::clamp<core::i128>(x, b.min[0], static_cast<core::i128>(b.max[0]) - 1));
    const auto cz = static_cast<std::int64_t>(std::clamp<core::i128>(z, b.min[2], static_cast<core::i128>(b.max[2]) - 1));
    const auto surface = world::surface_height_at(world, cx, cz);
    std::int64_t y = b.min[1];
    if (surface) {
        if (surface->kind != world::SurfaceHeight::Kind::Solid) return std::nullopt;
        const auto above = core::checked_add<std::int64_t>(surface->cell[1], 1);
        if (!above) return std::nullopt;
        y = *above;
    }
    return world::Position{{cx, y, cz}, {0.0f, 0.0f, 0.0f}};
}

// Heights relative to the first point, so out[0] is zero and the blend works on small differences
// instead of large absolute cells.
std::array<double, 4> corner_heights(const std::array<world::Position, 4>& points) noexcept {
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = (cell_delta(points[i].cell[1], points[0].cell[1]) + static_cast<double>(points[i].offset[1])) -
                 static_cast<double>(points[0].offset[1]);
    return out;
}

// The seed fixes 65% of the weight and shifts the phase of the pulse that drives the rest. With
// strengths 10 to 20 and u2 = 0.5, the weight swings from 0.325 to 0.675 and the strength from
// 13.25 to 16.75.
float tornado_strength(const defs::TornadoProfile& profile, std::uint32_t seed, float age_seconds) noexcept {
    const float u1 = hash_unit(seed + 401u);
    const float u2 = hash_unit(seed + 977u);
    const float pulse = 0.5f * std::sin((kTwoPi * age_seconds) / profile.pulse_seconds + kTwoPi * u1) + 0.5f;
    const float w = 0.35f * pulse + 0.65f * u2;
    return profile.strength[0] + w * (profile.strength[1] - profile.strength[0]);
}

std::optional<TornadoTrackPoint> tornado_track_point(const defs::TornadoProfile& profile, const TornadoRecord& record,
                                                    std::uint32_t tick, float fraction) noexcept {
    const std::int32_t since = ticks_since(tick, record.birth_tick);
    if (!std::isfinite(fraction) || since < 0) return std::nullopt;
    const double age = static_cast<double>(clamp01(fraction)) + static_cast<double>(since);

    // Envelope: grow, travel, decay from the natural end or the early end.
    const std::uint32_t grow = profile.grow_seconds;
    const std::uint32_t decay = profile.decay_seconds;
    const std::uint32_t travel = record.travel_ticks;
    std::uint32_t decay_start = record.birth_tick + grow + travel;
    // The sum is widened to 64 bits so that grow plus travel cannot wrap. An end tick at or after
    // the natural end changes nothing.
    if (record.end_tick && std::uint64_t{*record.end_tick - record.birth_tick} < std::uint64_t{grow} + travel)
        decay_start = *record.end_tick;
    const double d = static_cast<double>(decay_start - record.birth_tick);
    // Growth stops at the start of decay. With grow 60 and an early end 30 ticks after birth, a
    // stays at 0.5, so the funnel fades from its partial size instead of jumping to full.
    const auto a = static_cast<float>(std::min(age, d) / static_cast<double>(grow));
    const auto b = static_cast<float>((age - d) / static_cast<double>(decay));
    const float envelope = (1.0f - smoothstep01(b)) * smoothstep01(a);
    // Written as a negation so that a NaN envelope is rejected too.
    if (!(envelope > 0.0f)) return std::nullopt;

    // Where along its track it stands.
    const double t = std::clamp((age - static_cast<double>(grow)) / static_cast<double>(travel), 0.0, 1.0);
    const world::Vec3d delta = record.target.difference(record.start);
    const auto pos = record.start.translate({t * delta[0], t * delta[1], t * delta[2]});
    if (!pos) return std::nullopt;
    return TornadoTrackPoint{age, envelope, *pos};
}

std::optional<TornadoSample> sample_tornado_at(const defs::TornadoProfile& profile, const TornadoRecord& record,
                                               const world::World& world, const TornadoTrackPoint& point) noexcept {
    const double age = point.age;
    const float envelope = point.envelope;
    const world::Position* pos = &point.position;
    const auto box = world::page_box_around(world.bounds, *pos, 1.0f);
    // The four columns read below lie within one cell of the point, so their terrain must be known
    // first.
    if (!box || !world.terrain.is_known(*box)) return std::nullopt;

    // The ground under the funnel, bilinear between the four nearest columns.
    const float px = pos->offset[0] - 0.5f, pz = pos->offset[2] - 0.5f;
    // Column heights count at cell centres. At offset 0.2 in cell 10, px is -0.3, so x0 is 9 and
    // tx is 0.7: column 9 weighs 0.3 and column 10 weighs 0.7.
    const float fx = std::floor(px), fz = std::floor(pz);
    const core::i128 x0 = static_cast<core::i128>(pos->cell[0]) + core::saturating_cast<std::int64_t>(fx);
    const core::i128 z0 = static_cast<core::i128>(pos->cell[2]) + core::saturating_cast<std::int64_t>(fz);
    const float tx = px - fx, tz = pz - fz;
    std::array<world::Position, 4> ground;
    const core::i128 columns[4][2] = {{x0, z0}, {x0 + 1, z0}, {x0, z0 + 1}, {x0 + 1, z0 + 1}};
    for (int i = 0; i < 4; ++i) {
        const auto g = tornado_ground_point(columns[i][0], columns[i][1], world);
        if (!g) return std::nullopt;
        ground[i] = *g;
    }
    const auto h = corner_heights(ground);
    const double txd = tx, tzd = tz;
    const double y = (1.0 - tzd) * ((1.0 - txd) * h[0] + txd * h[1]) + tzd * ((1.0 - txd) * h[2] + txd * h[3]);
    // Starts from the first corner's height because y is measured from it.
    const world::Position foot{{pos->cell[0], ground[0].cell[1], pos->cell[2]},
                               {pos->offset[0], ground[0].offset[1], pos->offset[2]}};
    const auto base = foot.translate({0.0, y, 0.0});
    if (!base) return std::nullopt;

    const world::Position floor{world.bounds.min, {0.0f, 0.0f, 0.0f}};
    const auto top = floor.translate({0.0, static_cast<double>(profile.ceiling), 0.0});
    if (!top) return std::nullopt;
    const double height = top->difference(*base)[1];
    // Anything at or below 2^-150 would round to zero as a float, and tornado_influence divides by
    // the height.
    if (!(height > 0x1p-150)) return std::nullopt;

    TornadoSample out;
    out.base = *base;
    out.floor_y = world.bounds.min[1];
    const float phi = kTwoPi * hash_unit(record.seed);
    out.tilt_offset = {profile.tilt * std::cos(phi), profile.tilt * std::sin(phi)};
    out.id = record.id;
    // Sixty ticks make one second.
    out.age_seconds = static_cast<float>(age) * 0.016666668f;
    out.strength = envelope * tornado_strength(profile, record.seed, out.age_seconds);
    out.core_radius = profile.core_radius;
    out.radius = profile.radius;
    out.height = static_cast<float>(height);
    out.supercell_height = profile.supercell_height;
    out.top_radius = profile.top_radius;
    out.taper = profile.taper;
    out.sway = profile.sway;
    out.tangential = profile.tangential;
    out.inflow = profile.inflow;
    out.updraft = profile.updraft;
    out.seed = record.seed;
    out.profile = record.profile;
    return out;
}

std::optional<TornadoSample> sample_tornado(const defs::TornadoProfile& profile, const TornadoRecord& record,
                                            const world::World& world, std::uint32_t tick, float fraction) noexcept {
    const auto point = tornado_track_point(profile, record, tick, fraction);
    if (!point) return std::nullopt;
    return sample_tornado_at(profile, record, world, *point);
}

std::optional<TornadoSample> sample_tornado_by_profile(const defs::IndexedWeather& weather, const world::World& world,
                                                       std::uint32_t tick, float fraction,
                                                       const TornadoRecord& record) noexcept {
    const defs::TornadoProfile* profile = weather.tornado(record.profile);
    if (profile == nullptr) return std::nullopt;
    return sample_tornado(*profile, record, world, tick, fraction);
}

std::array<float, 3> tornado_influence(const TornadoSample& T, const world::Position& position) noexcept {
    if (position.cell[1] < T.floor_y) return {};
    const world::Vec3d r = position.difference(T.base);
    const auto h = static_cast<float>(r[1]);
    if (h >= T.height + T.supercell_height) return {};
    // Points below the base but above the floor use the funnel's shape at its foot.
    const float w = clamp01(h / T.height);
    const float u = kTwoPi * hash_unit(T.seed + 771u);

    // The funnel's axis sways and tilts with height.
    const float sway = std::sin(kPi * w) * T.sway;
    // The sway factor vanishes at the foot and peaks halfway up, so the axis starts at the base.
    // Its offset stays within tilt plus sway per axis, which the bound in tornado_reach.cpp relies
    // on; change both together.
    const float f = std::sin((3.0f * w + 0.23f * T.age_seconds) + u);
    const float g = std::cos((4.0f * w + 0.17f * T.age_seconds) + u);
    const float cx = w * T.tilt_offset[0] + sway * f;
    const float cz = w * T.tilt_offset[1] + sway * g;
    const float qx = static_cast<float>(r[0]) - cx;
    const float qz = static_cast<float>(r[2]) - cz;
    const float j = std::sqrt(qx * qx + qz * qz);
    // The exact zero here is what lets the reach index leave distant tornadoes out.
    if (j >= T.radius) return {};

    const float m = T.core_radius + (T.top_radius - T.core_radius) * std::pow(smoothstep01(w), T.taper);
    const float q = j / m;
    const float rr = q * q + 1.0f;
    // Swirl peaks at 1 where j equals the core radius m and falls off both ways: q = 3 gives 6 /
    // 10 = 0.6.
    const float swirl = 2.0f * q / rr;
    float nx = 0.0f, nz = 0.0f;
    const float inv = 1.0f / j;
    // On the axis, or so near that 1 / j overflows, there is no usable direction; the normal stays
    // zero and only the updraft remains.
    if (inv > 0.0f && std::isfinite(inv)) {
        nx = qx / j;
        nz = qz / j;
    }
    // Fades the wind above the funnel's top across the supercell height, and outward from the core
    // to the radius.
    const float v = T.strength * (1.0f - smoothstep01((h - T.height) / T.supercell_height)) *
                    (1.0f - smoothstep01((j - m) / (T.radius - m)));
    const float inflow = T.inflow * swirl * (1.0f - w);
    // The tangential part is perpendicular to the outward normal and the inflow points against it,
    // weakening to nothing at the top. The updraft is strongest on the axis and halved at the core
    // radius, where rr is 2.
    return {v * (-T.tangential * swirl * nz - inflow * nx), v * T.updraft / rr,
            v * (T.tangential * swirl * nx - inflow * nz)};
}

}  // namespace tovek::sim
