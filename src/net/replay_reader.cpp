/*
 * Decodes a replay file held in memory into a ReplayRecording, in steps small enough for a caller
 * to spread over time. read_replay_header validates the header and creates the job, read_replay
 * repeats unit() until the budget is spent or the file ends, and finish_replay_read hands the
 * recording over. Objects come first and are copied and hashed; LZ4 blocks are then unpacked into
 * block_, and events are pieced together from it in event_buffer_. cursor_ and the remaining
 * counts carry progress between steps, and the ledger must grant memory before a buffer grows.
 */
#include "net/replay_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <lz4.h>

#include "core/numeric.hpp"
#include "net/replay_format.hpp"
#include "net/replay_operation.hpp"
#include "protocol/codec.hpp"
#include "protocol/game_message.hpp"

namespace tovek::net {

namespace {

using core::checked_add;
using core::checked_mul;
using core::fail;
using core::invalid_data;

core::Unexpected<core::Error> refuse(const char* message) { return fail(invalid_data(message)); }

bool is_zero(const ReplayHash& h) noexcept {
    return std::all_of(h.begin(), h.end(), [](std::uint8_t b) { return b == 0; });
}

// Header fields in file order; each is refused as "truncated replay" when
// the file ends before it.
core::Status<> check_preamble(std::span<const std::uint8_t> f) {
    // Each size check comes directly before the byte it protects, so the first problem in file
    // order decides the message: a short file with a wrong protocol byte is reported as
    // unsupported, not truncated. The single-byte fields use <= because reading offset k needs at
    // least k + 1 bytes.
    if (f.size() < REPLAY_MAGIC.size()) return refuse("truncated replay");
    if (!std::equal(REPLAY_MAGIC.begin(), REPLAY_MAGIC.end(), f.begin()))
        return refuse("unsupported replay format or protocol");
    if (f.size() <= REPLAY_AT_RESERVED) return refuse("truncated replay");
    if (f[REPLAY_AT_RESERVED] != 0) return refuse("unsupported replay format or protocol");
    if (f.size() <= REPLAY_AT_PROTOCOL) return refuse("truncated replay");
    if (f[REPLAY_AT_PROTOCOL] != REPLAY_PROTOCOL) return refuse("unsupported replay format or protocol");
    if (f.size() <= REPLAY_AT_FLAGS) return refuse("truncated replay");
    if (f[REPLAY_AT_FLAGS] > REPLAY_FLAGS_MAX) return refuse("invalid replay header flags");
    if (f.size() <= REPLAY_AT_FORMAT) return refuse("truncated replay");
    if (f[REPLAY_AT_FORMAT] != REPLAY_FORMAT) return refuse("invalid replay header flags");
    if (f.size() < REPLAY_HEADER_SIZE) return refuse("truncated replay");
    return core::ok_unit;
}

}  // namespace

// The scratch reservation covers the job's working buffers and is separate from the recording's
// own, which has to outlive the job.
ReplayDecodeJob::ReplayDecodeJob(std::vector<std::uint8_t> file, world::LoadingLedger& ledger)
    : file_(std::move(file)), recording_(std::make_unique<ReplayRecording>()), scratch_reservation_(ledger) {}

core::Result<ReplayDecodeJob> read_replay_header(std::vector<std::uint8_t> file, world::LoadingLedger& ledger) {
    TOVEK_TRY_STATUS(check_preamble(file));
    const std::uint8_t* h = file.data();
    const auto object_count = get_le<std::uint64_t>(h + REPLAY_AT_OBJECT_COUNT);
    const auto event_count = get_le<std::uint64_t>(h + REPLAY_AT_EVENT_COUNT);
    const auto raw_length = get_le<std::uint64_t>(h + REPLAY_AT_RAW_LENGTH);

    // Each event takes between REPLAY_EVENT_MIN and REPLAY_EVENT_MAX raw bytes, so the two header
    // values must agree. With no events both bounds are 0 and raw_length must be 0 too. The upper
    // product is formed in 128 bits because a hostile-sized count would wrap in 64; an overflowing
    // lower product is refused outright.
    const auto smallest = checked_mul<std::uint64_t>(event_count, REPLAY_EVENT_MIN);
    const core::u128 largest = core::u128{event_count} * REPLAY_EVENT_MAX;
    if (!smallest || raw_length < *smallest || core::u128{raw_length} > largest)
        return refuse("replay event count and raw length disagree");

    // Rounds up without adding first, which could overflow: two full blocks and one more byte make
    // three blocks.
    const std::uint64_t blocks = raw_length / REPLAY_BLOCK_SIZE + (raw_length % REPLAY_BLOCK_SIZE != 0 ? 1 : 0);
    // The least room the announced records can take: a header for each object, and for each block
    // a header plus one compressed byte. Counts that cannot fit are refused here, before they
    // drive any work. The subtraction below cannot wrap because check_preamble has required a
    // whole header.
    auto need = checked_mul<std::uint64_t>(object_count, REPLAY_OBJECT_HEADER_SIZE);
    const auto block_heads = checked_mul<std::uint64_t>(blocks, REPLAY_BLOCK_HEADER_SIZE + 1);
    if (need && block_heads) need = checked_add<std::uint64_t>(*need, *block_heads);
    else need.reset();
    if (!need) return refuse("replay record count overflow");
    if (file.size() - REPLAY_HEADER_SIZE < *need) return refuse("replay counts exceed file");

    TOVEK_TRY_STATUS(ledger.refresh());
    // The fixed cost of a recording is reserved before the job's constructor allocates one; the
    // reservation then moves into the recording and grows with it.
    world::LoadingReservation reservation(ledger);
    TOVEK_TRY_STATUS(reservation.grow_to(REPLAY_RECORDING_BYTES));
    TOVEK_TRY_STATUS(ledger.refresh());

    const auto session_id = get_le<std::uint64_t>(h + REPLAY_AT_SESSION);
    const auto start_tick = get_le<std::uint64_t>(h + REPLAY_AT_START_TICK);
    const std::uint8_t flags = h[REPLAY_AT_FLAGS];
    ReplayHash identity;
    std::memcpy(identity.data(), h + REPLAY_AT_IDENTITY, identity.size());

    ReplayDecodeJob job(std::move(file), ledger);
    ReplayRecording& r = *job.recording_;
    r.reservation = std::move(reservation);
    r.session_id = session_id;
    r.start_tick = start_tick;
    r.identity = identity;
    r.accounted_bytes = REPLAY_RECORDING_BYTES;
    r.flags = flags;
    job.cursor_ = REPLAY_HEADER_SIZE;
    job.objects_left_ = object_count;
    job.events_left_ = event_count;
    job.raw_left_ = raw_length;
    job.tick_ = start_tick;
    return job;
}

// Reads one object's hash and length and makes it the current object, which sends the following
// unit() calls to object_bytes. objects_left_ is not lowered until the content has matched its
// hash.
core::Status<> ReplayDecodeJob::object_entry() {
    if (bytes_left() < REPLAY_OBJECT_HEADER_SIZE) return refuse("truncated replay");
    ObjectInProgress object;
    std::memcpy(object.hash.data(), &file_[cursor_], object.hash.size());
    object.declared = get_le<std::uint64_t>(&file_[cursor_ + 32]);
    // Subtracting the header is valid because its presence was checked above. A zero length is
    // refused, so an object in progress always has at least one byte to copy.
    if (object.declared == 0 || object.declared > bytes_left() - REPLAY_OBJECT_HEADER_SIZE)
        return refuse("invalid replay object length");
    ReplayRecording& r = *recording_;
    // Strict order rules out duplicates as well, and check_bootstrap depends on it for its binary
    // search.
    if (!r.objects.empty() && !(r.objects.back().hash < object.hash))
        return refuse("replay object index is not strictly ordered");

    // Only the growth in slots is charged, plus a fixed cost for the entry. The ledger is asked
    // before reserve(), and accounted_bytes changes last, so a refusal leaves the total matching
    // what is held.
    const std::uint64_t capacity = r.objects.capacity();
    const std::uint64_t grown = grown_capacity(r.objects.size(), capacity);
    auto added = checked_mul<std::uint64_t>(grown - capacity, REPLAY_OBJECT_SLOT_BYTES);
    if (added) added = checked_add<std::uint64_t>(*added, REPLAY_OBJECT_ENTRY_BYTES);
    const auto total = added ? checked_add<std::uint64_t>(r.accounted_bytes, *added) : std::nullopt;
    if (!total) return refuse("replay object index overflow");
    TOVEK_TRY_STATUS(r.reservation.grow_to(*total));
    r.objects.reserve(grown);
    r.accounted_bytes = *total;

    object.bytes = std::make_shared<std::vector<std::uint8_t>>();
    cursor_ += REPLAY_OBJECT_HEADER_SIZE;
    current_object_ = std::move(object);
    return core::ok_unit;
}

// Copies and hashes at most REPLAY_BLOCK_SIZE bytes per call, so a large object is spread over
// many steps.
core::Status<> ReplayDecodeJob::object_bytes() {
    ObjectInProgress& object = *current_object_;
    std::vector<std::uint8_t>& bytes = *object.bytes;
    const std::uint64_t chunk = std::min<std::uint64_t>(object.declared - bytes.size(), REPLAY_BLOCK_SIZE);
    if (chunk > bytes_left()) return refuse("truncated replay object");

    const std::uint64_t needed = bytes.size() + chunk;
    if (needed > bytes.capacity()) {
        // Capacity doubles but never passes the declared length. An object of two and a half
        // blocks grows to one block, then two, then two and a half, and is charged for the
        // difference each time.
        const std::uint64_t capacity =
            std::min(std::max<std::uint64_t>(2 * std::uint64_t{bytes.capacity()}, needed), object.declared);
        const auto total = checked_add<std::uint64_t>(recording_->accounted_bytes, capacity - bytes.capacity());
        if (!total) return refuse("replay object memory overflow");
        TOVEK_TRY_STATUS(recording_->reservation.grow_to(*total));
        bytes.reserve(capacity);
        recording_->accounted_bytes = *total;
    }
    const auto from = file_.begin() + static_cast<std::ptrdiff_t>(cursor_);
    bytes.insert(bytes.end(), from, from + static_cast<std::ptrdiff_t>(chunk));
    object.sha.update(std::span(file_.data() + cursor_, chunk));
    cursor_ += chunk;
    if (bytes.size() < object.declared) return core::ok_unit;

    // The digest covers every chunk in order, and the object joins the index only once it matches.
    if (object.sha.finish() != object.hash) return refuse("replay object SHA-256 mismatch");
    recording_->objects.push_back(ReplayObject{object.hash, std::move(object.bytes)});
    --objects_left_;
    current_object_.reset();
    return core::ok_unit;
}

core::Status<> ReplayDecodeJob::grow_scratch(std::uint64_t event_capacity, std::uint64_t block_capacity) {
    // Both capacities are bounded by the format (an event, a block), so the
    // sum cannot overflow.
    return scratch_reservation_.grow_to(event_capacity + block_capacity + REPLAY_OPERATION_MAX);
}

// Unpacks the next block into block_, replacing the previous one. fill() calls it only when the
// previous block has been used up, so no unread bytes are lost.
core::Status<> ReplayDecodeJob::load_block() {
    if (raw_left_ == 0) return refuse("truncated replay event stream");
    if (bytes_left() < REPLAY_BLOCK_HEADER_SIZE) return refuse("truncated replay");
    const auto compressed = get_le<std::uint32_t>(&file_[cursor_]);
    const auto raw = get_le<std::uint32_t>(&file_[cursor_ + 4]);
    // Every block except the last must hold exactly REPLAY_BLOCK_SIZE raw bytes, and the last
    // holds the remainder. This bounds both lengths before they size a buffer or are cast to int
    // for LZ4.
    const std::uint64_t expected = std::min(raw_left_, REPLAY_BLOCK_SIZE);
    if (compressed == 0 || raw != expected || compressed > replay_compressed_max(raw))
        return refuse("invalid replay block length");
    if (std::uint64_t{compressed} > bytes_left() - REPLAY_BLOCK_HEADER_SIZE) return refuse("truncated replay");
    if (block_.capacity() < raw) {
        TOVEK_TRY_STATUS(grow_scratch(event_buffer_.capacity(), raw));
        // Cleared first so that reserve() has no old content to carry over.
        block_.clear();
        block_.reserve(raw);
    }
    block_.resize(raw);
    const int produced =
        LZ4_decompress_safe(reinterpret_cast<const char*>(&file_[cursor_ + REPLAY_BLOCK_HEADER_SIZE]),
                            reinterpret_cast<char*>(block_.data()), static_cast<int>(compressed),
                            static_cast<int>(raw));
    // LZ4 reports malformed input as minus the position minus one, so a result of -5 is shown as
    // byte 4.
    if (produced < 0) {
        block_.clear();
        return fail(invalid_data("invalid replay LZ4 block: malformed input at byte " +
                                 std::to_string(-static_cast<std::int64_t>(produced) - 1)));
    }
    if (static_cast<std::uint64_t>(produced) < raw) {
        block_.clear();
        return refuse("replay block raw length mismatch");
    }
    cursor_ += REPLAY_BLOCK_HEADER_SIZE + compressed;
    raw_left_ -= raw;
    block_position_ = 0;
    return core::ok_unit;
}

// Moves event_buffer_ one step towards target bytes, either by loading a block or by copying from
// the current one, so callers repeat it until the size is reached. If 40 bytes are needed and the
// block has 25 left, one call copies 25, the next loads a block and a third copies 15. The caller
// must ensure that the buffer is still shorter than target.
core::Status<> ReplayDecodeJob::fill(std::uint64_t target) {
    if (event_buffer_.capacity() < target) {
        TOVEK_TRY_STATUS(grow_scratch(target, block_.capacity()));
        event_buffer_.reserve(target);
    }
    if (block_position_ == block_.size()) return load_block();
    const std::uint64_t n = std::min(target - event_buffer_.size(), block_.size() - block_position_);
    const auto from = block_.begin() + static_cast<std::ptrdiff_t>(block_position_);
    event_buffer_.insert(event_buffer_.end(), from, from + static_cast<std::ptrdiff_t>(n));
    block_position_ += n;
    return core::ok_unit;
}

// Looks for this session's description and checks the objects it names. A datagram that does not
// decode, is another kind of message or carries another join token is passed over without error;
// once the right description is found, its faults refuse the whole file.
core::Status<> ReplayDecodeJob::check_bootstrap(std::span<const std::uint8_t> datagram) {
    auto decoded = protocol::decode_message(datagram, REPLAY_DATAGRAM_MAX);
    if (!decoded.ok()) return core::ok_unit;
    const auto* d = std::get_if<protocol::SessionDescription>(&decoded.value());
    // A recording is keyed by the join's nonce (the session is not admitted
    // when recording starts); the server repeats it in its description.
    if (!d || d->join_token != recording_->session_id) return core::ok_unit;
    if (d->manifest_length == 0 || is_zero(d->manifest_hash))
        return refuse("replay bootstrap has no required content");
    const std::pair<const ReplayHash*, std::uint32_t> required[] = {
        {&d->manifest_hash, d->manifest_length},
        {&d->description_hash, d->description_length},
        {&d->snapshot_hash, d->snapshot_length},
    };
    const auto& objects = recording_->objects;
    // The objects are complete by now, since unit() starts on events after the last one. A
    // required length of 0 cannot match, because object_entry refuses empty objects.
    for (const auto& [hash, length] : required) {
        auto at = std::lower_bound(objects.begin(), objects.end(), *hash,
                                   [](const ReplayObject& o, const ReplayHash& h) { return o.hash < h; });
        if (at == objects.end() || at->hash != *hash) return refuse("replay bootstrap is missing a required object");
        if (at->bytes->size() != length) return refuse("replay bootstrap object length mismatch");
    }
    bootstrap_verified_ = true;
    return core::ok_unit;
}

// Decodes the event assembled in event_buffer_, applies its checks and appends it to the
// recording. The decoded form is used for checking only; what is kept is a copy of the encoded
// operation and its time.
core::Status<> ReplayDecodeJob::complete_event() {
    const std::uint64_t time = get_le<std::uint64_t>(event_buffer_.data());
    const auto operation = std::span(event_buffer_).subspan(REPLAY_EVENT_HEADER_SIZE);
    TOVEK_TRY(ReplayOperation op, decode_replay_operation(operation));
    if (const auto* message = std::get_if<replay_op::ServerMessage>(&op)) {
        if (!bootstrap_verified_) TOVEK_TRY_STATUS(check_bootstrap(message->bytes));
    } else if (replay_tag(op) == REPLAY_TAG_INPUT) {
        input_seen_ = true;
        // tick_ starts at the header's start tick and advances once per input, so a file starting
        // at the largest 64-bit value is refused at its first input.
        if (tick_ == std::numeric_limits<std::uint64_t>::max()) return refuse("replay tick count overflows");
        ++tick_;
    }

    ReplayRecording& r = *recording_;
    const std::uint64_t capacity = r.events.capacity();
    const std::uint64_t grown = grown_capacity(r.events.size(), capacity);
    const auto slots = checked_mul<std::uint64_t>(grown - capacity, REPLAY_EVENT_SLOT_BYTES);
    if (!slots) return refuse("replay event memory overflow");
    auto total = checked_add<std::uint64_t>(REPLAY_EVENT_ENTRY_BYTES + operation.size(), *slots);
    if (total) total = checked_add<std::uint64_t>(r.accounted_bytes, *total);
    if (!total) return refuse("replay memory overflow");
    TOVEK_TRY_STATUS(r.reservation.grow_to(*total));
    r.events.reserve(grown);
    r.accounted_bytes = *total;
    r.events.push_back(ReplayEvent{
        std::make_shared<const std::vector<std::uint8_t>>(operation.begin(), operation.end()), time});
    // Emptying the buffer makes unit() look for a new event header; the capacity stays for the
    // next event.
    event_buffer_.clear();
    last_time_ = time;
    --events_left_;
    return core::ok_unit;
}

// Performs one step and returns true only when the whole file has been checked. Objects are
// finished before events begin, and each event passes through here several times: header, body,
// then completion.
core::Result<bool> ReplayDecodeJob::unit() {
    if (objects_left_ == 0 && !current_object_ && events_left_ > 0) {
        if (event_buffer_.size() < REPLAY_EVENT_HEADER_SIZE) {
            TOVEK_TRY_STATUS(fill(REPLAY_EVENT_HEADER_SIZE));
            return false;
        }
        // The event header holds the time in bytes 0 to 7 and the operation's length in bytes 8 to
        // 11. The length is bounded before fill() reserves room for it, and times may repeat but
        // not go back.
        const auto length = get_le<std::uint32_t>(&event_buffer_[8]);
        const auto time = get_le<std::uint64_t>(event_buffer_.data());
        if (length > REPLAY_OPERATION_MAX || time < last_time_) return refuse("invalid replay event time or size");
        if (event_buffer_.size() < REPLAY_EVENT_HEADER_SIZE + length) {
            TOVEK_TRY_STATUS(fill(REPLAY_EVENT_HEADER_SIZE + length));
            return false;
        }
        TOVEK_TRY_STATUS(complete_event());
        return false;
    }
    if (current_object_) {
        TOVEK_TRY_STATUS(object_bytes());
        return false;
    }
    if (objects_left_ > 0) {
        TOVEK_TRY_STATUS(object_entry());
        return false;
    }
    // Nothing announced is left: the file must end here.
    if (cursor_ != file_.size() || raw_left_ != 0 || block_position_ != block_.size())
        return refuse("trailing replay bytes");
    // A well-formed file without a verified bootstrap or without any input still finishes, but its
    // recording is not marked complete.
    recording_->complete = bootstrap_verified_ && input_seen_;
    finished_ = true;
    return true;
}

core::Result<bool> read_replay(ReplayDecodeJob& job, std::chrono::nanoseconds budget, const os::Clock& clock) {
    if (job.finished_) return true;
    if (budget <= std::chrono::nanoseconds::zero()) return false;
    const auto began = clock.now_monotonic();
    for (;;) {
        TOVEK_TRY(bool done, job.unit());
        if (done) return true;
        // The clock is read after each step, so a call can overrun its budget by the length of one
        // step.
        if (clock.now_monotonic() - began >= budget) return false;
    }
}

// Takes the job by value, so the file and working buffers end with it while the recording moves
// out with its own reservation.
core::Result<SharedRecording> finish_replay_read(ReplayDecodeJob job) {
    if (!job.finished_) return refuse("replay decoding incomplete");
    return SharedRecording(std::move(job.recording_));
}

}  // namespace tovek::net
