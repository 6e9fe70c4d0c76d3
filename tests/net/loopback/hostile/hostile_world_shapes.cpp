/*
 * Builds the content and the states of the world's hostile shapes. The describe functions scale
 * the fixture's content, and the state functions then overwrite the tornado, debris or weather
 * part of a served state. Both halves must agree, because a state names its profiles by index into
 * that content. Two shared builders derive each record from the element's index and the tick, so
 * only the order of the colliding ids is random. The shapes that fill one list to its cap trim it
 * until the state encodes.
 */
#include "net/loopback/hostile/hostile_world_shapes.hpp"

#include <algorithm>
#include <cmath>

#include "protocol/codec.hpp"

namespace tovek::test::hostile::world_shapes {

namespace {

constexpr std::uint64_t kBucketPrime = 85'229;
constexpr std::size_t kCompanions = 64;
// How long before the state each tornado was born: half grown.
constexpr std::uint32_t kTornadoAge = 300;

// A spot on the fixture's floor for the i-th element, inside the world.
world::Position floor_spot(std::size_t i) {
    // Both axes run over cells 2 to 61, x first: i = 61 gives x = 3, z = 3. After 3,600 elements
    // the spots repeat.
    const auto x = static_cast<std::int64_t>(2 + i % 60);
    const auto z = static_cast<std::int64_t>(2 + (i / 60) % 60);
    return world::Position{{x, 0, z}, {0.5f, 0.0f, 0.5f}};
}

// A live tornado of `profile` travelling one cell along x from the i-th
// spot, its travel as the profile's speed gives it.
defs::TornadoRecord tornado(const ShapeInput& in, std::size_t i, std::uint32_t id, std::uint16_t profile) {
    defs::TornadoRecord r;
    r.id = id;
    r.profile = profile;
    r.start = floor_spot(i);
    r.target = r.start;
    r.target.cell[0] += 1;
    const float speed = in.fixture->content.weather->tornado(profile)->speed;
    // The time for one cell in ticks, 60 to the second, rounded up: a speed of 8 gives 7.5, so 8
    // ticks.
    r.travel_ticks = static_cast<std::uint32_t>(std::ceil(1.0 / static_cast<double>(speed) * 60.0));
    // Before tick 300 the unsigned subtraction would wrap, so such a tornado is born at tick 0
    // instead.
    r.birth_tick = in.tick >= kTornadoAge ? in.tick - kTornadoAge : 0;
    r.seed = static_cast<std::uint32_t>(i * 2'654'435'761u);
    return r;
}

sim::DebrisPiece debris(std::size_t i, std::uint16_t kind) {
    sim::DebrisPiece d;
    d.id = static_cast<std::uint32_t>(i + 1);
    d.kind = kind;
    d.voxel = 0x01'80'60'40u;
    d.material = 1;
    d.position = floor_spot(i);
    // Each 3,600 pieces fill one layer, and the next lies a cell higher, from y = 3 to y = 22. The
    // 20 layers have 72,000 spots, so even 69,905 pieces each get their own.
    d.position.cell[1] = static_cast<std::int64_t>(3 + (i / 3'600) % 20);
    d.velocity = {0.5f, 1.0f, -0.25f};
    return d;
}

// The list's cap fills the 4 MiB of a state alone; beside what the state
// carries besides, its last records are dropped until the state encodes.
template <class List>
void fit_in_state(ShapeStep& step, List& list) {
    // The list must belong to `step.state`, or shortening it would not shrink what is encoded. A
    // pass drops a 200th of the records and at least one: 46,091 become 45,861, and below 400 they
    // go singly.
    std::vector<std::uint8_t> encoded;
    while (!list.empty() && !protocol::encode_within_limit(protocol::GameMessage{step.state}, encoded).ok())
        list.resize(list.size() - std::max<std::size_t>(1, list.size() / 200));
}

void rain_with(FixtureVariant& variant) {
    variant.rain_and_smoke = true;
}

// Needs n of at least 1: 65,535 gives index 65,534, but 0 would wrap round to 65,535.
std::uint16_t last(std::size_t n) { return static_cast<std::uint16_t>(n - 1); }

}  // namespace

void describe_profiles(FixtureVariant& variant, std::size_t n) {
    rain_with(variant);
    variant.scaled.weather_profiles = n;
    variant.scaled.tornado_profiles = n;
}

void profiles_last(const ShapeInput& in, ShapeStep& step) {
    const auto& weather = **in.fixture->content.weather;
    const std::uint16_t index = last(weather.profiles.size());
    protocol::WeatherState w;
    w.from = index;
    w.to = index;
    // Starting at the state's own tick makes every state begin the blend anew.
    w.start = in.tick;
    // The map's last entry is the profile `index` names as long as its keys run from 0 without
    // gaps.
    w.duration = std::prev(weather.profiles.end())->second.blend_seconds.min;
    step.state.weather = w;
    const std::uint16_t kind = last(weather.tornadoes.size());
    step.state.tornadoes.clear();
    step.state.debris.clear();
    for (std::size_t i = 0; i < kCompanions; ++i) {
        step.state.tornadoes.push_back(tornado(in, i, static_cast<std::uint32_t>(i + 1), kind));
        step.state.debris.push_back(debris(i, kind));
    }
}

// The size is left unnamed because it counts debris pieces, which the states carry; the content is
// the same at every size.
void describe_debris(FixtureVariant& variant, std::size_t) {
    rain_with(variant);
    variant.scaled.tornado_profiles = kProfilesCap;
}

void debris_last_kind(const ShapeInput& in, ShapeStep& step) {
    const std::uint16_t kind = last((*in.fixture->content.weather)->tornadoes.size());
    step.state.debris.clear();
    step.state.debris.reserve(in.n);
    for (std::size_t i = 0; i < in.n; ++i) step.state.debris.push_back(debris(i, kind));
    fit_in_state(step, step.state.debris);
}

void describe_tornadoes(FixtureVariant& variant, std::size_t) {
    rain_with(variant);
    variant.scaled.tornado_profiles = 1;
}

void tornado_ids_colliding(const ShapeInput& in, ShapeStep& step) {
    std::vector<std::uint32_t> ids(in.n);
    // Counting from 1 avoids id 0. The largest id at the cap, 46,091 x 85,229 = 3,928,289,839,
    // still fits 32 bits, so no two ids coincide.
    for (std::size_t i = 0; i < in.n; ++i) ids[i] = static_cast<std::uint32_t>((i + 1) * kBucketPrime);
    std::shuffle(ids.begin(), ids.end(), *in.random);
    step.state.tornadoes.clear();
    step.state.tornadoes.reserve(in.n);
    for (std::size_t i = 0; i < in.n; ++i) step.state.tornadoes.push_back(tornado(in, i, ids[i], 0));
    fit_in_state(step, step.state.tornadoes);
}

// Nothing is trimmed here, so n pairs have to fit one state. The single-list caps imply about 91
// bytes a tornado and 60 a piece, which puts 20,000 pairs near 3 MB.
void tornadoes_and_debris(const ShapeInput& in, ShapeStep& step) {
    step.state.tornadoes.clear();
    step.state.debris.clear();
    step.state.tornadoes.reserve(in.n);
    step.state.debris.reserve(in.n);
    for (std::size_t i = 0; i < in.n; ++i) {
        step.state.tornadoes.push_back(tornado(in, i, static_cast<std::uint32_t>(i + 1), 0));
        step.state.debris.push_back(debris(i, 0));
    }
}

void describe_water(FixtureVariant& variant, std::size_t n) { variant.scaled.water_ambiences = n; }

void as_served(const ShapeInput&, ShapeStep&) {}

}  // namespace tovek::test::hostile::world_shapes
