#pragma once
// Tells, from the times a stream's data callbacks start, when the device ran
// dry. A device holds about two buffers; a callback that starts more than
// two buffers' time after the one before came after the device had nothing
// left to play, whether the fill was slow or the thread was not run. Gaps
// of more than a second are the whole process stopping, and not counted.

#include <chrono>
#include <optional>

namespace tovek::audio_layer {

class StarveWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit StarveWatch(Clock::duration buffer) : buffer_(buffer) {}

    // Called as each callback starts: the time since the one before when
    // the device starved meanwhile, else nothing. The first interval is the
    // device starting (a sound server may first wake an idle output), not
    // a starved device.
    std::optional<Clock::duration> callback_at(Clock::time_point now) {
        const auto last = last_;
        last_ = now;
        if (started_ < 2) {
            ++started_;
            return std::nullopt;
        }
        const auto gap = now - *last;
        // A gap far longer than any buffer is a suspend, a resume or a
        // debugger's pause, not a device that ran dry while playing.
        if (gap > std::chrono::seconds(1)) return std::nullopt;
        if (gap > 2 * buffer_) return gap;
        return std::nullopt;
    }

    Clock::duration buffer() const { return buffer_; }

private:
    Clock::duration buffer_;
    std::optional<Clock::time_point> last_;
    int started_ = 0;  // callbacks seen, up to 2
};

}  // namespace tovek::audio_layer
