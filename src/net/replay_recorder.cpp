/*
 * Builds a ReplayRecording in memory while a session runs. begin() reserves the fixed cost and
 * copies the session facts; the record functions then pass operations through append(), which
 * encodes, charges and timestamps them, while record_object keeps content in hash order. The first
 * failure goes to stop(), after which later calls are ignored, so recording trouble is kept as a
 * message instead of being returned to the caller. finish() gives up the recording.
 */
#include "net/replay_recorder.hpp"

#include <algorithm>

#include "core/numeric.hpp"
#include "world/shared_handle.hpp"

namespace tovek::net {

namespace {
using core::checked_add;
using core::checked_mul;
using core::fail;
using core::invalid_data;
}  // namespace

core::Result<ReplayRecorder> ReplayRecorder::begin(const ReplaySessionFacts& session, os::MonotonicTime now,
                                                   world::LoadingLedger& ledger) {
    TOVEK_TRY_STATUS(ledger.refresh());
    world::LoadingReservation reservation(ledger);
    TOVEK_TRY_STATUS(reservation.grow_to(REPLAY_RECORDING_BYTES));
    auto r = std::make_unique<ReplayRecording>();
    r->reservation = std::move(reservation);
    r->session_id = session.session_id;
    r->start_tick = session.tick;
    // The identity flag tells whether the hash was supplied; without one the recording keeps its
    // default hash.
    r->flags = static_cast<std::uint8_t>((session.complete_content ? REPLAY_FLAG_COMPLETE_CONTENT : 0) |
                                         (session.native_presentation ? REPLAY_FLAG_NATIVE_PRESENTATION : 0) |
                                         (session.identity ? REPLAY_FLAG_IDENTITY : 0));
    if (session.identity) r->identity = *session.identity;
    return ReplayRecorder(std::move(r), ledger, now);
}

// Adds one encoded operation to the recording. Encoding, the size sums and the reservation all
// come before the event list changes, so a failure adds no event. Once stopped it reports success,
// which keeps the first stop message in place.
core::Status<> ReplayRecorder::append(const ReplayOperation& op, os::MonotonicTime now) {
    if (stopped_) return core::ok_unit;
    TOVEK_TRY(std::vector<std::uint8_t> bytes, encode_replay_operation(op));
    ReplayRecording& r = *recording_;
    const std::uint64_t capacity = r.events.capacity();
    const std::uint64_t grown = grown_capacity(r.events.size(), capacity);
    const auto slots = checked_mul<std::uint64_t>(grown - capacity, REPLAY_EVENT_SLOT_BYTES);
    if (!slots) return fail(invalid_data("replay metadata overflow"));
    auto added = checked_add<std::uint64_t>(bytes.size() + REPLAY_EVENT_ENTRY_BYTES, *slots);
    const auto total = added ? checked_add<std::uint64_t>(r.accounted_bytes, *added) : std::nullopt;
    if (!total) return fail(invalid_data("replay size overflow"));
    TOVEK_TRY_STATUS(r.reservation.grow_to(*total));
    r.events.reserve(grown);

    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
    // A steady-clock difference always fits in u64 nanoseconds.
    const std::uint64_t time = std::max(elapsed < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(elapsed),
                                        last_time_ns_);
    last_time_ns_ = time;
    const bool input = replay_tag(op) == REPLAY_TAG_INPUT;
    // Kept mutable underneath so that the recovery byte can be written while
    // the recorder is the sole holder.
    r.events.push_back({std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)), time});
    r.accounted_bytes = *total;
    // Remembered by index, which stays valid while later events are appended, until finalize_input
    // fills in the recovery byte.
    if (input) last_input_ = r.events.size() - 1;
    return core::ok_unit;
}

void ReplayRecorder::stop(const core::Error& error) {
    stopped_ = true;
    stop_message_ = "Recording stopped: " + error.text();
}

void ReplayRecorder::record(const ReplayOperation& op, os::MonotonicTime now) {
    auto status = append(op, now);
    if (!status.ok()) stop(status.error());
}

void ReplayRecorder::record_packet(std::span<const std::uint8_t> message, std::uint8_t readiness,
                                   os::MonotonicTime now) {
    record(replay_op::ServerMessage{readiness, std::vector<std::uint8_t>(message.begin(), message.end())}, now);
}

void ReplayRecorder::record_allowance(std::uint32_t sequence, os::MonotonicTime now) {
    record(replay_op::AllowanceSequence{sequence}, now);
}

// Writes the recovery byte of the latest input once its value is known. The index is taken out
// first, so each input is finalized at most once and a call without a pending input does nothing.
void ReplayRecorder::finalize_input(bool recovery) {
    if (stopped_) return;
    const auto index = std::exchange(last_input_, std::nullopt);
    if (!index) return;
    auto& events = recording_->events;
    // Byte 0 of the encoding is the tag and byte 1 the recovery flag, so a recovered input begins
    // 0, 1. The bytes are changed in place only while nobody else holds them, since a shared event
    // must not change under its reader.
    if (*index < events.size() && world::sole_holder(events[*index].bytes) && events[*index].bytes->size() > 1 &&
        (*events[*index].bytes)[0] == REPLAY_TAG_INPUT) {
        // Created non-const in append and held by nobody else.
        const_cast<std::vector<std::uint8_t>&>(*events[*index].bytes)[1] = recovery ? 1 : 0;
        return;
    }
    stopped_ = true;
    stop_message_ = "Recording stopped: input event cannot be finalized";
}

// Inserts an object at its place in hash order and ignores a hash that is already present. The
// reader needs this strict order, and it recomputes each SHA-256, so the caller must pass the hash
// that belongs to the bytes.
void ReplayRecorder::record_object(const ReplayHash& hash, SharedBytes bytes) {
    if (stopped_ || !bytes) return;
    auto& objects = recording_->objects;
    const auto at = std::lower_bound(objects.begin(), objects.end(), hash,
                                     [](const ReplayObject& o, const ReplayHash& h) { return o.hash < h; });
    if (at != objects.end() && at->hash == hash) return;
    const std::uint64_t capacity = objects.capacity();
    const std::uint64_t grown = grown_capacity(objects.size(), capacity);
    auto added = checked_mul<std::uint64_t>(grown - capacity, REPLAY_OBJECT_SLOT_BYTES);
    // Charged by capacity, not size, because the shared vector keeps its whole allocation alive.
    if (added) added = checked_add<std::uint64_t>(*added, bytes->capacity());
    if (!added || *added > ~std::uint64_t{0} - 40) return stop(invalid_data("replay object memory overflow"));
    auto total = checked_add<std::uint64_t>(recording_->accounted_bytes, *added + REPLAY_OBJECT_ENTRY_BYTES);
    if (!total) return stop(invalid_data("replay object size overflow"));
    auto grown_reservation = recording_->reservation.grow_to(*total);
    if (!grown_reservation.ok()) return stop(grown_reservation.error());
    // Kept as an offset because reserve() may move the list and invalidate the iterator.
    const auto position = at - objects.begin();
    objects.reserve(grown);
    objects.insert(objects.begin() + position, ReplayObject{hash, std::move(bytes)});
    recording_->accounted_bytes = *total;
}

// Lets a failed ledger refresh stop the recording even when nothing is being appended.
void ReplayRecorder::check_memory() {
    if (stopped_) return;
    auto refreshed = ledger_->refresh();
    if (!refreshed.ok()) stop(refreshed.error());
}

void ReplayRecorder::mark_bootstrap() {
    if (stopped_) return;
    committed_count_ = recording_->events.size();
    recording_->complete = true;
}

// Callable only on an expiring recorder, because the recording is moved out. A stopped recorder
// can still be finished, and an empty event list gives no recording.
std::optional<SharedRecording> ReplayRecorder::finish() && {
    auto& events = recording_->events;
    if (events.size() > committed_count_) events.resize(committed_count_);
    if (events.empty()) return std::nullopt;
    return SharedRecording(std::move(recording_));
}

// The ledger is held by pointer and used again by check_memory, so it must outlive the recorder.
ReplayRecorder::ReplayRecorder(std::unique_ptr<ReplayRecording> recording, world::LoadingLedger& ledger,
                               os::MonotonicTime start)
    : recording_(std::move(recording)), ledger_(&ledger), start_(start) {}

}  // namespace tovek::net
