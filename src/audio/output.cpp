/*
 * Links the game side to the worker thread that plays its sound. AudioOutput::start builds a Mixer
 * and a StartOutput that hold opposite ends of three channels and share the same controls and
 * stats, and post_start puts the command in the mailbox. run_worker takes it out, opens a stream
 * through open_output_stream and moves the session from Starting to Running. From then on the
 * stream's callback works from the channels and shared controls while the worker sleeps. A session
 * can be cancelled at any point on this path, so its state is checked again along the way.
 */
#include "audio/output.hpp"

#include <string>

#include "audio/output_callback.hpp"
#include "audio/stderr_line.hpp"
#include "core/detached_thread.hpp"

namespace tovek::audio {
namespace {

core::Error text_error(std::string text) { return core::Error(core::ErrorKind::Other, std::move(text)); }

bool still_starting(const OutputSession& session) noexcept {
    return session.load() == OutputSessionState::Starting;
}

template <class Sample>
using Builder = core::Result<std::unique_ptr<audio_layer::Stream>> (audio_layer::Device::*)(
    audio_layer::StreamConfig, audio_layer::DataCallback<Sample>, audio_layer::ErrorCallback);

// Moves the sounds, envelopes and channel ends out of the command, so a command can build one
// stream only. The session pointer stays in place because open_output_stream still reads the
// session afterwards.
template <class Sample>
core::Result<std::unique_ptr<audio_layer::Stream>> build_stream(audio_layer::Device& device, Builder<Sample> builder,
                                                                 const audio_layer::SupportedConfig& config,
                                                                 StartOutput& command, const os::Clock& clock) {
    VoiceMixer mixer(config.sample_rate, std::move(command.sounds), std::move(command.envelopes), command.acoustics);
    // The data callback holds this state by shared pointer: a copy of the lambda renders with the
    // same mixer and channels instead of duplicating them.
    auto state = std::make_shared<OutputCallback>(std::move(mixer), std::move(command.batches),
                                                  std::move(command.frames), std::move(command.reports),
                                                  command.session->settings, command.session->stats,
                                                  config.channels, config.sample_rate, clock);
    // The error callback captures the stats alone, so it does not keep the mixer and its sounds
    // alive.
    auto stats = command.session->stats;
    return (device.*builder)(audio_layer::StreamConfig{config.channels, config.sample_rate},
                             [state](std::span<Sample> buffer) { state->render(buffer); },
                             [stats](const audio_layer::StreamError& e) { on_output_stream_error(*stats, e); });
}

// The default Spawner. It reduces a spawn error to its text, which post_start stores and reports
// to later sessions.
core::Status<> spawn_output_worker(std::function<void()> body) {
    auto started = core::spawn_detached(kOutputThreadName, std::move(body));
    if (!started.ok()) return core::fail(text_error(started.error().text()));
    return core::ok_unit;
}

}  // namespace

core::Result<std::unique_ptr<audio_layer::Stream>> open_output_stream(StartOutput command, audio_layer::Host& host,
                                                                      const os::Clock& clock) {
    auto device = host.default_output_device();
    if (!device) return core::fail(text_error("no output device"));
    if (!device->supports_output()) return core::fail(text_error("Device does not support output"));
    auto config = device->default_output_config();
    if (!config.ok()) return core::fail(text_error(config.error().text()));
    // The reference holds until the return: command is a local value that shares ownership of the
    // session, and build_stream leaves that pointer alone.
    const OutputSession& session = *command.session;
    if (!still_starting(session)) return core::fail(text_error("session cancelled"));
    // OutputCallback writes either one averaged sample or a left/right pair per frame, so a third
    // channel would break its layout. Two channels at 48000 Hz pass; six channels at the same rate
    // fail.
    if (config->channels < 1 || config->channels > 2 || config->sample_rate < 8000 || config->sample_rate > 192000)
        return core::fail(text_error("unsupported output channels/sample rate"));
    write_stderr_line("audio output host=" + host.name() + " rate=" + std::to_string(config->sample_rate) +
                      " channels=" + std::to_string(config->channels) +
                      " format=" + std::string(audio_layer::format_name(config->format)));
    // Starts as a failure only because a Result needs some value; each case that reaches the check
    // below has replaced it.
    core::Result<std::unique_ptr<audio_layer::Stream>> built = core::fail(text_error(""));
    switch (config->format) {
        case audio_layer::SampleFormat::F32:
            built = build_stream<float>(*device, &audio_layer::Device::build_output_stream_f32, *config, command, clock);
            break;
        case audio_layer::SampleFormat::I16:
            built = build_stream<std::int16_t>(*device, &audio_layer::Device::build_output_stream_i16, *config,
                                               command, clock);
            break;
        case audio_layer::SampleFormat::U16:
            built = build_stream<std::uint16_t>(*device, &audio_layer::Device::build_output_stream_u16, *config,
                                                command, clock);
            break;
        default: return core::fail(text_error("unsupported output sample format"));
    }
    if (!built.ok()) return core::fail(text_error(built.error().text()));
    auto stream = std::move(built).value();
    // Building the stream may take a while. If the session was cancelled meanwhile, the stream is
    // destroyed here without having been played.
    if (!still_starting(session)) return core::fail(text_error("session cancelled"));
    auto played = stream->play();
    if (!played.ok()) return core::fail(text_error(played.error().text()));
    return stream;
}

// The lock is held at the top of each pass and released around all work on streams, so post_start
// never waits for a device. After such work the loop starts over, because the mailbox may have
// changed while it was unlocked.
void AudioOutput::run_worker(std::shared_ptr<AudioMailbox> mailbox, std::shared_ptr<audio_layer::Host> host,
                             const os::Clock& clock) {
    std::unique_ptr<audio_layer::Stream> stream;
    std::shared_ptr<OutputSession> stream_session;
    std::unique_lock lock(mailbox->lock);
    for (;;) {
        if (mailbox->closed) {
            // Unlocked first because close() takes the same lock.
            lock.unlock();
            stream.reset();
            stream_session.reset();
            mailbox->worker_alive.store(false, std::memory_order_release);
            mailbox->close();
            return;
        }
        if (mailbox->pending) {
            // Emptying the slot before the device opens lets post_start leave a newer command
            // there in the meantime.
            std::unique_ptr<StartOutput> command = std::move(mailbox->pending);
            lock.unlock();
            // The old stream goes before the new one is opened, so the worker never holds two.
            stream.reset();
            stream_session.reset();
            // Kept separately because the command is moved into open_output_stream, while its
            // session is still needed for the outcome.
            auto session = command->session;
            if (still_starting(*session)) {
                auto opened = open_output_stream(std::move(*command), *host, clock);
                command.reset();
                if (!opened.ok()) {
                    // Prints nothing when the failure was a cancellation: report_audio_unavailable
                    // acts only on a Starting or Running session.
                    report_audio_unavailable(*session, opened.error().message());
                } else {
                    // A plain store could overwrite a Cancelled set since the last check, and the
                    // stream would then play for a session nobody wants. The exchange succeeds
                    // only from Starting.
                    auto expected = OutputSessionState::Starting;
                    if (session->state.compare_exchange_strong(expected, OutputSessionState::Running)) {
                        stream = std::move(opened).value();
                        stream_session = session;
                    }
                    // Otherwise the session was cancelled while the device
                    // opened: the new stream is dropped here.
                }
                mailbox->wake_all();
            }
            // Frees a command that was skipped as cancelled, sounds included, before the lock is
            // taken again.
            command.reset();
            lock.lock();
            continue;
        }
        // Reached when the playing session is cancelled and no new command has arrived.
        if (stream && stream_session->load() == OutputSessionState::Cancelled) {
            lock.unlock();
            stream.reset();
            stream_session.reset();
            lock.lock();
            continue;
        }
        // Needs no predicate: a spurious wakeup just runs the checks above again.
        mailbox->wakeup.wait(lock);
    }
}

AudioOutput::AudioOutput(std::shared_ptr<audio_layer::Host> host, const os::Clock& clock, Spawner spawn)
    : host_(std::move(host)), clock_(&clock), spawn_(spawn ? std::move(spawn) : Spawner(spawn_output_worker)) {}

// The session is cancelled even if a handle to it still exists. Without a started worker there is
// no mailbox to close.
AudioOutput::~AudioOutput() {
    if (auto session = current_.lock()) session->cancel();
    if (auto* mailbox = std::get_if<std::shared_ptr<AudioMailbox>>(&worker_)) (*mailbox)->close();
}

// Null both before the first post_start and after a failed spawn.
std::shared_ptr<AudioMailbox> AudioOutput::mailbox() const noexcept {
    if (auto* mailbox = std::get_if<std::shared_ptr<AudioMailbox>>(&worker_)) return *mailbox;
    return nullptr;
}

std::unique_ptr<Mixer> AudioOutput::start(const AudioBank& bank, float master, float game, float interface,
                                          const std::optional<defs::Acoustics>& acoustics) {
    // The Mixer, the session and later the callback share these two objects, so a volume change
    // reaches the callback without a message.
    auto stats = std::make_shared<AudioStats>();
    auto controls = std::make_shared<MixerControls>(master, game, interface);
    auto mixer = std::make_unique<Mixer>(*clock_);
    mixer->stats = stats;
    mixer->controls = controls;
    if (acoustics && acoustics_valid(*acoustics)) mixer->acoustics = acoustics;
    mixer->sound_gains = bank.loudness;
    mixer->sound_count = bank.sounds.size();

    auto [batch_tx, batch_rx] = BatchChannel::make();
    auto [frame_tx, frame_rx] = FrameChannel::make();
    auto [report_tx, report_rx] = ReportChannel::make();
    mixer->batch_sender.emplace(std::move(batch_tx));
    mixer->frame_sender.emplace(std::move(frame_tx));
    mixer->report_receiver.emplace(std::move(report_rx));

    StartOutput command;
    command.batches = std::move(batch_rx);
    command.frames = std::move(frame_rx);
    command.reports = std::move(report_tx);
    // The bank is const, so these vectors are copied; the command then owns them and can be moved
    // to the worker.
    command.sounds = bank.sounds;
    command.envelopes = bank.envelopes;
    command.session = std::make_shared<OutputSession>(controls, stats);
    // Taken from the mixer, not from the argument, so that both sides work with the same checked
    // value.
    command.acoustics = mixer->acoustics;
    // A failed output does not fail start: the caller still gets a mixer, and the failure is
    // recorded in the session.
    mixer->output.emplace(post_start(std::move(command)));
    return mixer;
}

// Cancels the previous session, starts the worker if this is the first call, then posts the
// command. The session pointer is copied first because the command is moved away before the last
// uses of it.
AudioOutputHandle AudioOutput::post_start(StartOutput command) {
    if (auto previous = current_.lock()) previous->cancel();
    auto session = command.session;
    session->state.store(OutputSessionState::Starting);
    current_ = session;

    // Monostate means no spawn was tried yet. A failed spawn leaves its error text here and is not
    // retried, so each later session reports that same text.
    if (std::holds_alternative<std::monostate>(worker_)) {
        // The thread captures these locals and not this, since the detached worker can outlive the
        // AudioOutput.
        auto mailbox = std::make_shared<AudioMailbox>();
        auto host = host_;
        const os::Clock* clock = clock_;
        auto spawned = spawn_([mailbox, host, clock] {
            // A worker that stops for any reason, a failed allocation while
            // it builds a stream among them, leaves the game running: it is
            // marked gone and the mailbox closed, so every session reports
            // the stopped worker instead of waiting for it.
            try {
                run_worker(mailbox, host, *clock);
            } catch (...) {
            }
            // After a normal return run_worker has already done both steps; repeating them is
            // harmless, as the second close finds no pending command.
            mailbox->worker_alive.store(false, std::memory_order_release);
            mailbox->close();
        });
        if (spawned.ok())
            worker_ = mailbox;
        else
            worker_ = spawned.error().text();
    }

    if (auto* mailbox = std::get_if<std::shared_ptr<AudioMailbox>>(&worker_)) {
        // An unread command is taken out under the lock but cancelled and freed after it, so the
        // worker is not held up while its sounds are destroyed.
        std::unique_ptr<StartOutput> replaced;
        bool closed = false;
        {
            std::lock_guard guard((*mailbox)->lock);
            closed = (*mailbox)->closed;
            if (!closed) {
                replaced = std::move((*mailbox)->pending);
                (*mailbox)->pending = std::make_unique<StartOutput>(std::move(command));
            }
        }
        if (replaced) replaced->session->cancel();
        replaced.reset();
        if (closed) report_audio_unavailable(*session, "output worker stopped");
        (*mailbox)->wakeup.notify_one();
        return AudioOutputHandle(session, *mailbox);
    }
    // Only the error text can be left here, because the block above replaced monostate.
    report_audio_unavailable(*session, std::get<std::string>(worker_));
    return AudioOutputHandle(session, {});
}

}  // namespace tovek::audio
