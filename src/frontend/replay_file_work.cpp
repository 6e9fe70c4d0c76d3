/*
 * Moves a replay through a chain of optional members, where a filled one marks the stage a job is
 * in. A read goes from `read_result_` to `decoder_` and leaves as a Loaded event; a save goes from
 * `encoder_` through `start_save` to `save_result_` and leaves as a Saved event. `step` drives
 * both chains and returns at most one event a call, so the caller has to keep calling it, normally
 * through `pump`, which adds timing. Failures to start a read stay in `last_error_` for
 * `status_text`, while failures met in `step` leave as events.
 */
#include "frontend/replay_file_work.hpp"

#include <cstdio>

#include "core/numeric.hpp"

namespace tovek::frontend {
namespace {

using namespace std::chrono_literals;

// Rounds down and stays in 0 to 100: 1 of 3 gives 33, and progress past the total gives 100. The
// product is formed in 128 bits because progress * 100 could overflow 64 bits.
int percent(std::uint64_t progress, std::uint64_t total) noexcept {
    if (total == 0) return 100;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(progress) * 100 / total;
    return scaled > 100 ? 100 : static_cast<int>(scaled);
}

bool has_replay_extension(const std::filesystem::path& path) {
    // The part of the last component after its last dot; ".name" and ".."
    // have none.
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    // ".." needs its own test because its last dot is at index 1, not 0.
    if (dot == std::string::npos || dot == 0 || name == "..") return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    constexpr std::string_view kExtension = "treplay";
    // "match.TREPLAY" passes this and is folded to lower case below; "match.treplay.bak" leaves
    // "bak" and "match." leaves an empty extension, so both stop here.
    if (ext.size() != kExtension.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

void write_to_stderr(std::string_view line) {
    // A line that cannot be written is dropped.
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// An empty sink is replaced here because calling an empty std::function throws; `pump` can then
// call `lines_` unchecked.
ReplayFileWork::ReplayFileWork(world::LoadingLedger& ledger, const os::Clock& clock, LineSink lines)
    : ledger_(ledger), clock_(clock), lines_(lines ? std::move(lines) : LineSink(write_to_stderr)) {}

void ReplayFileWork::open_file(const std::filesystem::path& path) {
    if (!has_replay_extension(path)) {
        last_error_ = "Drop a .treplay file.";
        return;
    }
    set_read_job(net::ReplayFileTask::load(path, ledger_));
}

void ReplayFileWork::read_path(const std::filesystem::path& path) {
    set_read_job(net::ReplayFileTask::load(path, ledger_));
}

void ReplayFileWork::set_read_job(core::Result<net::ReplayFileTask> started) {
    if (!started.ok()) {
        last_error_ = started.error().text();
        return;
    }
    // Cleared so that `status_text` does not fall back to an old error once this read has ended.
    last_error_.reset();
    read_result_ = std::move(started).value();
}

// Only stores the job. The path waits for `start_save` and the capture number for the Saved event;
// encoding begins in a `step` with a budget above zero.
void ReplayFileWork::begin_save(std::uint64_t capture, std::string path, net::ReplayJob encoder) {
    saving_capture_ = capture;
    save_path_ = std::move(path);
    encoder_ = std::move(encoder);
}

std::optional<std::string> ReplayFileWork::start_save(std::vector<std::uint8_t> encoded) {
    if (auto refreshed = ledger_.refresh(); !refreshed.ok()) return refreshed.error().text();
    world::LoadingReservation admission(ledger_);
    // Charges the capacity, not the size, since that is what the vector really holds in memory.
    if (auto grown = admission.grow_to(encoded.capacity()); !grown.ok()) return grown.error().text();
    auto started = net::ReplayFileTask::save(save_path_, std::move(encoded));
    if (!started.ok()) return started.error().text();
    // The members change only once the worker has started; each earlier return leaves them alone
    // and drops the local reservation.
    save_result_ = std::move(started).value();
    save_admission_ = std::move(admission);  // an older admission is given back here
    return std::nullopt;
}

// The decoder goes before the admission, so the ledger still counts its memory until it is gone.
void ReplayFileWork::release_read() {
    decoder_.reset();
    read_admission_.reset();
}

ReplayWorkEvent ReplayFileWork::step(Duration budget) {
    // The read worker's result.
    if (read_result_) {
        // An empty poll means the worker is still running; control then falls through, so other
        // jobs still advance.
        if (auto outcome = read_result_->poll()) {
            read_result_.reset();
            if (!outcome->ok()) return ReplayWorkEvent::failed(outcome->error().text());
            net::ReplayFileBytes file = std::move(*outcome).value();
            auto header = net::read_replay_header(std::move(file.bytes), ledger_);
            if (!header.ok()) return ReplayWorkEvent::failed(header.error().text());
            // An earlier decoding is dropped only now that the new header has parsed; a failed
            // read or a bad header leaves it running.
            release_read();
            read_admission_ = std::move(file.admission);
            decoder_ = std::move(header).value();
        }
    }
    // Decoding comes before encoding.
    if (budget > Duration::zero()) {
        // A decoder left unfinished by this call also keeps the encoder waiting, as the two never
        // share one budget.
        if (decoder_) {
            auto done = net::read_replay(*decoder_, budget, clock_);
            if (!done.ok()) {
                release_read();
                return ReplayWorkEvent::failed(done.error().text());
            }
            if (*done) {
                net::ReplayDecodeJob job = std::move(*decoder_);
                decoder_.reset();
                auto recording = net::finish_replay_read(std::move(job));
                // The admission is held until `finish_replay_read` has returned, on success and
                // failure alike.
                read_admission_.reset();
                if (!recording.ok()) return ReplayWorkEvent::failed(recording.error().text());
                return ReplayWorkEvent{ReplayWorkEvent::Kind::Loaded, std::move(recording).value(), 0, {}};
            }
        } else if (encoder_ && !encoding_held_) {
            auto done = net::write_replay(*encoder_, budget, clock_);
            if (!done.ok()) {
                encoder_.reset();
                saving_capture_.reset();
                return ReplayWorkEvent::failed(done.error().text());
            }
            if (*done) {
                net::ReplayJob job = std::move(*encoder_);
                encoder_.reset();
                auto bytes = net::finish_replay_write(std::move(job));
                if (!bytes.ok()) {
                    saving_capture_.reset();
                    return ReplayWorkEvent::failed(bytes.error().text());
                }
                // On success `saving_capture_` stays set for the Saved event, and the new worker
                // is polled for the first time further down in this same call.
                if (auto refused = start_save(std::move(bytes).value())) {
                    saving_capture_.reset();
                    return ReplayWorkEvent::failed(std::move(*refused));
                }
            }
        }
    }
    // The save worker's result.
    if (save_result_) {
        auto outcome = save_result_->poll();
        if (!outcome) return ReplayWorkEvent::nothing();
        save_result_.reset();
        save_admission_.reset();
        // Read before the reset, because the Saved event has to carry this number.
        const std::uint64_t capture = saving_capture_.value_or(0);
        saving_capture_.reset();
        if (!outcome->ok()) return ReplayWorkEvent::failed(outcome->error().text());
        return ReplayWorkEvent{ReplayWorkEvent::Kind::Saved, nullptr, capture, {}};
    }
    return ReplayWorkEvent::nothing();
}

ReplayWorkEvent ReplayFileWork::pump(Duration budget, bool diagnostics) {
    last_offer_ = budget;
    // Without a decoder or encoder there is no progress to measure. A decoder that `step` creates
    // here is first counted by the next pump.
    if (!diagnostics || (!decoder_ && !encoder_)) {
        window_.reset();
        return step(budget);
    }
    // Phase, position and total are taken before `step`, which may finish the job and empty its
    // member.
    const bool decoding = decoder_.has_value();
    const std::uint64_t before = decoding ? decoder_->cursor() : encoder_->progress();
    const std::uint64_t total = decoding ? decoder_->file_size() : encoder_->total();
    const os::MonotonicTime t0 = clock_.now_monotonic();
    ReplayWorkEvent event = step(budget);
    const os::MonotonicTime t1 = clock_.now_monotonic();

    const bool finished = !decoder_ && !encoder_;
    const bool failed = event.kind == ReplayWorkEvent::Kind::Failed;
    // Used when the measured job is gone: it reached its total, or on failure is reported where it
    // stood before the call. A job that still exists gives its real position below.
    std::uint64_t after = failed ? before : total;
    if (decoding && decoder_) after = decoder_->cursor();
    if (!decoding && encoder_) after = encoder_->progress();

    // The window starts at t0, so the first step's own time counts as elapsed.
    if (!window_) window_ = Window{0, 0, before, t0, Duration::zero(), Duration::zero()};
    window_->calls += 1;
    if (budget > Duration::zero()) window_->nonzero += 1;
    // Saturates, so that adding up very large budgets stops at the limit instead of overflowing a
    // signed count.
    window_->offered = Duration(core::saturating_add<std::int64_t>(window_->offered.count(), budget.count()));
    window_->used = Duration(core::saturating_add<std::int64_t>(window_->used.count(), (t1 - t0).count()));

    const Duration elapsed = clock_.now_monotonic() - window_->start;
    // With pumps at 0, 250, 500, 750 and 1000 ms, the fifth prints a line with calls=5. A job that
    // ends sooner prints at once, so short jobs are reported too.
    if (elapsed >= 1s || finished) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "replay_work phase=%s calls=%llu nonzero=%llu offered_ns=%lld used_ns=%lld elapsed_ns=%lld "
                      "progress_from=%llu progress_to=%llu total=%llu finished=%s failed=%s\n",
                      decoding ? "decoding" : "encoding", static_cast<unsigned long long>(window_->calls),
                      static_cast<unsigned long long>(window_->nonzero),
                      static_cast<long long>(window_->offered.count()), static_cast<long long>(window_->used.count()),
                      static_cast<long long>(elapsed.count()), static_cast<unsigned long long>(window_->progress_from),
                      static_cast<unsigned long long>(after), static_cast<unsigned long long>(total),
                      finished ? "true" : "false", failed ? "true" : "false");
        // The text lives in a local buffer, so a sink that keeps it must copy it.
        lines_(line);
        window_.reset();
    }
    return event;
}

// `encoder_`, `save_result_` and `saving_capture_` are left alone, so a save can still end in its
// event. An encoding being measured starts a new window at the next pump.
void ReplayFileWork::cancel() {
    read_result_.reset();
    release_read();
    window_.reset();
}

// The order decides what shows when jobs overlap: a read hides a decoding, which hides an
// encoding, and the last error appears only when no job is left.
std::optional<std::string> ReplayFileWork::status_text() const {
    if (read_result_) return std::string("Reading replay…");
    if (decoder_) return "Opening replay… " + std::to_string(percent(decoder_->cursor(), decoder_->file_size())) + "%";
    if (encoder_) return "Preparing replay… " + std::to_string(percent(encoder_->progress(), encoder_->total())) + "%";
    if (save_result_) return std::string("Saving replay…");
    return last_error_;
}

}  // namespace tovek::frontend
