/*
 * Encodes a recording into one in-memory image: header, uncompressed objects, then the events as
 * one byte stream cut into LZ4 blocks. prepare_replay_write checks and measures the recording,
 * write_replay runs small units until its budget is spent, and finish_replay_write hands the image
 * over once the job is Done. A unit resumes from state_, index_ and offset_, which select the item
 * and the position in it. Event bytes gather in block_ and reach output_ through scratch_ when a
 * block is flushed.
 */
#include "net/replay_writer.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include <lz4.h>

#include "core/numeric.hpp"
#include "net/replay_format.hpp"
#include "net/replay_operation.hpp"

namespace tovek::net {

namespace {

using core::checked_add;
using core::checked_mul;
using core::fail;
using core::invalid_data;

// A job writes what the reader accepts: the recorder establishes these, and
// a file that broke them could never be opened again.
core::Status<> check_recording(const ReplayRecording& r) {
    if (r.flags > REPLAY_FLAGS_MAX) return fail(invalid_data("invalid replay header flags"));
    for (std::size_t i = 0; i < r.objects.size(); ++i) {
        const auto& o = r.objects[i];
        if (!o.bytes || o.bytes->empty()) return fail(invalid_data("invalid replay object length"));
        if (i > 0 && !(r.objects[i - 1].hash < o.hash))
            return fail(invalid_data("replay object index is not strictly ordered"));
    }
    // Equal times in a row pass, so 5, 5, 9 is accepted and 5, 4 is not.
    std::uint64_t last = 0;
    for (const auto& e : r.events) {
        if (!e.bytes || e.bytes->empty() || e.bytes->size() > REPLAY_OPERATION_MAX || e.time_ns < last)
            return fail(invalid_data("invalid replay event time or size"));
        last = e.time_ns;
    }
    return core::ok_unit;
}

}  // namespace

ReplayJob::ReplayJob(SharedRecording recording, world::LoadingLedger& ledger)
    : recording_(std::move(recording)), reservation_(ledger) {}

// The check runs first because the loops below read buffers it has shown to be present. total
// counts uncompressed bytes, while max_output is the worst-case image size that later caps
// output_. The recording pointer itself must not be null.
core::Result<ReplayJob> prepare_replay_write(SharedRecording recording, world::LoadingLedger& ledger) {
    const ReplayRecording& r = *recording;
    TOVEK_TRY_STATUS(check_recording(r));
    const auto size_overflow = [] { return fail(invalid_data("replay encoded size overflow")); };
    std::uint64_t image = REPLAY_HEADER_SIZE;
    for (const auto& o : r.objects) {
        auto next = checked_add<std::uint64_t>(image, REPLAY_OBJECT_HEADER_SIZE);
        if (next) next = checked_add<std::uint64_t>(*next, o.bytes->size());
        if (!next) return size_overflow();
        image = *next;
    }
    std::uint64_t raw = 0;
    for (const auto& e : r.events) {
        auto next = checked_add<std::uint64_t>(raw, REPLAY_EVENT_HEADER_SIZE + e.bytes->size());
        if (!next) return size_overflow();
        raw = *next;
    }
    const auto total = checked_add<std::uint64_t>(image, raw);
    if (!total) return size_overflow();
    // Rounds up: a raw stream of two and a half blocks takes three. Without events there are no
    // blocks, and max_output is just the uncompressed part.
    const std::uint64_t blocks = raw / REPLAY_BLOCK_SIZE + (raw % REPLAY_BLOCK_SIZE != 0 ? 1 : 0);
    auto max_output = checked_mul<std::uint64_t>(blocks, REPLAY_COMPRESSED_BLOCK_MAX + REPLAY_BLOCK_HEADER_SIZE);
    if (max_output) max_output = checked_add<std::uint64_t>(*max_output, image);
    if (!max_output) return fail(invalid_data("replay compressed size overflow"));
    TOVEK_TRY_STATUS(ledger.refresh());

    ReplayJob job(std::move(recording), ledger);
    job.raw_length_ = raw;
    job.total_ = *total;
    job.max_output_ = *max_output;
    return job;
}

// Makes room for that many more bytes or fails with output_ unchanged. Capacity doubles so that
// appends stay cheap, but stops at max_output_: with 90 of 100 bytes used and 20 more wanted, 200
// are reserved, or 150 if that is the maximum.
core::Status<> ReplayJob::ensure_output_room(std::uint64_t bytes) {
    const auto needed = checked_add<std::uint64_t>(output_.size(), bytes);
    if (!needed || *needed > max_output_) return fail(invalid_data("replay output overflow"));
    if (*needed <= output_.capacity()) return core::ok_unit;
    const std::uint64_t capacity =
        std::min(std::max<std::uint64_t>(2 * std::uint64_t{output_.capacity()}, *needed), max_output_);
    // One reservation covers output_ and the event buffers together, so once those exist their
    // share has to be added here too.
    const auto covered = checked_add<std::uint64_t>(capacity, events_started_ ? REPLAY_ENCODER_SCRATCH : 0);
    if (!covered) return fail(invalid_data("replay encoding memory overflow"));
    TOVEK_TRY_STATUS(reservation_.grow_to(*covered));
    output_.reserve(capacity);
    return core::ok_unit;
}

// Runs at the first event bytes, so a recording without events never pays for the block buffers.
// The flag is set last: after a refused reservation the next unit tries again.
core::Status<> ReplayJob::start_event_stream() {
    const auto covered = checked_add<std::uint64_t>(output_.capacity(), REPLAY_ENCODER_SCRATCH);
    if (!covered) return fail(invalid_data("replay encoding memory overflow"));
    TOVEK_TRY_STATUS(reservation_.grow_to(*covered));
    block_.reserve(REPLAY_BLOCK_SIZE);
    scratch_.assign(REPLAY_COMPRESSED_BLOCK_MAX, 0);
    events_started_ = true;
    return core::ok_unit;
}

core::Status<> ReplayJob::flush_block() {
    // The bound keeps every block within what the reader accepts for its
    // raw length; LZ4's own worst case lies below it.
    const auto bound = static_cast<int>(std::min<std::uint64_t>(scratch_.size(), replay_compressed_max(block_.size())));
    const int compressed = LZ4_compress_default(reinterpret_cast<const char*>(block_.data()),
                                                reinterpret_cast<char*>(scratch_.data()),
                                                static_cast<int>(block_.size()), bound);
    if (compressed <= 0)
        return fail(invalid_data("replay compression failed: LZ4 could not compress a block of " +
                                 std::to_string(block_.size()) + " bytes"));
    // Room for header and payload is secured in one step, so a failure leaves neither in output_
    // and the block still whole.
    TOVEK_TRY_STATUS(ensure_output_room(REPLAY_BLOCK_HEADER_SIZE + static_cast<std::uint64_t>(compressed)));
    std::uint8_t header[REPLAY_BLOCK_HEADER_SIZE];
    put_le<std::uint32_t>(header, static_cast<std::uint32_t>(compressed));
    put_le<std::uint32_t>(header + 4, static_cast<std::uint32_t>(block_.size()));
    output_.insert(output_.end(), header, header + REPLAY_BLOCK_HEADER_SIZE);
    output_.insert(output_.end(), scratch_.begin(), scratch_.begin() + compressed);
    block_.clear();
    return core::ok_unit;
}

// An object or event takes two items, its header and its bytes; index_ moves on after the bytes so
// that both read the same entry.
void ReplayJob::advance_item() {
    offset_ = 0;
    switch (state_) {
        case State::Header: state_ = State::ObjectEntry; break;
        case State::ObjectEntry: state_ = State::ObjectBytes; break;
        case State::ObjectBytes: state_ = State::ObjectEntry; ++index_; break;
        case State::EventHeader: state_ = State::EventBytes; break;
        case State::EventBytes: state_ = State::EventHeader; ++index_; break;
        case State::Done: break;
    }
}

core::Result<bool> ReplayJob::unit() {
    // A full block is flushed before more is added, so the event copy below has room for at least
    // one byte.
    if (block_.size() == REPLAY_BLOCK_SIZE) {
        TOVEK_TRY_STATUS(flush_block());
        return false;
    }
    const ReplayRecording& r = *recording_;
    // Header items are rebuilt in item_ by each unit that needs them. The recording does not
    // change, so one split between two units continues with the same bytes.
    std::span<const std::uint8_t> item;
    bool to_block = false;
    switch (state_) {
        case State::Header: {
            item_.fill(0);
            std::memcpy(item_.data(), REPLAY_MAGIC.data(), REPLAY_MAGIC.size());
            item_[REPLAY_AT_PROTOCOL] = REPLAY_PROTOCOL;
            item_[REPLAY_AT_FLAGS] = r.flags;
            item_[REPLAY_AT_FORMAT] = REPLAY_FORMAT;
            put_le<std::uint64_t>(&item_[REPLAY_AT_SESSION], r.session_id);
            put_le<std::uint64_t>(&item_[REPLAY_AT_START_TICK], r.start_tick);
            std::memcpy(&item_[REPLAY_AT_IDENTITY], r.identity.data(), r.identity.size());
            put_le<std::uint64_t>(&item_[REPLAY_AT_OBJECT_COUNT], r.objects.size());
            put_le<std::uint64_t>(&item_[REPLAY_AT_EVENT_COUNT], r.events.size());
            put_le<std::uint64_t>(&item_[REPLAY_AT_RAW_LENGTH], raw_length_);
            item = std::span(item_.data(), REPLAY_HEADER_SIZE);
            break;
        }
        case State::ObjectEntry:
            if (index_ < r.objects.size()) {
                const auto& o = r.objects[index_];
                std::memcpy(item_.data(), o.hash.data(), o.hash.size());
                put_le<std::uint64_t>(&item_[32], o.bytes->size());
                item = std::span(item_.data(), REPLAY_OBJECT_HEADER_SIZE);
                break;
            }
            state_ = State::EventHeader;
            index_ = 0;
            [[fallthrough]];
        case State::EventHeader:
            // A partly filled last block still needs a flush; the unit after that finds block_
            // empty and ends the job.
            if (index_ == r.events.size()) {
                if (!block_.empty()) {
                    TOVEK_TRY_STATUS(flush_block());
                    return false;
                }
                state_ = State::Done;
                return true;
            }
            put_le<std::uint64_t>(item_.data(), r.events[index_].time_ns);
            put_le<std::uint32_t>(&item_[8], static_cast<std::uint32_t>(r.events[index_].bytes->size()));
            item = std::span(item_.data(), REPLAY_EVENT_HEADER_SIZE);
            to_block = true;
            break;
        case State::ObjectBytes:
            item = *r.objects[index_].bytes;
            break;
        case State::EventBytes:
            item = *r.events[index_].bytes;
            to_block = true;
            break;
        case State::Done:
            return true;
    }

    const std::uint64_t left = item.size() - offset_;
    std::uint64_t moved;
    const auto from = item.begin() + static_cast<std::ptrdiff_t>(offset_);
    if (to_block) {
        if (!events_started_) TOVEK_TRY_STATUS(start_event_stream());
        // An item may straddle blocks: with 5 bytes of room, a 20-byte operation puts in 5, the
        // next unit flushes, and the one after adds the other 15.
        moved = std::min<std::uint64_t>(left, REPLAY_BLOCK_SIZE - block_.size());
        block_.insert(block_.end(), from, from + static_cast<std::ptrdiff_t>(moved));
    } else {
        moved = std::min<std::uint64_t>(left, REPLAY_BLOCK_SIZE);
        TOVEK_TRY_STATUS(ensure_output_room(moved));
        output_.insert(output_.end(), from, from + static_cast<std::ptrdiff_t>(moved));
    }
    offset_ += moved;
    // Counts bytes taken in, before compression, so it ends equal to total_.
    progress_ += moved;
    if (offset_ == item.size()) advance_item();
    return false;
}

core::Result<bool> write_replay(ReplayJob& job, std::chrono::nanoseconds budget, const os::Clock& clock) {
    if (budget <= std::chrono::nanoseconds::zero()) return job.state_ == ReplayJob::State::Done;
    const auto began = clock.now_monotonic();
    for (;;) {
        TOVEK_TRY(bool done, job.unit());
        if (done) return true;
        // The clock is read after a unit, so a call may run past its budget by up to one unit.
        if (clock.now_monotonic() - began >= budget) return false;
    }
}

// The job can only be moved in, so asking before write_replay has returned true loses it along
// with what it had encoded.
core::Result<std::vector<std::uint8_t>> finish_replay_write(ReplayJob job) {
    if (job.state_ != ReplayJob::State::Done) return fail(invalid_data("replay encoding incomplete"));
    return std::move(job.output_);
}

}  // namespace tovek::net
