/*
 * Holds the session's state changes and the mailbox through which the game side and the worker
 * meet. The session state is atomic and changes without the mailbox lock, which guards pending and
 * closed. Cancelling therefore takes two steps: set the state, then wake the worker so that it
 * looks.
 */
#include "audio/output_session.hpp"

#include <cmath>
#include <string>

#include "audio/output_command.hpp"
#include "audio/stderr_line.hpp"

namespace tovek::audio {

// Clearing active silences the callback; the state tells the worker to drop the stream.
void OutputSession::cancel() noexcept {
    settings->active.store(false, std::memory_order_release);
    state.store(OutputSessionState::Cancelled, std::memory_order_release);
}

void report_audio_unavailable(OutputSession& session, std::string_view text) {
    auto current = session.state.load(std::memory_order_acquire);
    // A failed exchange reloads current, so a session cancelled meanwhile ends the loop
    // unreported, and only one caller prints.
    while (current == OutputSessionState::Starting || current == OutputSessionState::Running) {
        if (session.state.compare_exchange_weak(current, OutputSessionState::Failed, std::memory_order_acq_rel)) {
            // The line before the count: whoever sees the error counted
            // (the session's closing statistics) prints after its reason.
            write_stderr_line("audio unavailable: " + std::string(text));
            session.stats->error_mark.store(session.stats->frames.load());
            session.stats->errors.fetch_add(1);
            return;
        }
    }
}

AudioMailbox::AudioMailbox() = default;
AudioMailbox::~AudioMailbox() = default;

void AudioMailbox::close() {
    // Declared outside the guarded block so that the command is destroyed after the lock is
    // released.
    std::unique_ptr<StartOutput> dropped;
    {
        std::lock_guard guard(lock);
        closed = true;
        dropped = std::move(pending);
    }
    if (dropped) dropped->session->cancel();
    dropped.reset();
    wakeup.notify_one();
}

// Taking the lock keeps the notification from falling between the worker's state check and its
// wait, where it would be lost.
void AudioMailbox::wake_all() {
    std::lock_guard guard(lock);
    wakeup.notify_all();
}

AudioOutputHandle& AudioOutputHandle::operator=(AudioOutputHandle&& other) noexcept {
    if (this != &other) {
        release();
        session_ = std::move(other.session_);
        mailbox_ = std::move(other.mailbox_);
    }
    return *this;
}

AudioOutputHandle::~AudioOutputHandle() { release(); }

void AudioOutputHandle::release() noexcept {
    // A moved-from or already released handle has no session.
    if (!session_) return;
    session_->cancel();
    if (auto mailbox = mailbox_.lock()) mailbox->wake_all();
    session_.reset();
    mailbox_.reset();
}

bool AudioOutputHandle::is_running() const {
    if (!session_) return false;
    auto mailbox = mailbox_.lock();
    if (mailbox && mailbox->worker_alive.load(std::memory_order_acquire))
        return session_->load() == OutputSessionState::Running;
    // Turns a dead worker into a failure, which repeated calls report once.
    report_audio_unavailable(*session_, "output worker stopped");
    return false;
}

bool acoustics_valid(const defs::Acoustics& a) noexcept {
    // NaN fails both comparisons. sound_speed has no upper bound, so it needs isfinite to exclude
    // infinity.
    auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
    return std::isfinite(a.sound_speed) && a.sound_speed >= 1.0f && within(a.reflection_range, 1.0f, 80.0f) &&
           within(a.echo_gain, 0.0f, 1.0f) && within(a.reverb_gain, 0.0f, 1.0f) &&
           within(a.decay_seconds, 0.1f, 10.0f) && within(a.damping_hz, 100.0f, 20000.0f);
}

}  // namespace tovek::audio
