#pragma once
// The voxel models of the local match, each a native model payload built
// from a few coloured boxes: every held tool its own shape and colours
// (model +z points along the view, +y up), players of body parts sized
// after the test humanoid's hit boxes, their clothes black so that the
// presentation's black key dresses them in their team's colour.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tovek::test::local_match {

// The payload for a model role of the local match's content; none for a
// role it has no model of its own for.
std::optional<std::vector<std::uint8_t>> model_for_role(std::string_view role);

}  // namespace tovek::test::local_match
