#include "platform/gpu/limits.hpp"

namespace tovek::gpu {

Limits Limits::downlevel(const Limits& adapter) {
    Limits l;  // the member defaults are the downlevel set
    l.max_texture_dimension_1d = adapter.max_texture_dimension_1d;
    l.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
    l.max_texture_dimension_3d = adapter.max_texture_dimension_3d;
    return l;
}

}  // namespace tovek::gpu
