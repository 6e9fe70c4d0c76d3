#pragma once
// The two cloud tasks the frame's world preparation runs, each in a work
// slot of its own: the deck's instance rows and the shadow mask.

#include <cstdint>

namespace tovek::render {

enum class CloudTask : std::uint8_t { Deck, Shadow };

}  // namespace tovek::render
