#pragma once
// The fixed-tick driver of the idle step: wall time since the previous step
// joins the lag, whole ticks run while they are due, and after the first
// tick of a step another runs only while the time already spent plus the
// expected cost of one more stays within the pacing step. Ticks that do not
// fit are dropped and counted instead of queued, so a slow device falls
// behind by dropping time rather than spiralling. A keep-up watchdog ends a
// live session that keeps dropping time with ticks that cost more than a
// tick period.

#include <cstdint>
#include <optional>

#include "client/instant.hpp"
#include "platform/os/clock.hpp"
#include "sim/clock.hpp"

namespace tovek::client {

// The time one idle step may spend on catch-up ticks: the frame period when
// it is at most one tick, else one tick (also without a period).
sim::Duration pacing_step_for(std::optional<sim::Duration> frame_period) noexcept;

// How the loop admits its next tick. Lag: whole ticks of wall time are
// due. Budget (a replay with events to read now): the tick window left,
// shared among the due ticks, covers one more tick; the lag stays as it is.
// On a late step (one that came more than a tick after the one before, so
// that the window is gone) a replay behind its clock catches up as live
// play does: ticks run while the step's time stays within the late tick
// window (sim::late_tick_window), each taking a due tick of lag.
enum class TickMode : std::uint8_t { Lag, Budget };

class TickDriver {
public:
    explicit TickDriver(Instant start) : last_idle_(start), step_start_(start) {}

    // Starts an idle step at `now`: the wall time since the previous step
    // joins the lag (saturating). `rate` is how many recorded ticks a
    // replay plays per tick (its speed; 1 for a live session).
    void begin_step(Instant now, sim::Duration pacing_step, double rate = 1.0) noexcept;

    // Lag mode: whether one more tick may run now.
    bool admit(Instant now) noexcept;
    // Budget mode (replay playback): whether the time left in this tick
    // window, shared among the due ticks, covers one more tick (which
    // leaves the lag as it is), or, on a late step, whether one more fits
    // the late tick window (which takes a due tick of lag).
    bool admit_within_budget(Instant now) noexcept;
    // The time one due tick may take: the tick window left, less what the
    // step spent, shared among the due ticks.
    sim::Duration time_per_due_tick(Instant now) const noexcept;
    // What a replay's player may spend in this tick: the time per due tick
    // less the frame's draw cost and the session tick's own cost, each
    // stopping at zero; on a late step, what is left of the late tick
    // window less the session tick's cost.
    sim::Duration replay_work_budget(Instant now, const sim::CostEstimate& draw_cost) const noexcept;
    // What work after a tick may spend: the time per due tick less the
    // frame's draw cost, or, when that is nothing, the step's late
    // allowance, which only the first to ask in a step gets.
    sim::Duration tick_work_time(Instant now, const sim::CostEstimate& draw_cost) noexcept;
    // Whether this step came more than a tick after the one before.
    bool late_step() const noexcept { return step_elapsed_ > sim::kTick; }

    // After the session's own tick, and after the whole tick with its
    // presentation work.
    void finish_session_tick(Instant tick_start, Instant now) noexcept;
    void finish_tick(Instant tick_start, Instant now) noexcept;

    // Feeds the step to the keep-up watchdog when the session is live and
    // visible, else clears it. True when the device cannot keep up.
    bool watch(bool live) noexcept;

    // Time until the next tick is due: one tick less the lag, zero once a
    // whole tick is due.
    sim::Duration until_next_tick() const noexcept;
    // Where the present moment lies between two ticks, in [0, 1).
    float lag_fraction() const noexcept;

    sim::Duration dropped_this_step() const noexcept {
        return sim::saturating_sub(clock_.dropped, dropped_before_);
    }
    Instant step_start() const noexcept { return step_start_; }
    Instant last_idle() const noexcept { return last_idle_; }
    const sim::FixedStepClock& clock() const noexcept { return clock_; }
    const sim::CostEstimate& session_tick_cost() const noexcept { return session_tick_cost_; }

private:
    sim::FixedStepClock clock_;  // step_estimate: the whole tick's cost
    sim::CostEstimate session_tick_cost_;
    sim::KeepUpMonitor watchdog_;
    Instant last_idle_;
    Instant step_start_;
    sim::Duration step_elapsed_;
    sim::Duration dropped_before_;
    sim::Duration step_tick_time_;
    std::uint32_t step_ticks_ = 0;
    sim::Duration late_window_;
    bool late_allowance_ = false;
};

// One tick as the driver runs it.
class TickBody {
public:
    virtual ~TickBody() = default;
    // The session's tick (input, network, simulation).
    virtual void session_tick(Instant now) = 0;
    // True when the session ended during the tick: the loop stops.
    virtual bool session_ended() = 0;
    // The per-tick presentation work after the session's tick.
    virtual void presentation() = 0;
    // After each whole tick: how the next one is admitted. A live session
    // always waits for lag.
    virtual TickMode next_mode() { return TickMode::Lag; }
};

// The tick loop of one idle step: the first tick in lag mode, each further
// one in the mode the tick before chose; returns the ticks run.
std::uint32_t run_due_ticks(TickDriver& driver, const os::Clock& clock, TickBody& body);

}  // namespace tovek::client
