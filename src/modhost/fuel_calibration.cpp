/*
 * Blends measured calls into a running rate of fuel per nanosecond.
 */
#include "modhost/records.hpp"

#include <algorithm>

namespace tovek::modhost {

void update_fuel_calibration(FuelCalibration& c, std::uint64_t fuel_used, std::uint64_t cpu_ns, std::uint64_t wall_ns) {
    const std::uint64_t charged = cpu_ns > 0 ? std::min(wall_ns, cpu_ns) : wall_ns;
    if (fuel_used == 0 || charged == 0) return;
    const double rate = static_cast<double>(fuel_used) / static_cast<double>(charged);
    // The first rate is taken whole; after that, 10 held and 20 measured give 12.5.
    c.fuel_per_ns = c.calibrated ? 0.25 * rate + 0.75 * c.fuel_per_ns : rate;
    c.calibrated = true;
}

}  // namespace tovek::modhost
