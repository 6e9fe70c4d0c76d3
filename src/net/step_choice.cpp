/*
 * Sums the steps owed and, only when they exceed the budget, ranks candidates by squared distance
 * to the eye and spends the budget from the nearest outward.
 */
#include "net/step_choice.hpp"

#include <algorithm>

namespace tovek::net {

std::vector<std::uint8_t> choose_stepped(std::span<const StepCandidate> candidates, const world::Position& eye,
                                         std::uint32_t budget) {
    std::uint64_t owed = 0;
    // A candidate with 0 steps is charged as 1, here and in the spending loop; the 64-bit sum
    // keeps large counts from wrapping.
    for (const auto& c : candidates) owed += std::max<std::uint32_t>(c.steps, 1);
    if (owed <= budget) return {};

    struct Key {
        double distance2;
        std::size_t index;
        bool operator<(const Key& o) const noexcept {
            return distance2 != o.distance2 ? distance2 < o.distance2 : index < o.index;
        }
    };
    std::vector<Key> keys;
    keys.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto d = candidates[i].position.difference(eye);
        keys.push_back({d[0] * d[0] + d[1] * d[1] + d[2] * d[2], i});
    }
    // Each candidate takes at least one step, so no more than `budget` of
    // the nearest can be chosen: only those need ordering.
    const std::size_t nearest = std::min<std::size_t>(keys.size(), budget);
    std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(nearest), keys.end());
    std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(nearest));

    // Never empty here, since no candidates would owe 0 and return above; StepChoice reads an
    // empty list as every object stepping.
    std::vector<std::uint8_t> chosen(candidates.size(), 0);
    std::uint64_t spent = 0;
    for (std::size_t k = 0; k < nearest; ++k) {
        const std::uint64_t steps = std::max<std::uint32_t>(candidates[keys[k].index].steps, 1);
        // Stops at the first misfit: with budget 10 and steps 6, 5, 3, only the 6 is marked,
        // though 3 would still fit.
        if (spent + steps > budget) break;
        spent += steps;
        chosen[keys[k].index] = 1;
    }
    return chosen;
}

}  // namespace tovek::net
