#pragma once
// Content a hostile server may declare at the caps the client admits: many
// weather and tornado profiles, many water ambiences, a role pattern over
// many definitions. The join fixture applies each knob to the content it
// builds; the helpers here are what it calls.

#include <cstddef>
#include <string>
#include <string_view>

#include "defs/hazards.hpp"
#include "defs/scene.hpp"
#include "defs/weather.hpp"

namespace tovek::test {

struct ScaledContent {
    // With the rain: this many weather profiles ("rain" and copies of it
    // after it in key order), 0 or 1 for the rain alone.
    std::size_t weather_profiles = 0;
    // Tornado profiles "funnel.NNNNN", each the weak funnel below, so that
    // tens of thousands of live tornadoes stay within the wind cap.
    std::size_t tornado_profiles = 0;
    // Water ambiences "water.NNNNN" in the map's scene, each on its own
    // body (1, 2, ...), each with its own sound.
    std::size_t water_ambiences = 0;
    // Named definitions "member.NNNNNNN" of the system "member", and one
    // model role pattern over them ("member.{id}.model"): a pattern a
    // composition expands once per definition. The roles it yields are not
    // declared (a manifest could not name an artifact for millions), so the
    // content's check refuses it once the whole expansion is made.
    std::size_t pattern_definitions = 0;
    // Damageable targets "target.NNNNNNN" of the first team on the floor,
    // each drawn by a model of its own ("target.NNNNNNN.model", one voxel
    // of its own colour), all standing in the served objective.
    std::size_t target_models = 0;
};

// The system and the role pattern of `pattern_definitions`.
inline constexpr std::string_view kPatternSystem = "member";
inline constexpr std::string_view kPatternRole = "member.{id}.model";

// A funnel of the smallest peak wind a profile may blow (about 0.0014 cells
// a second): 46,091 live ones and the rain's wind stay under the cap. It
// reaches `radius` cells, carries debris and travels at 5 cells a second.
defs::TornadoProfile weak_funnel(float radius);
inline constexpr float kWeakFunnelRadius = 1.5f;

// The weather with the profiles and tornado profiles `scaled` asks for.
void scale_weather(defs::Weather& weather, const ScaledContent& scaled);

// The scene with the water ambiences `scaled` asks for.
void scale_scene(defs::Scene& scene, const ScaledContent& scaled);

// The i-th name of a scaled list, zero-padded so key order is number order.
std::string scaled_name(std::string_view prefix, std::size_t i);

}  // namespace tovek::test
