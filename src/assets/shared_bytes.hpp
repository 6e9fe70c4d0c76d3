#pragma once
// Verified content handed between the receipt, the object map, the cache
// worker and the replay recorder without copying: immutable, shared, with an
// atomic count.

#include <cstdint>
#include <memory>
#include <vector>

namespace tovek::assets {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

}  // namespace tovek::assets
