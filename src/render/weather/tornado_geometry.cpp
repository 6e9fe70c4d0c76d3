/*
 * Bakes funnel and dust puffs in two passes over the same tornadoes: one adds up vertices and
 * indices so that storage can be reserved, the next places the model copies. The overloads for all
 * tornadoes and for a chosen list feed the same internal functions, so sizing and building visit
 * the same list positions. Layer and dust counts come from funnel_counts in both passes and must
 * stay in step, or the reservation no longer covers what is appended. Detail only lengthens the
 * sequence of layers and dust puffs; those already drawn keep their place and hash key. Building
 * appends to the geometry and leaves what it already holds.
 */
#include "render/weather/tornado_geometry.hpp"

#include "render/weather/cloud_deck.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "core/reserve.hpp"
#include "mesh/mesh_append.hpp"
#include "sim/weather_hash.hpp"

namespace tovek::render {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// The id comes from the tornado's admitted presentation, so one out of range is a broken
// invariant, not an input error to report.
const mesh::ChunkMesh& model_at(std::span<const mesh::ChunkMesh> models, std::uint64_t id) {
    TOVEK_ASSERT(id < models.size(), "admitted tornado");
    return models[id];
}

std::uint64_t mul_add(std::uint64_t acc, std::uint64_t a, std::uint64_t b) {
    return core::saturating_add(acc, core::saturating_mul(a, b));
}

TornadoGeometrySize& operator+=(TornadoGeometrySize& a, const TornadoGeometrySize& b) {
    a.vertices = core::saturating_add(a.vertices, b.vertices);
    a.indices = core::saturating_add(a.indices, b.indices);
    a.puffs = core::saturating_add(a.puffs, b.puffs);
    return a;
}

// Calls `each` with every list position of `funnels`, or of every tornado
// when `all`.
template <class Each>
void for_each_funnel(const WeatherVisuals& v, bool all, std::span<const std::uint32_t> funnels, Each each) {
    // With `all` the list is ignored. A listed position past the end of the tornadoes is passed
    // over, so a stale selection cannot index outside them.
    if (all) {
        for (std::size_t i = 0; i < v.tornadoes.size(); ++i) each(i);
        return;
    }
    for (const std::uint32_t i : funnels)
        if (i < v.tornadoes.size()) each(std::size_t{i});
}

TornadoGeometrySize geometry_size_of(const WeatherVisuals& v, bool all, std::span<const std::uint32_t> funnels,
                                     std::span<const mesh::ChunkMesh> models, double detail) {
    TornadoGeometrySize out;
    if (!v.presentation) return out;
    for_each_funnel(v, all, funnels, [&](std::size_t i) { out += funnel_geometry_size(v, models, i, detail); });
    return out;
}

// Declared ahead of its definition further down so that the two public overloads can call it.
core::Result<bool> build_geometry(const WeatherVisuals& v, bool all, std::span<const std::uint32_t> funnels,
                                  TornadoGeometry& geometry, std::span<const mesh::ChunkMesh> models,
                                  const sim::WeatherSample& sample, const world::Cell3& reference, double detail);

}  // namespace

std::uint64_t TornadoGeometrySize::units() const noexcept {
    return core::saturating_add(core::saturating_add(vertices, indices), puffs);
}

// Needs a presentation: it is dereferenced without a test, so the size and build passes return
// early when there is none.
const TornadoModels& tornado_models_of(const WeatherVisuals& v, const sim::TornadoSample& t) {
    TOVEK_ASSERT(t.profile < v.presentation->tornado_models.size(), "admitted tornado");
    return v.presentation->tornado_models[t.profile];
}

// The colours run parallel to the tornadoes. A list that is still shorter, or empty, counts as
// ground not found, and that funnel gets no dust.
bool tornado_ground_found(const WeatherVisuals& v, std::size_t i) noexcept {
    return i < v.tornado_ground_colours.size() && v.tornado_ground_colours[i].found;
}

FunnelCounts funnel_counts(const defs::TornadoProfile& p, double detail) noexcept {
    // A NaN detail is taken as 0, since clamp would hand it through to the counts.
    const double v = std::isnan(detail) ? 0.0 : std::clamp(detail, 0.0, 1.0);
    FunnelCounts c;
    // Layers are about one particle size thick, with at least one: a ceiling of 90 with particles
    // of 12 gives ceil(7.5) = 8.
    c.layers = std::max<std::uint64_t>(1, core::saturating_cast<std::uint64_t>(std::ceil(p.ceiling / p.particle_size)));
    c.base_layers = std::min<std::uint64_t>(c.layers, 2);
    // The base layers are drawn at any detail, and the detail takes a share of the rest: of 8
    // layers at 0.5, 2 + floor(6 × 0.5) = 5.
    c.drawn_layers = std::min(c.layers, core::saturating_add(c.base_layers, core::saturating_cast<std::uint64_t>(std::floor(
                                                                                  double(c.layers - c.base_layers) * v))));
    // One puff per particle size along the core's circumference: radius 10 and size 6 give
    // ceil(62.8 / 6) = 11, of which 5 are drawn at detail 0.5. Unlike the layers, dust can fall to
    // none.
    c.dust = core::saturating_cast<std::uint64_t>(std::ceil(p.core_radius * kTau / p.particle_size));
    c.drawn_dust = core::saturating_cast<std::uint64_t>(std::floor(double(c.dust) * v));
    return c;
}

FunnelLayer funnel_layer(std::uint64_t r, const FunnelCounts& c) noexcept {
    const std::uint64_t b = c.base_layers, l = c.layers;
    // Two base layers sit at t = 0.25 and 0.75, a single one at 0.5.
    if (r < b) return {float((double(r) + 0.5) / double(b)), r, b};
    const std::uint64_t j = r - b;
    // `quarter` and `q` are the fine layers nearest 0.25 and 0.75, which the base layers already
    // stand for. With 8 layers they are 2 and 6, so slots j = 0 to 5 map to k = 0, 1, 3, 4, 5, 7.
    // With 3 layers they are 0 and 2, which leaves k = 1 in the middle.
    const std::uint64_t quarter = l / 4;
    const std::uint64_t q = l - quarter - 1 + (l % 4 == 0 ? 1 : 0);
    const std::uint64_t k = j < quarter ? j : (j + 1 < q ? j + 1 : j + 2);
    // Adding b keeps these keys apart from the base layers' keys 0 and 1. Neither key nor t
    // depends on the detail, so a layer does not jump or change its opacity when the detail moves.
    return {float((double(k) + 0.5) / double(l)), b + k, l};
}

void append_model_geometry(const mesh::ChunkMesh& model, const Basis& b, const Vec3f& centre, const Vec3f& tint,
                           float opacity, TornadoGeometry& geometry) {
    // Remembers where the new vertices begin, so that the loop at the end sets the alpha of this
    // model alone and not of puffs baked before it.
    const std::size_t first = geometry.vertices.size();
    // NaN becomes 0 before the cast, as converting it to a byte is undefined. An opacity of 0.5
    // gives 127.5, rounded to 128.
    const float a = std::isnan(opacity) ? 0.0f : std::clamp(std::round(opacity * 255.0f), 0.0f, 255.0f);
    const auto alpha = static_cast<std::uint8_t>(a);
    mesh::MeshPlacement placement;
    placement.translation = centre;
    placement.basis = {{{b[0], b[1], b[2]}, {b[3], b[4], b[5]}, {b[6], b[7], b[8]}}};
    placement.colour_scale = tint;
    mesh::append_transformed_mesh(geometry, model.vertices, model.indices, placement);
    for (std::size_t i = first; i < geometry.vertices.size(); ++i) geometry.vertices[i].colour[3] = alpha;
}

TornadoGeometrySize funnel_geometry_size(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models,
                                         std::size_t i, double detail) {
    TornadoGeometrySize out;
    const sim::TornadoSample& t = v.tornadoes[i];
    const FunnelCounts c = funnel_counts(v.profile_of(t), detail);
    const TornadoModels& m = tornado_models_of(v, t);
    const mesh::ChunkMesh& funnel = model_at(models, m.funnel);
    // Three puffs a layer, matching the puff loop in build_geometry. A layer skipped there for
    // lack of a valid position is still counted, so the size is an upper bound.
    const std::uint64_t puffs = core::saturating_mul<std::uint64_t>(3, c.drawn_layers);
    out.puffs = puffs;
    out.vertices = mul_add(0, puffs, funnel.vertices.size());
    out.indices = mul_add(0, puffs, funnel.indices.size());
    if (tornado_ground_found(v, i)) {
        const mesh::ChunkMesh& dust = model_at(models, m.dust);
        out.puffs = core::saturating_add(out.puffs, c.drawn_dust);
        out.vertices = mul_add(out.vertices, c.drawn_dust, dust.vertices.size());
        out.indices = mul_add(out.indices, c.drawn_dust, dust.indices.size());
    }
    return out;
}

TornadoGeometrySize tornado_geometry_size(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models,
                                          double detail) {
    return geometry_size_of(v, true, {}, models, detail);
}

TornadoGeometrySize tornado_geometry_size(const WeatherVisuals& v, std::span<const std::uint32_t> funnels,
                                          std::span<const mesh::ChunkMesh> models, double detail) {
    return geometry_size_of(v, false, funnels, models, detail);
}

core::Result<bool> build_tornado_geometry(const WeatherVisuals& v, TornadoGeometry& geometry,
                                          std::span<const mesh::ChunkMesh> models, const sim::WeatherSample& sample,
                                          const world::Cell3& reference, double detail) {
    return build_geometry(v, true, {}, geometry, models, sample, reference, detail);
}

core::Result<bool> build_tornado_geometry(const WeatherVisuals& v, std::span<const std::uint32_t> funnels,
                                          TornadoGeometry& geometry, std::span<const mesh::ChunkMesh> models,
                                          const sim::WeatherSample& sample, const world::Cell3& reference,
                                          double detail) {
    return build_geometry(v, false, funnels, geometry, models, sample, reference, detail);
}

namespace {

core::Result<bool> build_geometry(const WeatherVisuals& v, bool all, std::span<const std::uint32_t> funnels,
                                  TornadoGeometry& geometry, std::span<const mesh::ChunkMesh> models,
                                  const sim::WeatherSample& sample, const world::Cell3& reference, double detail) {
    if (!v.presentation) return true;
    const TornadoGeometrySize size = geometry_size_of(v, all, funnels, models, detail);
    // The reservation counts what the geometry already holds as well as the new rows. It is made
    // before anything is appended, so a failure leaves the existing contents as they were.
    if (!core::try_reserve(geometry.vertices, core::saturating_add<std::uint64_t>(geometry.vertices.size(), size.vertices)) ||
        !core::try_reserve(geometry.indices, core::saturating_add<std::uint64_t>(geometry.indices.size(), size.indices)))
        return core::fail(core::other_error(kWeatherMemoryText));
    Vec3f base_colour{};
    for (int i = 0; i < 3; ++i) base_colour[i] = encode_srgb(sample.cloud_tint[i]);

    for_each_funnel(v, all, funnels, [&](std::size_t ti) {
        const sim::TornadoSample& t = v.tornadoes[ti];
        const defs::TornadoProfile& p = v.profile_of(t);
        const TornadoModels& m = tornado_models_of(v, t);
        const mesh::ChunkMesh& funnel = model_at(models, m.funnel);
        const FunnelCounts counts = funnel_counts(p, detail);
        Vec3f colour{};
        for (int i = 0; i < 3; ++i) colour[i] = base_colour[i] * (1.0f - p.cloud_darkness);
        // Size follows the root of the strength while opacity follows the strength itself: at 0.25
        // the puffs are half as large and a quarter as opaque.
        const float s = std::sqrt(t.strength);
        // A phase from the seed, so that tornadoes of the same age do not sway in step.
        const float phi = kTau * sim::hash_unit(t.seed + 771u);
        for (std::uint64_t r = 0; r < counts.drawn_layers; ++r) {
            const FunnelLayer layer = funnel_layer(r, counts);
            const float lt = layer.t;
            // The radius blends from the core radius towards the top radius; the taper exponent
            // sets how far up the widening happens.
            const float rho = std::pow(smooth_unit(std::min(lt, 1.0f)), t.taper) * (t.top_radius - t.core_radius) +
                              t.core_radius;
            // Dividing by the radius turns narrow layers faster than wide ones, and the second
            // term twists the stack by 4 radians over its height. With tangential 40 and radius 20
            // a layer turns 0.16 radians a second.
            const float swirl = 0.08f * t.age_seconds * t.tangential / rho + 4.0f * lt;
            // The sway vanishes at both ends and is greatest halfway up, so the funnel stays
            // joined to its foot and its top. The lean, in contrast, grows evenly with height.
            const float bend = t.sway * std::sin(std::numbers::pi_v<float> * std::min(lt, 1.0f));
            const auto axis = t.base.translate(
                {double(t.tilt_offset[0] * lt + bend * std::sin(3.0f * lt + 0.23f * t.age_seconds + phi)),
                 double(t.height * lt),
                 double(t.tilt_offset[1] * lt + bend * std::cos(4.0f * lt + 0.17f * t.age_seconds + phi))});
            // An axis point that cannot be represented as a position costs only this layer; the
            // others are still drawn.
            if (!axis) continue;
            const Vec3f at = relative_to_cell(*axis, reference);
            const float h = 1.3f * rho * s;
            // The upright scale is the layer spacing times 1.7, so neighbours overlap. Using the
            // layer's own count makes base layers tall enough to fill the funnel alone: at height
            // 100 and full strength, 85 for a count of 2 against 21.25 for 8.
            const float vs = p.particle_size * (t.height / p.particle_size / float(layer.count)) * 1.7f * s;
            for (std::uint32_t puff = 0; puff < 3; ++puff) {
                const float alpha = kTau * float(puff) / 3.0f + swirl;
                const float ca = std::cos(alpha), sa = std::sin(alpha);
                const Vec3f centre{at[0] + 0.42f * rho * s * ca, at[1], at[2] + 0.42f * rho * s * sa};
                const Basis basis{ca * h, 0.0f, -sa * h, 0.0f, vs, 0.0f, sa * h, 0.0f, ca * h};
                // Three consecutive keys per layer give the puffs of one funnel separate hashes
                // that stay the same from frame to frame, so opacity does not flicker.
                const std::uint32_t key = static_cast<std::uint32_t>(layer.key) * 3u + t.seed + puff;
                const float opacity = (0.22f + 0.1f * sim::hash_unit(key)) * t.strength;
                append_model_geometry(funnel, basis, centre, colour, opacity, geometry);
            }
        }
        // Leaves only this tornado's turn of the loop. The test is the same as in
        // funnel_geometry_size, which counts dust under the same condition.
        if (!tornado_ground_found(v, ti)) return;
        const mesh::ChunkMesh& dust = model_at(models, m.dust);
        const Vec3f ground = v.tornado_ground_colours[ti].colour;
        const Vec3f foot = relative_to_cell(t.base, reference);
        for (std::uint64_t j = 0; j < counts.drawn_dust; ++j) {
            // Steps of 17 leave room for the second hash at key + 1 without touching the next
            // puff's key.
            const std::uint32_t key = 17u * static_cast<std::uint32_t>(j) + t.seed;
            const float u = sim::hash_unit(key) + 0.35f * t.age_seconds;
            // q is the puff's progress through a repeating life of 1 / 0.35, about 2.9 seconds,
            // started at a hashed point so that the ring does not pulse as one.
            const float q = u - std::trunc(u);
            const float beta = t.age_seconds * t.tangential / t.core_radius + kTau * sim::hash_unit(key + 1u);
            // Over its life a puff spirals in from 1.9 to 0.9 core radii while rising and growing.
            // At q = 0.5 it is 1.4 radii out, 0.25 radii up and 1.3 particle sizes large at full
            // strength.
            const float ring = (1.9f - q) * t.core_radius;
            const float cb = std::cos(beta), sb = std::sin(beta);
            const Vec3f centre{foot[0] + ring * cb, foot[1] + q * q * t.core_radius, foot[2] + ring * sb};
            const float size = t.strength * p.particle_size * (q + 0.8f);
            const Basis basis{cb * size, 0.0f, -sb * size, 0.0f, size, 0.0f, sb * size, 0.0f, cb * size};
            // The sine brings the opacity to zero at both ends of the life, which hides the jump
            // from the inner end back to the outer start.
            append_model_geometry(dust, basis, centre, ground, 0.3f * t.strength * std::sin(std::numbers::pi_v<float> * q),
                                  geometry);
        }
    });
    return true;
}

}  // namespace

}  // namespace tovek::render
