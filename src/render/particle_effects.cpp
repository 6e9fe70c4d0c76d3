/*
 * Spawns burst particles, expires them by serial and turns the live ones into model rows. A spawn
 * is timed, and its duration both refines the cost estimate and comes off the remaining budget, so
 * earlier bursts limit later ones. Without a usable budget a burst yields at most one probe, kept
 * outside the live list. Particles and events draw serials from one counter, which lets a single
 * threshold expire both.
 */
#include "render/particle_effects.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"
#include "core/reserve.hpp"
#include "render/chunk_distance.hpp"
#include "render/weather_budget.hpp"

namespace tovek::render {

namespace {

// Serial a does not precede b: their wrapped difference is not negative.
bool not_before(std::uint64_t a, std::uint64_t b) { return static_cast<std::int64_t>(a - b) >= 0; }

using Mat3 = std::array<std::array<float, 3>, 3>;  // columns

// Column c of the result is a applied to column c of b, so b's rotation acts first.
Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 out{};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[c][r] = a[0][r] * b[c][0] + a[1][r] * b[c][1] + a[2][r] * b[c][2];
    return out;
}

}  // namespace

float ParticleEffects::draw() {
    std::uint32_t x = rng_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng_state = x;
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and never
    // rounds up to 1. The shifts keep a nonzero state nonzero; a zero state would stay zero for
    // good.
    return float(x >> 8) * (1.0f / 16777216.0f);
}

void ParticleEffects::reset() {
    particles.clear();
    particles.shrink_to_fit();
    events.clear();
    probe.reset();
    // A new table rather than a cleared one: the old one's buckets go with
    // the session that grew them.
    wind_cells = WindCells{};
    budget = {};
    // Time a session saved up towards one step belongs to that session.
    carry = {};
    ring_cursor = 0;
    step = 0;
    retained_step = 0;
    last_update.reset();
}

void ParticleEffects::queue_event(std::uint16_t kind, std::uint64_t value, std::uint8_t byte) {
    // One event can still wait while the budget allows no particles. Events refused here are not
    // added to dropped.
    const std::uint64_t cap = std::max<std::uint64_t>(budget.allowed, 1);
    if (scale == 0.0f || events.size() >= cap) return;
    events.push_back({value, step, serial, kind, byte});
    serial += 1;
}

std::uint64_t ParticleEffects::emit(const defs::Burst& burst, std::uint64_t model, const world::Position& position,
                                    const std::array<std::array<float, 3>, 3>& basis,
                                    const std::array<float, 3>& colour, const world::Position& camera) {
    // Rounding up keeps at least one particle of a nonempty burst at any positive density: 5 at
    // 0.25 is 1.25, so 2.
    const double wanted = std::ceil(double(burst.count) * double(scale));
    const std::uint64_t requested = core::saturating_cast<std::uint64_t>(wanted);

    double d2 = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double d = cell_difference(position.cell[a], camera.cell[a]) +
                         (double(position.offset[a]) - double(camera.offset[a]));
        d2 += d * d;
    }
    if (d2 > double(view_radius) * double(view_radius)) return particles.size();

    const sim::Duration item = sim::seconds_to_duration_min1(budget.item_cost);
    const bool normal = budget.allowed > 0 && budget.item_cost.present && budget.remaining >= item;
    std::uint64_t n = 0;
    // Normal spawning needs a known item cost and time left for at least one item. Otherwise a
    // single probe is tried, unless one is already pending.
    if (normal) {
        n = std::min(budget.allowed, requested);
    } else if (scale > 0.0f && !probe && requested > 0) {
        n = 1;
    }
    dropped = core::saturating_add(dropped, requested - n);

    for (std::uint64_t i = 0; i < n; ++i) {
        const sim::Duration spawn = sim::seconds_to_duration_min1(budget.spawn_cost);
        // The credit lets one spawn through when the time left is short of the estimate, but not
        // when it is zero. It is spent just below, so the next spawn must fit.
        if (budget.remaining == sim::Duration{} || (budget.remaining < spawn && !budget.credit_ready)) {
            dropped = core::saturating_add(dropped, n - i);
            break;
        }
        budget.credit_ready = false;
        const os::MonotonicTime started = clock_->now_monotonic();
        // Growing here, 4 slots first and then doubling, means the push_back below needs no
        // allocation. On failure the remaining time is zeroed, which also stops later bursts until
        // the budget is refilled.
        if (normal && particles.size() < budget.allowed && particles.size() == particles.capacity() &&
            !core::try_reserve(particles, std::max<std::size_t>(4, 2 * particles.size()))) {
            dropped = core::saturating_add(dropped, n - i);
            budget.remaining = {};
            break;
        }
        std::array<float, 7> r{};
        for (float& v : r) v = draw();
        const auto moved = position.translate({double((2.0f * r[4] - 1.0f) * burst.spread),
                                               double((2.0f * r[5] - 1.0f) * burst.spread),
                                               double((2.0f * r[6] - 1.0f) * burst.spread)});
        if (moved) {
            std::array<float, 3> dir{2.0f * r[0] - 1.0f, 2.0f * r[1] - 1.0f, 2.0f * r[2] - 1.0f};
            const float inv = 1.0f / std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            // Three draws of exactly 0.5 give a zero vector and an infinite inverse; the particle
            // then gets no random direction, only the lift and the burst's own velocity.
            if (!(std::isnormal(inv) && inv > 0.0f)) dir = {0.0f, 0.0f, 0.0f};
            else for (float& c : dir) c *= inv;
            const float s = burst.speed * (0.45f + 0.55f * r[3]);
            EffectParticle p;
            // Lift acts along world y whatever the basis; only the burst's velocity is turned by
            // it.
            for (int a = 0; a < 3; ++a)
                p.velocity[a] = s * dir[a] + (a == 1 ? burst.lift : 0.0f) + burst.velocity[0] * basis[0][a] +
                                burst.velocity[1] * basis[1][a] + burst.velocity[2] * basis[2][a];
            std::array<float, 8> q{};
            for (float& v : q) v = draw();
            p.size = burst.size[0] + q[0] * (burst.size[1] - burst.size[0]);
            const float k = 0.75f + 0.25f * q[1];
            for (int a = 0; a < 3; ++a) {
                p.rotation[a] = (2.0f * q[2 + a] - 1.0f) * 3.0f;
                p.angular_velocity[a] = (2.0f * q[5 + a] - 1.0f) * 6.0f;
                p.tint[a] = burst.voxel_color ? k * colour[a] : k;
            }
            p.serial = serial++;
            // Equal positions make interpolation show the spawn point until the first step moves
            // the particle.
            p.position = p.previous_position = *moved;
            p.previous_rotation = p.rotation;
            p.step = step;
            p.model = model;
            p.lifetime = float(burst.lifetime_ms) / 1000.0f;
            p.gravity = burst.gravity;
            p.drag = burst.drag;
            p.bounce = burst.bounce;
            p.settle = burst.settle ? 1 : 0;
            // Consecutive normal spawns count 0 to 5, which spreads their first exposure samples
            // over different steps.
            p.variant = std::uint8_t(spawn_count % 6);
            if (!normal) {
                probe = p;
                // The probe is not a live particle, so it counts as dropped too: a burst of 4 adds
                // 3 above and 1 here.
                dropped = core::saturating_add<std::uint64_t>(dropped, 1);
            } else if (particles.size() < budget.allowed) {
                particles.push_back(p);
            } else {
                // A full list replaces particles in turn, and the one overwritten counts as
                // dropped. Normal spawning implies allowed is at least 1, so the list is not empty
                // here and the modulo is valid.
                particles.at(ring_cursor) = p;
                ring_cursor = (ring_cursor + 1) % particles.size();
                dropped = core::saturating_add<std::uint64_t>(dropped, 1);
            }
            if (normal) spawn_count += 1;
        } else {
            dropped = core::saturating_add<std::uint64_t>(dropped, 1);
        }
        // An attempt whose position could not be moved is timed and charged as well.
        const sim::Duration took = between(started, clock_->now_monotonic());
        budget.spawn_cost.observe(took.as_seconds());
        budget.remaining = sim::saturating_sub(budget.remaining, took);
    }
    peak = std::max<std::uint64_t>(peak, particles.size());
    return particles.size();
}

void ParticleEffects::expire(std::uint64_t threshold) {
    const std::size_t before = particles.size();
    std::erase_if(particles, [&](const EffectParticle& p) { return !not_before(p.serial, threshold); });
    dropped = core::saturating_add<std::uint64_t>(dropped, before - particles.size());
    std::erase_if(events, [&](const EffectEvent& e) { return !not_before(e.serial, threshold); });
    if (probe && !not_before(probe->serial, threshold)) probe.reset();
    // The list may have shrunk below the cursor, which emit uses as an index: cursor 5 with 3
    // particles left becomes 2.
    ring_cursor %= std::max<std::uint64_t>(particles.size(), 1);
    if (particles.empty()) particles.shrink_to_fit();
    if (events.empty()) events.shrink_to_fit();
}

void ParticleEffects::push_instances(const world::Position& camera, float fraction, TintedBatches& batches) const {
    // clamp would pass NaN through, so it is replaced first.
    const float x = std::clamp(std::isnan(fraction) ? 0.0f : fraction, 0.0f, 1.0f);
    const float r2 = view_radius * view_radius;
    for (const EffectParticle& p : particles) {
        if (p.step != step) continue;
        // age belongs to the end of the step, so the part not yet shown is taken off: age 0.5 at
        // fraction 0.25 draws as 0.4875.
        const float render_age = std::max(p.age - (1.0f - x) / 60.0f, 0.0f);
        if (!(render_age < p.lifetime)) continue;
        const auto at = world::Position::lerp(p.previous_position, p.position, x);
        if (!at) continue;
        const world::Vec3d rel = at->relative_to(camera.cell);
        const float d2 = float(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
        if (!(d2 >= 0.06f && d2 <= r2)) continue;
        std::array<float, 3> a{};
        for (int i = 0; i < 3; ++i) a[i] = p.rotation[i] * x + p.previous_rotation[i] * (1.0f - x);
        const float c1 = std::cos(a[0]), s1 = std::sin(a[0]);
        const float c2 = std::cos(a[1]), s2 = std::sin(a[1]);
        const float c3 = std::cos(a[2]), s3 = std::sin(a[2]);
        // Columns of the right-handed rotations about x, y and z.
        const Mat3 rx{{{1, 0, 0}, {0, c1, s1}, {0, -s1, c1}}};
        const Mat3 ry{{{c2, 0, -s2}, {0, 1, 0}, {s2, 0, c2}}};
        const Mat3 rz{{{c3, s3, 0}, {-s3, c3, 0}, {0, 0, 1}}};
        // Roll about z applies first, then x, then y.
        const Mat3 rot = multiply(ry, multiply(rx, rz));
        // With lifetime 2 and render age 1.75 this is 0.25 / 0.5, half size. The age test above
        // ensures a positive lifetime to divide by.
        const float k = std::min((p.lifetime - render_age) / (p.lifetime * 0.25f), 1.0f) * p.size;
        Basis basis{};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) basis[c * 3 + r] = rot[c][r] * k;
        push_model_rows(batches, p.model, {float(rel[0]), float(rel[1]), float(rel[2])}, basis,
                        {false, p.tint[0], p.tint[1], p.tint[2]});
    }
}

}  // namespace tovek::render
