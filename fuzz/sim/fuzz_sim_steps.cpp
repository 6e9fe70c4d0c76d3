// Arbitrary bodies, inputs, objects and small worlds through the body step
// and the projectile sweeps. Whatever the bytes, a record that passes its
// check must step without reaching one of the step's broken-invariant stops,
// and a body that starts clear must end clear.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/assert.hpp"
#include "fuzz_bytes.hpp"
#include "sim/body_step.hpp"
#include "sim/projectile_sweep.hpp"
#include "sim/record_checks.hpp"
#include "../../tests/support/test_worlds.hpp"

namespace {

using namespace tovek;

using sim_fuzz::Bytes;
using sim_fuzz::unit_offset;

// A narrower spread than a plain byte: most picks give -11 to 11, the rest an end of the cell
// range.
std::int64_t cell(Bytes& b) { return sim_fuzz::cell(b, 12); }

// The 16-cell span [c - 8, c + 8) on one axis, or nothing when it would
// pass an end of the cell range (computed without overflowing).
std::optional<std::array<std::int64_t, 2>> span_around(std::int64_t c) {
    std::array<std::int64_t, 2> s{};
    // The builtins report overflow instead of running into undefined behaviour. Edge picks from
    // cell() lie within 7 of an end, so they give nothing: the maximum less 7, plus 8, is already
    // one too far.
    if (__builtin_sub_overflow(c, 8, &s[0]) || __builtin_add_overflow(c, 8, &s[1])) return std::nullopt;
    return s;
}

world::World make_world(Bytes& b) {
    // All three axes are read before any is judged, so a refused span does not shift the bytes
    // that follow.
    const auto x = span_around(cell(b)), y = span_around(cell(b)), z = span_around(cell(b));
    std::optional<world::World> w;
    if (x && y && z) w = world::World::create({{(*x)[0], (*y)[0], (*z)[0]}, {(*x)[1], (*y)[1], (*z)[1]}});
    // One missing span, or bounds that create refuses, brings in the fixed box around zero, so w
    // holds a world from here on.
    if (!w) w = world::World::create({{-8, -8, -8}, {8, 8, 8}});
    const int blocks = b.take<std::uint8_t>() % 48;
    for (int i = 0; i < blocks; ++i) {
        const std::uint8_t c = b.take<std::uint8_t>(), d = b.take<std::uint8_t>();
        tovek::test::put_corner_block(*w, c, d);
    }
    return std::move(*w);
}

// None of these values comes from the input, so runs differ only in world, body, buttons, view and
// wind.
defs::Movement movement() {
    defs::Movement m;
    m.walk_speed = 4.0f;
    m.crouch_speed = 2.0f;
    m.sprint_speed = 7.0f;
    m.step_height = 1.0f;
    m.step_smoothing = 0.1f;
    m.ground_acceleration = 60.0f;
    m.ground_braking = 60.0f;
    m.air_acceleration = 10.0f;
    m.gravity = 30.0f;
    m.jump_speed = 9.0f;
    m.terminal_speed = 30.0f;
    m.wade_speed_scale = 0.5f;
    m.water_fall_drag = 2.0f;
    m.swim_speed = 3.0f;
    m.swim_acceleration = 20.0f;
    m.water_buoyancy = 1.0f;
    m.air_drag = 1.0f;
    m.air_shelter = 8.0f;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes b{data, size};
    const world::World w = make_world(b);
    // The middle of the box, 8 above its lower corner on each axis. It cannot overflow, since the
    // upper corner lies 16 above the lower one.
    const world::Cell3 base{w.bounds.min[0] + 8, w.bounds.min[1] + 8, w.bounds.min[2] + 8};

    sim::PlayerBody body;
    // The remainder by 8 keeps the start within 7 cells of the middle, and so inside the box. It
    // also tames the edge picks: the largest 64-bit value leaves 7, so the sum cannot overflow.
    const auto p = world::Position::create({base[0] + cell(b) % 8, base[1] + cell(b) % 8, base[2] + cell(b) % 8},
                                           {unit_offset(b), unit_offset(b), unit_offset(b)});
    if (!p) return 0;
    body.position = *p;
    // Raw float bits, NaN and infinity included; body_state_valid below decides whether the
    // finished body counts as a sound record.
    for (float& v : body.velocity) v = b.take<float>();
    body.step_offset = b.take<float>();
    body.grounded = b.take<std::uint8_t>() & 1;
    body.crouched = b.take<std::uint8_t>() & 1;
    sim::TickInput input;
    // One byte feeds both the axes and the buttons. 0xA5 is 165: 165 % 3 is 0, so forward is -1;
    // 55 % 3 is 1, so strafe is 0; jump and sprint are set, crouch is not.
    const std::uint8_t buttons = b.take<std::uint8_t>();
    input.forward = static_cast<std::int8_t>(buttons % 3) - 1;
    input.strafe = static_cast<std::int8_t>((buttons / 3) % 3) - 1;
    input.jump = buttons & 0x20;
    input.crouch = buttons & 0x40;
    input.sprint = buttons & 0x80;
    input.yaw = b.take<float>();
    input.pitch = b.take<float>();
    const sim::Vec3f wind{b.take<float>(), b.take<float>(), b.take<float>()};
    // Taken before the steps, which change the body. Invalid or blocked bodies are stepped too,
    // but they only have to come through without a stop.
    const bool was_clear = sim::body_state_valid(body) && !sim::body_box_blocked(w, body);
    // The same input is held for eight ticks, each starting from the body the last one left; the
    // clear check comes once, after the eighth.
    for (int tick = 0; tick < 8; ++tick) sim::resolve_body_collision(body, input, w, movement(), wind, std::nullopt);
    if (was_clear) TOVEK_ASSERT(!sim::body_box_blocked(w, body), "body step left a clear body blocked");

    defs::ProjectileMotion m;
    // The radius runs from 0.02 to just under 0.5; a half-way offset gives 0.02 + 0.24 = 0.26.
    m.radius = 0.02f + unit_offset(b) * 0.48f;
    m.gravity = 20.0f;
    m.terminal_speed = 40.0f;
    m.restitution = 0.5f;
    m.friction = 0.5f;
    m.rest_speed = 1.0f;
    m.air_drag = 1.0f;
    m.air_shelter = 4.0f;
    // The projectile starts where the body ended up after its ticks, not at the decoded position.
    world::Position q = body.position;
    sim::Vec3f v{b.take<float>(), b.take<float>(), b.take<float>()};
    // Declared outside the loop, as q and v are, so whatever one sweep leaves in them is the start
    // of the next, even when that is a different kind of sweep.
    std::optional<sim::Anchor> anchor;
    for (int tick = 0; tick < 8; ++tick) {
        // The low two bits pick a sweep for each tick. Once the input has run out the byte is
        // zero, so the remaining ticks use the plain sweep.
        switch (b.take<std::uint8_t>() & 3) {
            case 0: sim::sweep_projectile(q, v, w, m, wind); break;
            case 1: sim::sweep_projectile_in_bounds(q, v, w, m, wind); break;
            case 2: sim::sweep_anchored_projectile(q, v, anchor, w, m, wind); break;
            default: sim::sweep_adhesive_projectile(anchor, q, v, w, m, wind); break;
        }
    }
    return 0;
}
