// Arbitrary small worlds (blocks and water), positions near the middle or
// at the edges of the cell range, and arbitrary records through the sound
// queries, the aim and view helpers and the grenade check. Whatever the
// bytes, no query may stop the program and every answer stays in range.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/assert.hpp"
#include "fuzz_bytes.hpp"
#include "sim/aim_rest.hpp"
#include "sim/grenade_check.hpp"
#include "sim/gun_fit.hpp"
#include "sim/sound_paths.hpp"
#include "../../tests/support/test_worlds.hpp"

namespace {

using namespace tovek;

using sim_fuzz::Bytes;
using sim_fuzz::unit_offset;

// Spread 24 gives -23 to 23 for most picks, so a cell may lie outside the 16-cell world built
// below; pick 200 is -56 as a signed byte and gives -8. Picks from 240 up land within 7 cells of
// an end of the 64-bit range.
std::int64_t cell(Bytes& b) { return sim_fuzz::cell(b, 24); }

// A refused position becomes the default one instead of ending the run, so the queries below still
// get a value to work on.
world::Position position(Bytes& b) {
    const auto p = world::Position::create({cell(b), cell(b), cell(b)}, {unit_offset(b), unit_offset(b), unit_offset(b)});
    return p ? *p : world::Position{};
}

world::World make_world(Bytes& b) {
    auto w = world::World::create({{-8, -8, -8}, {8, 8, 8}});
    const int blocks = b.take<std::uint8_t>() % 64;
    for (int i = 0; i < blocks; ++i) {
        const std::uint8_t c = b.take<std::uint8_t>(), d = b.take<std::uint8_t>();
        tovek::test::put_corner_block(*w, c, d);
    }
    // Each column takes two bytes: the low and high half of c choose x and z, and h sets both ends
    // of the water.
    const int columns = b.take<std::uint8_t>() % 8;
    for (int i = 0; i < columns; ++i) {
        const std::uint8_t c = b.take<std::uint8_t>(), h = b.take<std::uint8_t>();
        world::WaterRegion r;
        r.x0 = c & 15;
        r.z0 = c >> 4;
        r.x1 = r.x0 + 1;
        r.z1 = r.z0 + 1;
        r.bottom = h & 7;
        // top counts 256 steps to each unit of bottom and starts a whole unit above it, so the
        // region is never empty. With h = 37, bottom is 5 and top is 6 * 256 + 296 = 1832. The
        // highest result, 4088 for h = 255, stays below 16 units.
        r.top = (r.bottom + 1) * 256 + (static_cast<core::u128>(h) << 3) % (8 * 256);
        w->replace_water_column(r.x0, r.z0, std::span(&r, 1));
    }
    // The world sits inside the optional, so without the move this return would ask for a copy.
    return std::move(*w);
}

// A NaN fails both comparisons, so it trips the assertion just as a value outside the range does.
void check_unit(float v, const char* what) { TOVEK_ASSERT(v >= 0.0f && v <= 1.0f, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes b{data, size};
    const world::World w = make_world(b);
    const world::Position listener = position(b), source = position(b);

    const sim::SoundPathTrace trace = sim::march_sound_path(w, listener, source, b.take<std::uint8_t>() & 1);
    TOVEK_ASSERT(trace.solid_length >= 0.0f && trace.solid_length <= sim::kSoundSolidCap, "solid length in range");
    check_unit(sim::sound_obstruction(w, listener, source, b.take<std::uint8_t>() & 1), "obstruction in range");
    // Raw float bits, so the range may be negative, infinite or NaN; the queries that take it must
    // still answer within their limits.
    const float range = b.take<float>();
    // Empty entries are skipped. The path limit is the fixed kSoundRange, not the range passed in.
    for (const auto& r : sim::find_sound_reflections(w, listener, source, range))
        if (r) TOVEK_ASSERT(r->strength > 0.0f && r->path_length < sim::kSoundRange, "reflection in range");
    check_unit(sim::listener_enclosure(w, listener, range), "enclosure in range");

    sim::PlayerBody body;
    body.position = listener;
    body.velocity = {b.take<float>(), b.take<float>(), b.take<float>()};
    body.grounded = true;
    const float yaw = b.take<float>(), pitch = b.take<float>(), zoom = b.take<float>();
    defs::FirearmDef rifle;
    rifle.muzzle = {b.take<float>(), b.take<float>(), b.take<float>()};
    rifle.aimed_muzzle = {b.take<float>(), b.take<float>(), b.take<float>()};
    rifle.support_depth = b.take<float>();
    // The result is dropped: the call only has to return for whatever floats the bytes hold.
    sim::sight_point(body, yaw, pitch, zoom, rifle.muzzle, rifle.aimed_muzzle);
    // The check below is a negated "greater than", so it lets NaN through. That matters because
    // zoom is raw bits and may itself be NaN, where a plain "less or equal" would fail.
    const float rest = sim::rest_factor(w, body, yaw, pitch, zoom, rifle);
    // The aim progress scales the factor as it stands (callers keep it in [0, 1]).
    TOVEK_ASSERT(!(std::fabs(rest) > std::fabs(zoom)), "rest within zoom");
    sim::gun_fits_cube(rifle.muzzle, rifle.aimed_muzzle, b.take<float>(), b.take<float>());

    sim::ThrownGrenade g;
    g.position = source;
    g.velocity = {b.take<float>(), b.take<float>(), b.take<float>()};
    // The low five bits of kind each switch one choice: fuse type, anchor, adhesion, surface
    // charge and its activation. With kind = 11 the grenade has an armed fuse and an anchor, and
    // the weapon a timed charge without adhesion, so grenade and weapon can disagree.
    const std::uint8_t kind = b.take<std::uint8_t>();
    if (kind & 1)
        g.fuse = sim::fuse::Armed{b.take<std::uint16_t>(), b.take<std::uint32_t>()};
    else
        g.fuse = sim::fuse::Timed{b.take<std::uint16_t>()};
    g.phase = b.take<std::uint8_t>() % 8;
    if (kind & 2) {
        sim::Anchor a;
        a.cell = {cell(b), cell(b), cell(b)};
        // The remainder of a signed byte by 2 is -1, 0 or 1, so zero and diagonal normals occur as
        // well as those along one axis.
        a.normal = {b.take<std::int8_t>() % 2, b.take<std::int8_t>() % 2, b.take<std::int8_t>() % 2};
        g.anchor = a;
    }
    defs::WeaponDef weapon;
    weapon.mechanism = defs::WeaponMechanism::Projectile;
    defs::ProjectileMotion motion;
    motion.radius = b.take<float>();
    weapon.projectile = motion;
    // Must be set before the next line, which reaches through it to add the adhesion.
    weapon.throwing = defs::ThrowingDef{};
    if (kind & 4) weapon.throwing->terrain_adhesion = defs::TerrainAdhesionDef{};
    if (kind & 8) {
        defs::SurfaceChargeDef charge;
        if (kind & 16)
            charge.activation = defs::RemoteActivation{b.take<std::uint16_t>(), b.take<std::uint32_t>()};
        else
            charge.activation = defs::TimedActivation{b.take<std::uint16_t>()};
        charge.terrain_radius = b.take<std::uint8_t>() % 8;
        weapon.surface_charge = charge;
    }
    // Match or mismatch are both fine here; only a stop inside the check counts as a failure.
    sim::grenade_matches_weapon(g, weapon);
    return 0;
}
