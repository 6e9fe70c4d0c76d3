#pragma once
// What the client-mod host hands to mods and takes from them: the public
// match state of one dispatch, the panel lines mods write, and the fuel
// calibration that turns a mod's measured rate into slice sizes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tovek::modhost {

struct PublicTeam {
    std::string label;
    std::array<std::uint8_t, 3> colour{};
    std::uint32_t value = 0;
    friend bool operator==(const PublicTeam&, const PublicTeam&) = default;
};

// Shared read-only by every mod of one dispatch.
struct PublicSnapshot {
    std::vector<PublicTeam> teams;
    std::int64_t tick = 0;
    std::uint32_t phase = 0;
};

// One line of text in a client panel (slot 0 upper centre, 1 lower centre).
struct PanelLine {
    std::string owner;
    std::string text;
    std::uint32_t slot = 0;
    std::array<std::uint8_t, 3> rgb{};
    friend bool operator==(const PanelLine&, const PanelLine&) = default;
};

// Fuel a mod's code consumes per nanosecond of charged time, smoothed.
struct FuelCalibration {
    bool calibrated = false;
    double fuel_per_ns = 0;
    friend bool operator==(const FuelCalibration&, const FuelCalibration&) = default;
};

// Folds one finished call into the calibration: the charged time is the
// smaller of wall and CPU time when the CPU clock advanced, else the wall
// time; a call that used no fuel or no time changes nothing. The first rate
// is taken as it is, later ones weigh 0.25 against 0.75 of the old.
void update_fuel_calibration(FuelCalibration& calibration, std::uint64_t fuel_used, std::uint64_t cpu_ns,
                             std::uint64_t wall_ns);

}  // namespace tovek::modhost
