/*
 * Supplies the parts the replay tests share: a ledger with fixed memory, a clock that moves by
 * itself, sample messages and two ways to make a file. RecordingBuilder makes a recording that
 * write_whole sends through the real writer, while FileImage assembles raw bytes and checks
 * nothing. For a hand-made stream, operations are framed by raw_stream, cut and compressed by
 * stream, and placed behind the header by bytes. write_whole and read_whole drive their jobs to
 * the end in small time slices.
 */
#include "replay_support.hpp"

#include <algorithm>

#include <gtest/gtest.h>
#include <lz4.h>

#include "net/replay_format.hpp"
#include "net/replay_reader.hpp"
#include "net/replay_writer.hpp"
#include "platform/crypto/sha256.hpp"
#include "protocol/codec.hpp"

namespace tovek::net::test {

// The memory figure never changes, so a refusal depends on the test alone and not on the machine.
// The ledger lends half of it: 16,384 allows 8 KiB.
std::unique_ptr<world::LoadingLedger> fixed_ledger(std::uint64_t memory) {
    return std::make_unique<world::LoadingLedger>(
        [memory]() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{memory, memory, memory}; });
}

// Time moves when it is read, not as real time passes. A budget therefore runs out after a fixed
// number of readings, and tests can count the steps a call makes.
os::MonotonicTime SteppingClock::now_monotonic() const {
    now_ += step_;
    return now_;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A failed encoding marks the test as failed and yields an empty result, so the caller goes on
// without reading a missing value.
Bytes encoded(const ReplayOperation& op) {
    auto r = encode_replay_operation(op);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() ? r.value() : Bytes{};
}

Bytes encoded_message(const protocol::GameMessage& message) {
    Bytes out;
    EXPECT_TRUE(protocol::encode_message(message, out, protocol::DATAGRAM_LIMIT).ok());
    return out;
}

ReplayHash hash_of(const Bytes& bytes) { return crypto::sha256(bytes); }

// Yaw and recovery are left to the caller so that successive inputs can differ. The other fields
// are fixed and not zero, with the actions value setting the lowest and highest of its 32 bits.
ReplayOperation input_op(float yaw, std::uint8_t recovery) {
    replay_op::Input op;
    op.recovery = recovery;
    op.input.forward = 1;
    op.input.strafe = -1;
    op.input.jump = true;
    op.input.secondary = true;
    op.input.reserved = {1, 2, 3};
    op.input.actions = 0x80000001u;
    op.input.yaw = yaw;
    op.input.pitch = -0.25f;
    return op;
}

// Lengths and hashes are taken from the objects passed in, so the description agrees with them. A
// test that wants a mismatch changes a field afterwards or leaves an object out of the file.
protocol::SessionDescription description(std::uint64_t session, const Bytes& manifest, const Bytes& description_object,
                                         const Bytes& snapshot) {
    protocol::SessionDescription m;
    m.capacity = 16;
    // The recording is keyed by the nonce the description repeats, not by
    // the session id the server admits.
    m.join_token = session;
    m.session = 4242;
    m.world_min = {-64, 0, -64};
    m.world_max = {64, 64, 64};
    m.interest_min = {0, 0, 0};
    m.interest_max = {128, 64, 128};
    m.description_length = static_cast<std::uint32_t>(description_object.size());
    m.description_hash = hash_of(description_object);
    m.snapshot_length = static_cast<std::uint32_t>(snapshot.size());
    m.snapshot_hash = hash_of(snapshot);
    m.manifest_length = static_cast<std::uint32_t>(manifest.size());
    m.manifest_hash = hash_of(manifest);
    return m;
}

// Turns the collected parts into a recording. Events keep the order and times in which they were
// added, so the caller must add them in time order. The recording holds a reservation on the
// ledger and must not outlive it.
SharedRecording RecordingBuilder::build(world::LoadingLedger& ledger) const {
    auto r = std::make_shared<ReplayRecording>();
    r->reservation = world::LoadingReservation(ledger);
    r->session_id = session_id;
    r->start_tick = start_tick;
    r->flags = flags;
    r->identity = identity;
    for (const auto& [bytes, right] : objects) {
        ReplayHash h = hash_of(bytes);
        // Flipping one bit gives the object a hash that does not match its content. It happens
        // before the sort, so the list is still in order and the hash is the one thing wrong.
        if (!right) h[0] ^= 1;
        r->objects.push_back({h, std::make_shared<const Bytes>(bytes)});
    }
    // The file format wants objects in rising hash order, while tests add them in whatever order
    // reads best.
    std::sort(r->objects.begin(), r->objects.end(),
              [](const ReplayObject& a, const ReplayObject& b) { return a.hash < b.hash; });
    for (const auto& [bytes, time] : events) r->events.push_back({std::make_shared<const Bytes>(bytes), time});
    return r;
}

// A session of 3 objects and 461 events: 5 at the start, 400 inputs and 8 groups of 7 others.
// Tests rely on this layout, for example on the first input being event 5.
RecordingBuilder sample_session() {
    const Bytes manifest = bytes_of(std::string(300, 'm'));
    // At 70,208 bytes, this object alone exceeds the 8 KiB ledger of the refusal test.
    Bytes description_object(208 + 70'000);
    for (std::size_t i = 0; i < description_object.size(); ++i) description_object[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes snapshot = bytes_of(std::string(40, 's'));
    RecordingBuilder b;
    b.object(manifest).object(description_object).object(snapshot);
    std::uint64_t t = 0;
    b.event(replay_op::PlayerName{"Player One"}, t);
    // Another session's description first: it must not stop verification.
    b.event(replay_op::ServerMessage{1, encoded_message(description(99, manifest, description_object, snapshot))}, t += 10);
    // The token equals the builder's session id, so this is the description used for the bootstrap
    // check. The three objects it names were added above.
    b.event(replay_op::ServerMessage{3, encoded_message(description(b.session_id, manifest, description_object, snapshot))},
            t += 10);
    b.event(replay_op::AllowanceSequence{4}, t);
    b.event(replay_op::ContentConfirmation{hash_of(manifest)}, t += 1);
    for (int i = 0; i < 400; ++i) {
        // Inputs are 16,666,666 ns apart, about sixty a second. The first falls at 21 + 16,666,666
        // = 16,666,687.
        b.event(input_op(static_cast<float>(i % 7) * 0.1f, static_cast<std::uint8_t>(i & 1)), t += 16'666'666);
        // True for i = 0, 50 and so on up to 350. The extra events share the input's time, so the
        // session also contains runs of equal times.
        if (i % 50 == 0) {
            b.event(replay_op::Action{4, 0, 0.25f, -0.5f}, t);
            // Mixes a negative coordinate with one of 2^40, which needs more than 32 bits.
            b.event(replay_op::EditRequest{1, {-5, 6, 1ll << 40}, 1.0f, 0.5f}, t);
            b.event(replay_op::Social{protocol::social::Chat{2, "gg"}}, t);
            b.event(replay_op::PointAction{3, protocol::signal_target::MapPoint{10, -20, 0.5f, 0.25f}}, t);
            b.event(replay_op::Selection{513, 2}, t);
            b.event(replay_op::PlaceStencil{0.1f, 0.2f}, t);
            b.event(replay_op::ServerMessage{15, encoded_message(protocol::ServerClose{b.session_id, "bye"})}, t);
        }
    }
    return b;
}

// Writes a recording in steps with a 1 ms budget on the stepping clock, so the writer has to pause
// and resume. On failure the test is marked as failed and the result is empty.
Bytes write_whole(const SharedRecording& recording, world::LoadingLedger& ledger) {
    auto job = prepare_replay_write(recording, ledger);
    EXPECT_TRUE(job.ok()) << job.error().text();
    if (!job.ok()) return {};
    SteppingClock clock;
    for (;;) {
        auto done = write_replay(*job, std::chrono::milliseconds(1), clock);
        EXPECT_TRUE(done.ok()) << done.error().text();
        if (!done.ok()) return {};
        if (*done) break;
    }
    auto bytes = finish_replay_write(std::move(job).value());
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? bytes.value() : Bytes{};
}

// An error leaves through TOVEK_TRY and destroys the local job, which returns its reserved memory
// to the ledger. The tests that expect a total of 0 after a refusal depend on this.
core::Result<SharedRecording> read_whole(Bytes file, world::LoadingLedger& ledger) {
    TOVEK_TRY(ReplayDecodeJob job, read_replay_header(std::move(file), ledger));
    SteppingClock clock;
    for (;;) {
        TOVEK_TRY(bool done, read_replay(job, std::chrono::milliseconds(1), clock));
        if (done) break;
    }
    return finish_replay_read(std::move(job));
}

// Counts and lengths are written as they stand in the fields and are not compared with the body,
// which is what lets a test describe an inconsistent file.
Bytes FileImage::bytes() const {
    Bytes out(REPLAY_HEADER_SIZE, 0);
    std::copy(REPLAY_MAGIC.begin(), REPLAY_MAGIC.end(), out.begin());
    // Must follow the copy of the magic, which would otherwise overwrite the chosen last byte.
    out[7] = magic_last;
    out[REPLAY_AT_RESERVED] = reserved;
    out[REPLAY_AT_PROTOCOL] = protocol;
    out[REPLAY_AT_FLAGS] = flags;
    out[REPLAY_AT_FORMAT] = format;
    put_le<std::uint64_t>(&out[REPLAY_AT_SESSION], session_id);
    put_le<std::uint64_t>(&out[REPLAY_AT_START_TICK], start_tick);
    put_le<std::uint64_t>(&out[REPLAY_AT_OBJECT_COUNT], object_count);
    put_le<std::uint64_t>(&out[REPLAY_AT_EVENT_COUNT], event_count);
    put_le<std::uint64_t>(&out[REPLAY_AT_RAW_LENGTH], raw_length);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Appends a 32-byte hash, an 8-byte length and the content, so 12 bytes of content take 52.
// Entries are not sorted, and they must be added before stream because the reader expects objects
// ahead of the blocks.
FileImage& FileImage::object(const Bytes& bytes) {
    const ReplayHash h = hash_of(bytes);
    body.insert(body.end(), h.begin(), h.end());
    std::uint8_t length[8];
    put_le<std::uint64_t>(length, bytes.size());
    body.insert(body.end(), length, length + 8);
    body.insert(body.end(), bytes.begin(), bytes.end());
    ++object_count;
    return *this;
}

Bytes lz4(const Bytes& raw) {
    // With a buffer of the bound's size LZ4 always has room for its output, even when the data
    // does not shrink.
    Bytes out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(raw.size()))));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), reinterpret_cast<char*>(out.data()),
                                       static_cast<int>(raw.size()), static_cast<int>(out.size()));
    // The bound is a worst case; the unused tail must go, since the block header records this size
    // as the compressed length.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Cuts the raw bytes into blocks, so 66,300 bytes at 65,536 give one full block and one of 764.
// The caller sets event_count and raw_length. The block size must not be 0, or the loop would
// never advance; empty input adds no block.
FileImage& FileImage::stream(const Bytes& raw, std::size_t block) {
    for (std::size_t at = 0; at < raw.size(); at += block) {
        const Bytes part(raw.begin() + static_cast<std::ptrdiff_t>(at),
                         raw.begin() + static_cast<std::ptrdiff_t>(std::min(raw.size(), at + block)));
        const Bytes packed = lz4(part);
        std::uint8_t header[8];
        put_le<std::uint32_t>(header, static_cast<std::uint32_t>(packed.size()));
        // The raw size comes from the part itself, because the last block is usually shorter than
        // the block size.
        put_le<std::uint32_t>(header + 4, static_cast<std::uint32_t>(part.size()));
        body.insert(body.end(), header, header + 8);
        body.insert(body.end(), packed.begin(), packed.end());
    }
    return *this;
}

// Frames an operation with an 8-byte time and a 4-byte size, so a one-byte operation becomes 13
// bytes. Times and sizes are not checked, which lets tests produce falling times or oversized
// events.
Bytes raw_stream(const std::vector<std::pair<std::uint64_t, Bytes>>& events) {
    Bytes raw;
    for (const auto& [time, op] : events) {
        std::uint8_t header[12];
        put_le<std::uint64_t>(header, time);
        put_le<std::uint32_t>(header + 8, static_cast<std::uint32_t>(op.size()));
        raw.insert(raw.end(), header, header + 12);
        raw.insert(raw.end(), op.begin(), op.end());
    }
    return raw;
}

}  // namespace tovek::net::test
