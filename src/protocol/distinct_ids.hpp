#pragma once
// Whether a list's ids are all different. The ids come from the peer, so
// they are sorted rather than hashed: a hash set with the standard hash
// puts ids that are multiples of its bucket count into one bucket, and a
// list of them costs the square of its length.

#include <algorithm>
#include <vector>

namespace tovek::protocol {

template <class Id>
bool ids_distinct(std::vector<Id> ids) {
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

}  // namespace tovek::protocol
