#pragma once
// When to draw. The pacer follows the player's frame cap, else the display's
// refresh rate, else (no rate known, or vertical sync on) the presentation
// itself. Deadlines stay on a fixed grid, so a late frame does not push the
// later ones back.

#include <cstdint>
#include <optional>

#include "client/instant.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

struct FramePacer {
    Instant deadline{};
    std::uint32_t refresh_mhz = 0;  // 0: unknown
    bool redraw_due = false;

    // 1/fps (at least 1 ns) with a cap, else the refresh period when known.
    std::optional<sim::Duration> frame_period(std::uint32_t fps) const noexcept;
    // The interval frames are measured against: with a cap and vertical sync
    // on a known display, the longer of the cap and the refresh period.
    std::optional<sim::Duration> target_interval(std::uint32_t fps, bool vsync) const noexcept;
    // Time left for optional work before the next frame. Nothing is drawn
    // while the window has no area or is occluded.
    sim::Duration time_until_frame(Instant now, std::optional<Instant> last_present, sim::Duration interval,
                                   std::uint32_t fps, bool vsync, bool has_area, bool occluded) const noexcept;
    // Whether to ask for a redraw now; moves the deadline one period on.
    bool on_deadline(Instant now, std::uint32_t fps, bool vsync, bool has_area, bool occluded) noexcept;
    void after_redraw(Instant now, bool presented) noexcept;
    // A newly read refresh rate; answers whether it changed (the next frame
    // is then due at once).
    bool set_refresh_rate(Instant now, std::uint32_t mhz) noexcept;
};

}  // namespace tovek::client
