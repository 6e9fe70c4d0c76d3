#pragma once
// The OpenGL 4.5 core backend (direct state access). Submitted commands are
// replayed in order; render passes draw into framebuffer objects made per
// attachment set and kept until one of their textures goes. Bindings map to
// units: group g, binding b is uniform slot and texture unit 8·g + b, which
// the shaders name in their layout(binding = …) qualifiers. A group's
// sampler serves every filterable texture of the group; texel-load textures
// (unfilterable float, depth, integer) get none.

#include <memory>

#include "platform/gpu/detail.hpp"
#include "platform/gpu/gl/gl_context.hpp"

namespace tovek::gpu::gl {

std::unique_ptr<detail::Backend> make_backend(std::shared_ptr<Context> context);

// The unit of a binding in a group.
constexpr unsigned binding_unit(unsigned group, unsigned binding) { return 8 * group + binding; }

}  // namespace tovek::gpu::gl
