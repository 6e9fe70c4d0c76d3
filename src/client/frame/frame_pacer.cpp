/*
 * Decides when a redraw is due and how long optional work may run before it. With a frame cap, or
 * a known refresh rate without vertical sync, on_deadline steps along a grid of deadlines;
 * otherwise the last presentation sets the pace. A request stays pending in redraw_due until
 * after_redraw or a changed refresh rate clears it.
 */
#include "client/frame/frame_pacer.hpp"

#include "sim/clock.hpp"

namespace tovek::client {
namespace {

sim::Duration cap_period(std::uint32_t fps) noexcept {
    const sim::Duration p = sim::Duration::from_seconds(1.0 / static_cast<double>(fps));
    // on_deadline divides by this period, so a huge cap must not round it down to zero. Callers
    // rule out an fps of 0 first.
    return p.total_nanos() == 0 ? sim::Duration{0, 1} : p;
}

sim::Duration refresh_period(std::uint32_t mhz) noexcept {
    // The rate is in thousandths of a hertz: 60000 gives 16.7 ms. Callers check for 0.
    return sim::Duration::from_seconds(1000.0 / static_cast<double>(mhz));
}

}  // namespace

std::optional<sim::Duration> FramePacer::frame_period(std::uint32_t fps) const noexcept {
    if (fps != 0) return cap_period(fps);
    if (refresh_mhz != 0) return refresh_period(refresh_mhz);
    return std::nullopt;
}

std::optional<sim::Duration> FramePacer::target_interval(std::uint32_t fps, bool vsync) const noexcept {
    if (fps != 0) {
        const sim::Duration cap = cap_period(fps);
        // A 144 fps cap on a 60 Hz display is measured against 16.7 ms, a 30 fps cap against 33.3
        // ms.
        if (vsync && refresh_mhz != 0) return std::max(cap, refresh_period(refresh_mhz));
        return cap;
    }
    if (refresh_mhz != 0) return refresh_period(refresh_mhz);
    return std::nullopt;
}

sim::Duration FramePacer::time_until_frame(Instant now, std::optional<Instant> last_present, sim::Duration interval,
                                           std::uint32_t fps, bool vsync, bool has_area,
                                           bool occluded) const noexcept {
    if (!has_area || occluded) return {};
    // This condition has to match the branches of on_deadline, since only those cases keep a
    // deadline ahead of now.
    if (fps != 0 || (!vsync && refresh_mhz != 0)) return redraw_due ? sim::Duration{} : span_between(now, deadline);
    if (!last_present) return {};
    return sim::saturating_sub(interval, span_between(*last_present, now));
}

bool FramePacer::on_deadline(Instant now, std::uint32_t fps, bool vsync, bool has_area, bool occluded) noexcept {
    if (redraw_due || !has_area || occluded) return false;
    if (now < deadline) return false;
    redraw_due = true;
    sim::Duration p;
    if (fps != 0) {
        p = cap_period(fps);
    } else if (vsync || refresh_mhz == 0) {
        deadline = now;  // the presentation paces
        return true;
    } else {
        p = refresh_period(refresh_mhz);
    }
    const core::u128 period = p.total_nanos();
    // With a 10 ms period, a deadline at 100 ms and now at 123 ms, late is 3 ms and the next
    // deadline 130 ms: missed slots are skipped without shifting the grid.
    const core::u128 late = span_between(deadline, now).total_nanos() % period;
    deadline = later_by(now, sim::Duration::from_nanos(period - late));
    return true;
}

void FramePacer::after_redraw(Instant now, bool presented) noexcept {
    redraw_due = false;
    // A frame that was not presented is tried again a tick later, off the old grid.
    if (!presented) deadline = later_by(now, sim::kTick);
}

bool FramePacer::set_refresh_rate(Instant now, std::uint32_t mhz) noexcept {
    if (mhz == refresh_mhz) return false;
    refresh_mhz = mhz;
    deadline = now;
    // A pending request would make on_deadline return early, so it is dropped along with the old
    // deadline.
    redraw_due = false;
    return true;
}

}  // namespace tovek::client
