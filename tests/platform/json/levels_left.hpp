#pragma once
// How many more containers a cursor would open before "recursion limit
// exceeded": 127 on a cursor that holds no level. Probed on a copy, so the
// cursor itself is left as it was.

#include "platform/json/cursor.hpp"

namespace tovek::json {

inline int levels_left(Cursor c) {
    int n = 0;
    while (c.enter_container().ok()) ++n;
    return n;
}

}  // namespace tovek::json
