#include "client/display_host.hpp"

namespace tovek::client {

void DisplayHost::apply_present_mode(bool vsync_setting, bool fps_auto) {
    if (!renderer) return;
    const bool limited = !fps_auto || pacer.refresh_mhz != 0;
    const bool vsync = vsync_setting || !limited;
    if (vsync != renderer->present_mode_vsync()) renderer->set_present_mode_vsync(vsync);
}

void DisplayHost::check_display_refresh(Instant at, bool vsync_setting, bool fps_auto) {
    refresh_check_at = later_by(at, sim::Duration{1, 0});
    if (!window) return;
    const auto monitor = window->current_monitor();
    const std::uint32_t rate = monitor ? monitor->refresh_mhz : 0;
    if (pacer.set_refresh_rate(at, rate)) apply_present_mode(vsync_setting, fps_auto);
}

}  // namespace tovek::client
