#pragma once
// The world's shapes a hostile server plays: weather and tornado profiles
// at their caps, tornadoes and debris at theirs, tornado ids that share a
// hash bucket, tornadoes among debris, water ambiences each on its own
// body. Each row of the table names these functions.

#include <cstddef>

#include "net/loopback/hostile/hostile_shapes.hpp"

namespace tovek::test::hostile::world_shapes {

// The most profiles of either kind a weather declares.
inline constexpr std::size_t kProfilesCap = 65'535;
// The most tornadoes a state carries (their records fill its 4 MiB).
inline constexpr std::size_t kTornadoesCap = 46'091;
// The most debris pieces a state carries.
inline constexpr std::size_t kDebrisCap = 69'905;
// Tornadoes and debris pieces sharing one state, as many of each.
inline constexpr std::size_t kWindPairsCap = 20'000;
// The water ambiences of the largest map measured.
inline constexpr std::size_t kWaterAmbiencesCap = 50'000;

// n weather and n tornado profiles; every state names the last of each:
// its weather blends into it, 64 tornadoes and 64 debris pieces are of it.
void describe_profiles(FixtureVariant& variant, std::size_t n);
void profiles_last(const ShapeInput& in, ShapeStep& step);

// 65,535 tornado profiles; n debris pieces of the last kind in the air.
void describe_debris(FixtureVariant& variant, std::size_t n);
void debris_last_kind(const ShapeInput& in, ShapeStep& step);

// One tornado profile; n live tornadoes whose ids are multiples of 85,229,
// shuffled.
void describe_tornadoes(FixtureVariant& variant, std::size_t n);
void tornado_ids_colliding(const ShapeInput& in, ShapeStep& step);

// n live tornadoes and n debris pieces among them: every piece's step asks
// the wind of every tornado.
void tornadoes_and_debris(const ShapeInput& in, ShapeStep& step);

// n water ambiences, each on its own body (none of them in the world).
void describe_water(FixtureVariant& variant, std::size_t n);
// The served state as it is, counted as the shape's.
void as_served(const ShapeInput& in, ShapeStep& step);

}  // namespace tovek::test::hostile::world_shapes
