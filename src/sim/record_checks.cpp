/*
 * Tests a body record field by field, and a resting object's position against its anchor,
 * returning false at the first value out of range.
 */
#include "sim/record_checks.hpp"

#include <cmath>

namespace tovek::sim {
namespace {

bool finite_within(float v, float bound) noexcept { return std::isfinite(v) && std::fabs(v) <= bound; }
// The upper end is exclusive: a full turn must already have been wrapped to 0.
bool phase_valid(float v) noexcept { return v >= 0.0f && v < kTwoPi; }

}  // namespace

bool body_box_representable(const world::Position& p) noexcept {
    const double h = static_cast<double>(0.45f);
    return p.translate({-h, -static_cast<double>(0.0001f), -h}).has_value() &&
           p.translate({h, static_cast<double>(3.7f), h}).has_value();
}

bool body_state_valid(const PlayerBody& b) noexcept {
    if (!body_box_representable(b.position)) return false;
    for (float v : b.velocity) {
        if (!finite_within(v, kBodySpeedBound)) return false;
    }
    // Negated so that NaN, which fails the comparison, is rejected too.
    if (!(std::fabs(b.step_offset) <= 1.0f)) return false;
    if (!phase_valid(b.stride_phase) || !phase_valid(b.idle_phase)) return false;
    if (!(b.steady_time >= 0.0f && b.steady_time <= 60.0f)) return false;
    return finite_within(b.sway[0], 1.0f) && finite_within(b.sway[1], 1.0f);
}

// The normal must have exactly one non-zero component, 1 or -1; a zero or diagonal normal fails.
bool rest_position_valid(const Anchor& anchor, const world::Position& p) noexcept {
    int axis = -1;
    for (int a = 0; a < 3; ++a) {
        if (anchor.normal[a] == 0) continue;
        if (axis >= 0 || (anchor.normal[a] != 1 && anchor.normal[a] != -1)) return false;
        axis = a;
    }
    if (axis < 0) return false;
    for (int a = 0; a < 3; ++a) {
        // Measured from the anchor cell's low corner. With normal +1 on y, anchor cell 10 and p in
        // cell 11 at offset 0.25, rel is 1.25, a gap of 0.25 from the face at 1. Gaps of 0.02 to
        // 0.5 pass, with 0.0001 of slack.
        const double rel = core::i128_to_double(core::i128{p.cell[a]} - anchor.cell[a]) + static_cast<double>(p.offset[a]);
        if (a != axis) {
            if (!(rel >= 0.0 && rel <= 1.0)) return false;
        } else if (anchor.normal[a] > 0) {
            if (!(rel >= 1.0199000000025262 && rel <= 1.5000999999974738)) return false;
        } else {
            if (!(rel >= -0.5000999999974738 && rel <= -0.019900000002526213)) return false;
        }
    }
    return true;
}

}  // namespace tovek::sim
