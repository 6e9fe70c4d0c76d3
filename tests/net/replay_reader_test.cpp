/*
 * Builds replay files in memory, decodes them and compares the result or the refusal with what is
 * expected. Good files come from a RecordingBuilder passed through the writer; malformed ones are
 * laid out by hand with FileImage so that counts, lengths and bytes can contradict each other.
 * Decoding runs in a fixed order: read the header, call read_replay until it reports true, then
 * finish. A loading ledger is charged for the memory held, so several tests also check that its
 * reserved total falls back after a failure or a release.
 */
#include <bit>
#include <limits>

#include <gtest/gtest.h>

#include "net/replay_format.hpp"
#include "net/replay_reader.hpp"
#include "net/replay_writer.hpp"
#include "replay_support.hpp"

namespace tovek::net::test {
namespace {

// The number of slots a vector is charged for: the next power of two, or none when it is empty.
// Three objects count as 4 slots and 461 events as 512.
std::uint64_t capacity_for(std::uint64_t count) { return count == 0 ? 0 : std::bit_ceil(count); }

TEST(ReplayReader, RoundTripOfARecordedSession) {
    auto ledger = fixed_ledger();
    const RecordingBuilder builder = sample_session();
    const SharedRecording recording = builder.build(*ledger);
    const Bytes file = write_whole(recording, *ledger);

    auto back = read_whole(file, *ledger);
    ASSERT_TRUE(back.ok()) << back.error().text();
    const ReplayRecording& r = **back;
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.session_id, recording->session_id);
    EXPECT_EQ(r.start_tick, recording->start_tick);
    EXPECT_EQ(r.flags, recording->flags);
    EXPECT_EQ(r.identity, recording->identity);
    ASSERT_EQ(r.objects.size(), recording->objects.size());
    // The fixed part is 152 bytes, plus 40 for an object slot and 16 for an event slot. The sample
    // session has 3 objects and 461 events, giving 152 + 160 + 8,192 before the payloads are added
    // in the loops below.
    std::uint64_t expected = 152 + 40 * capacity_for(r.objects.size()) + 16 * capacity_for(r.events.size());
    for (std::size_t i = 0; i < r.objects.size(); ++i) {
        EXPECT_EQ(r.objects[i].hash, recording->objects[i].hash);
        EXPECT_EQ(*r.objects[i].bytes, *recording->objects[i].bytes);
        // A payload is charged its size plus 40 bytes of overhead, on top of the slot counted
        // above.
        expected += 40 + r.objects[i].bytes->size();
    }
    ASSERT_EQ(r.events.size(), recording->events.size());
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        EXPECT_EQ(*r.events[i].bytes, *recording->events[i].bytes) << i;
        EXPECT_EQ(r.events[i].time_ns, recording->events[i].time_ns) << i;
        expected += 40 + r.events[i].bytes->size();
    }
    // Every byte held is accounted and reserved.
    EXPECT_EQ(r.accounted_bytes, expected);
    // The reservation must match the accounted figure exactly; a difference would leave the ledger
    // with too much or too little when the recording is released.
    EXPECT_EQ(r.reservation.reserved(), expected);
    // Recorded inputs and messages decode to what was recorded.
    auto first_input = decode_replay_operation(*r.events[5].bytes);
    ASSERT_TRUE(first_input.ok());
    EXPECT_EQ(replay_tag(*first_input), REPLAY_TAG_INPUT);

    // Releasing the recording gives every byte back to the ledger.
    const auto before = ledger->state().reserved;
    // This moves out the one owner of the recording that r refers to, so r must not be used once
    // held is reset.
    SharedRecording held = std::move(back).value();
    held.reset();
    EXPECT_EQ(ledger->state().reserved, before - expected);
}

TEST(ReplayReader, CompleteNeedsBootstrapAndInput) {
    auto ledger = fixed_ledger();
    RecordingBuilder no_input = sample_session();
    // The first byte of an encoded operation is its tag, which is enough to drop the inputs
    // without decoding.
    std::erase_if(no_input.events, [](const auto& e) { return e.first[0] == REPLAY_TAG_INPUT; });
    RecordingBuilder no_bootstrap = sample_session();
    // The events were encoded when the sample was built, so changing the id here leaves their
    // descriptions naming the old session and none matches.
    no_bootstrap.session_id = 12345;  // no description of this session
    RecordingBuilder later = sample_session();
    // Only the first matching description is checked; a bad one after it
    // changes nothing.
    const Bytes bogus = bytes_of("other");
    // The objects this description names are not in the file, so the read would be refused if it
    // were checked. The largest possible time keeps the event order valid.
    later.event(replay_op::ServerMessage{0, encoded_message(description(later.session_id, bogus, Bytes(300, 1),
                                                                         Bytes(50, 2)))},
                std::numeric_limits<std::uint64_t>::max());
    const std::pair<const RecordingBuilder*, bool> cases[] = {
        {&no_input, false}, {&no_bootstrap, false}, {&later, true}};
    for (const auto& [builder, complete] : cases) {
        auto back = read_whole(write_whole(builder->build(*ledger), *ledger), *ledger);
        ASSERT_TRUE(back.ok()) << back.error().text();
        EXPECT_EQ((*back)->complete, complete);
    }
}

TEST(ReplayReader, BudgetsAndFinishing) {
    auto ledger = fixed_ledger();
    const Bytes file = write_whole(sample_session().build(*ledger), *ledger);
    auto job = read_replay_header(file, *ledger);
    ASSERT_TRUE(job.ok());
    SteppingClock clock;
    // A zero budget is a valid call that does no work: it returns false and the cursor stays at
    // 84, the end of the header.
    auto r = read_replay(*job, std::chrono::nanoseconds(0), clock);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(*r);
    EXPECT_EQ(job->cursor(), 84u);
    ASSERT_TRUE(read_replay(*job, std::chrono::milliseconds(1), clock).ok());
    // The cursor moves by the 32-byte hash and the 8-byte length, 84 + 40 = 124. The object's own
    // bytes are still to be read.
    EXPECT_EQ(job->cursor(), 124u);  // exactly one object entry
    // Finishing takes the job by value, so an early finish returns an error and the job cannot be
    // resumed; the test starts a second one.
    auto early = finish_replay_read(std::move(job).value());
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().message(), "replay decoding incomplete");

    auto whole = read_replay_header(file, *ledger);
    ASSERT_TRUE(whole.ok());
    std::uint64_t calls = 0;
    while (!*read_replay(*whole, std::chrono::milliseconds(1), clock)) ++calls;
    // The file has 461 events in a handful of blocks at most, so more than 400 calls shows that
    // decoding can pause between events and not just between blocks.
    EXPECT_GT(calls, 400u);
    // Once decoding is done, a further call still reports true, even with no budget.
    EXPECT_TRUE(*read_replay(*whole, std::chrono::nanoseconds(0), clock));
    EXPECT_TRUE(finish_replay_read(std::move(whole).value()).ok());
}

TEST(ReplayReader, LedgerRefusalPassesThrough) {
    auto ledger = fixed_ledger();
    const Bytes file = write_whole(sample_session().build(*ledger), *ledger);
    auto small = fixed_ledger(16'384);  // 8 KiB: the header fits, the objects do not
    auto r = read_whole(file, *small);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "loading memory is busy");
    // A full ledger is a temporary condition, so its kind differs from the InvalidData that
    // malformed files give and a caller can tell the two apart.
    EXPECT_EQ(r.error().kind(), core::ErrorKind::WouldBlock);
    EXPECT_EQ(small->state().reserved, 0u);  // everything held was given back
}

// Cuts a small valid file at each length from 0 to one byte short of the whole, so the cut falls
// in the header, the object entries and the event block in turn. Not one prefix may decode, and
// none may leave memory reserved.
TEST(ReplayReader, EveryTruncationIsRefused) {
    auto ledger = fixed_ledger();
    RecordingBuilder b;
    b.object(bytes_of("one object")).object(bytes_of("another object"));
    b.event(replay_op::PlayerName{"abc"}, 1).event(input_op(), 2).event(replay_op::Pump{}, 3);
    const Bytes file = write_whole(b.build(*ledger), *ledger);
    for (std::size_t n = 0; n < file.size(); ++n) {
        auto r = read_whole(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)), *ledger);
        EXPECT_FALSE(r.ok()) << n;
    }
    EXPECT_EQ(ledger->state().reserved, 0u);
}

// One malformed file with the exact message it must produce. The name appears in the test output
// to identify the failing case.
struct Refusal {
    const char* name;
    Bytes file;
    const char* message;
};

// The file is taken by value, so the header shared by the cases stays unchanged. The offset must
// lie inside the file.
Bytes with_byte(Bytes file, std::size_t at, std::uint8_t value) {
    file[at] = value;
    return file;
}

// Keeps the first n bytes; n must not exceed the file size.
Bytes cut(const Bytes& file, std::size_t n) { return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)); }

// Each case is built to pass the checks that come before the one it aims at, since the reader
// reports the first problem it meets. Changing the order of checks in the reader can therefore
// change the messages expected here.
std::vector<Refusal> refusals() {
    std::vector<Refusal> out;
    const Bytes header = FileImage{}.bytes();
    // The lengths from 7 to 12 stop around the one-byte fields at offsets 8 to 11, and 83 is one
    // byte short of a whole header.
    for (std::size_t n : {0, 7, 8, 9, 10, 11, 12, 20, 59, 83})
        out.push_back({"header cut", cut(header, n), "truncated replay"});
    out.push_back({"magic", with_byte(header, 7, '2'), "unsupported replay format or protocol"});
    out.push_back({"reserved", with_byte(header, 8, 1), "unsupported replay format or protocol"});
    out.push_back({"protocol", with_byte(header, 9, 90), "unsupported replay format or protocol"});
    out.push_back({"flags", with_byte(header, 10, 8), "invalid replay header flags"});
    out.push_back({"format", with_byte(header, 11, 1), "invalid replay header flags"});
    // Eight bytes are too few for a header, yet the magic is judged first, so a foreign file is
    // called unsupported and not truncated.
    out.push_back({"magic before length", cut(with_byte(header, 0, 'X'), 8), "unsupported replay format or protocol"});
    out.push_back({"flags before length", cut(with_byte(header, 10, 9), 11), "invalid replay header flags"});
    out.push_back({"one extra byte", [&] { Bytes f = header; f.push_back(0); return f; }(), "trailing replay bytes"});

    // Sets the header counts directly and fills the body with zeros, so a count can claim more
    // than the body holds.
    const auto counts = [](std::uint64_t objects, std::uint64_t events, std::uint64_t raw, std::size_t body = 0) {
        FileImage f;
        f.object_count = objects, f.event_count = events, f.raw_length = raw;
        f.body.assign(body, 0);
        return f.bytes();
    };
    out.push_back({"raw without events", counts(0, 0, 1), "replay event count and raw length disagree"});
    // An event takes at least 13 raw bytes, a 12-byte header and one operation byte, so two events
    // need 26. The upper bound of 1198 is the same header with 1186 bytes.
    out.push_back({"raw below 13 per event", counts(0, 2, 25), "replay event count and raw length disagree"});
    out.push_back({"raw above 1198 per event", counts(0, 1, 1199), "replay event count and raw length disagree"});
    // 13 × 2^61 does not fit in 64 bits. A wrapped product would be smaller than the raw length
    // and let the count through.
    out.push_back({"13 x events overflows", counts(0, std::uint64_t{1} << 61, ~std::uint64_t{0}),
                   "replay event count and raw length disagree"});
    out.push_back({"40 x objects overflows", counts(std::uint64_t{1} << 59, 0, 0), "replay record count overflow"});
    // 40 × objects comes within 15 of the 64-bit maximum and still fits, so it is adding the space
    // for the blocks that overflows.
    out.push_back({"blocks overflow the minimum", counts(~std::uint64_t{0} / 40, 1u << 20, 1'000'000'000),
                   "replay record count overflow"});
    // Two object entries need 80 bytes and the body has 79.
    out.push_back({"objects beyond file", counts(2, 0, 0, 79), "replay counts exceed file"});
    // 786,444 raw bytes fill 12 blocks of 65,536 and leave 12 for a thirteenth. Thirteen 8-byte
    // block headers alone exceed the 17 bytes present.
    out.push_back({"blocks beyond file", counts(0, 6000, 65'537 * 12, 17), "replay counts exceed file"});

    const Bytes object = bytes_of("object bytes");
    // The length follows the 32-byte hash, so it is overwritten at offset 32 while the hash and
    // the 12 content bytes stay correct.
    const auto one_object = [&](std::uint64_t length, Bytes extra = {}) {
        FileImage f;
        f.object(object);
        put_le<std::uint64_t>(&f.body[32], length);
        f.body.insert(f.body.end(), extra.begin(), extra.end());
        return f.bytes();
    };
    out.push_back({"object length 0", one_object(0), "invalid replay object length"});
    out.push_back({"object past the end", one_object(object.size() + 1), "invalid replay object length"});
    // With a length of 11 the hash covers one byte too few. The mismatch is reported before the
    // leftover byte is noticed.
    out.push_back({"object longer than declared", one_object(object.size() - 1), "replay object SHA-256 mismatch"});
    {
        FileImage f;
        f.object(object);
        f.body.back() ^= 1;
        out.push_back({"object bytes differ", f.bytes(), "replay object SHA-256 mismatch"});
    }
    {
        FileImage f;
        f.object(object).object(object);
        // Hashes must rise strictly, so an equal neighbour is refused just like a descending one.
        out.push_back({"same hash twice", f.bytes(), "replay object index is not strictly ordered"});
        FileImage g;
        g.object(object);
        g.object_count = 2;
        g.body.resize(g.body.size() + 39);
        // Two entries fit the minimum size, but the second is cut short.
        out.push_back({"second entry cut", g.bytes(), "truncated replay"});
    }

    const Bytes pump = {1};
    // Returns the image and not its bytes, so a case can still alter a count or the body after the
    // stream is written.
    const auto events = [&](std::vector<std::pair<std::uint64_t, Bytes>> list, std::size_t block = 65'536) {
        FileImage f;
        const Bytes raw = raw_stream(list);
        f.event_count = list.size();
        f.raw_length = raw.size();
        f.stream(raw, block);
        return f;
    };
    out.push_back({"time backwards", events({{5, pump}, {4, pump}}).bytes(), "invalid replay event time or size"});
    // The second, tiny event is needed: the two total 1,212 raw bytes, under the limit of 2,396
    // for two events. Alone, the large one would already fail the header check with 1,199.
    out.push_back({"event of 1187 bytes", events({{0, Bytes(1187, 1)}, {0, pump}}).bytes(), "invalid replay event time or size"});
    out.push_back({"bad operation", events({{0, {16}}}).bytes(), "unknown replay operation"});
    out.push_back({"trailing operation byte", events({{0, {1, 0}}}).bytes(), "trailing replay operation bytes"});
    {
        FileImage f = events({{0, pump}});
        f.body.push_back(0);
        out.push_back({"byte after the last block", f.bytes(), "trailing replay bytes"});
        FileImage g = events({{0, pump}, {1, pump}});
        // The stream holds 26 raw bytes, a legal amount for one event, so the header passes and 13
        // bytes remain after the event is decoded.
        g.event_count = 1;
        out.push_back({"raw bytes left over", g.bytes(), "trailing replay bytes"});
    }
    {
        // The block holds an event header announcing 5 bytes of which none
        // follow.
        Bytes raw = raw_stream({{0, Bytes(5, 1)}});
        // Thirteen bytes is the least the header check accepts for one event, so the refusal comes
        // from walking the stream, where the announced 5 bytes do not fit.
        raw.resize(13);
        FileImage f;
        f.event_count = 1;
        f.raw_length = 13;
        f.stream(raw);
        out.push_back({"event runs past the stream", f.bytes(), "truncated replay event stream"});
    }
    // Writes one block whose two length fields are chosen freely, so they can disagree with the
    // data or with the raw length in the header.
    const auto block = [&](std::uint32_t compressed, std::uint32_t raw_size, Bytes data, std::uint64_t raw_length = 13) {
        FileImage f;
        f.event_count = 1;
        f.raw_length = raw_length;
        f.body.resize(8);
        put_le<std::uint32_t>(&f.body[0], compressed);
        put_le<std::uint32_t>(&f.body[4], raw_size);
        f.body.insert(f.body.end(), data.begin(), data.end());
        return f.bytes();
    };
    const Bytes event = raw_stream({{0, pump}});
    const Bytes packed = lz4(event);
    out.push_back({"compressed length 0", block(0, 13, packed), "invalid replay block length"});
    out.push_back({"raw length differs", block(static_cast<std::uint32_t>(packed.size()), 12, packed),
                   "invalid replay block length"});
    // The 35 bytes are present, so the file is not truncated; the length is refused as too large
    // for a block of 13 raw bytes.
    out.push_back({"compressed too large", block(35, 13, Bytes(35, 0)), "invalid replay block length"});
    out.push_back({"block past the end", block(static_cast<std::uint32_t>(packed.size()) + 1, 13, packed),
                   "truncated replay"});
    {
        // The packed data expands to 12 bytes while the block header says 13. This shows up after
        // decompression, not in the length checks.
        const Bytes short_packed = lz4(Bytes(event.begin(), event.end() - 1));
        out.push_back({"block decompresses short", block(static_cast<std::uint32_t>(short_packed.size()), 13, short_packed),
                       "replay block raw length mismatch"});
    }
    {
        // A first block of 65,535 raw bytes while more remain.
        const std::vector<std::pair<std::uint64_t, Bytes>> list(5100, {0, Bytes{7}});
        out.push_back({"short first block", events(list, 65'535).bytes(), "invalid replay block length"});
    }

    const Bytes manifest = bytes_of("manifest");
    const Bytes desc(208, 3);
    const Bytes snapshot(32, 4);
    const auto bootstrap = [&](const protocol::SessionDescription& d, std::vector<Bytes> objects) {
        // Without sorting, the reader would refuse the object order before it reached the
        // bootstrap check.
        std::sort(objects.begin(), objects.end(), [](const Bytes& a, const Bytes& b) { return hash_of(a) < hash_of(b); });
        FileImage f;
        for (const auto& o : objects) f.object(o);
        const Bytes raw = raw_stream({{0, encoded(replay_op::ServerMessage{0, encoded_message(d)})}});
        f.event_count = 1;
        f.raw_length = raw.size();
        f.stream(raw);
        return f.bytes();
    };
    auto no_manifest = description(7, manifest, desc, snapshot);
    no_manifest.manifest_length = 0;
    no_manifest.manifest_hash = {};
    out.push_back({"bootstrap without manifest", bootstrap(no_manifest, {desc, snapshot}),
                   "replay bootstrap has no required content"});
    out.push_back({"bootstrap without snapshot", bootstrap(description(7, manifest, desc, snapshot), {manifest, desc}),
                   "replay bootstrap is missing a required object"});
    auto longer = description(7, manifest, desc, snapshot);
    // The description now claims 33 bytes for a snapshot object of 32, while its hash still
    // matches.
    longer.snapshot_length += 1;
    out.push_back({"bootstrap length differs", bootstrap(longer, {manifest, desc, snapshot}),
                   "replay bootstrap object length mismatch"});
    {
        FileImage f;
        // The start tick is already the largest value, so the one input that follows cannot be
        // counted on top of it.
        f.start_tick = ~std::uint64_t{0};
        const Bytes raw = raw_stream({{0, encoded(input_op())}});
        f.event_count = 1;
        f.raw_length = raw.size();
        f.stream(raw);
        out.push_back({"tick overflow", f.bytes(), "replay tick count overflows"});
    }
    return out;
}

TEST(ReplayReader, RefusedFiles) {
    auto ledger = fixed_ledger();
    for (const auto& c : refusals()) {
        auto r = read_whole(c.file, *ledger);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        EXPECT_EQ(r.error().kind(), core::ErrorKind::InvalidData) << c.name;
    }
    EXPECT_EQ(ledger->state().reserved, 0u);
}

TEST(ReplayReader, MalformedLz4BlockCarriesTheReason) {
    auto ledger = fixed_ledger();
    FileImage f;
    f.event_count = 1;
    f.raw_length = 13;
    // The block header passes its checks: 12 compressed bytes do follow and 13 equals the raw
    // length. The decoder itself has to fail.
    f.body = {12, 0, 0, 0, 13, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto r = read_whole(f.bytes(), *ledger);
    ASSERT_FALSE(r.ok());
    // Searching backwards from position 0 tests for a prefix. The text after it is left open.
    EXPECT_EQ(r.error().message().rfind("invalid replay LZ4 block: ", 0), 0u) << r.error().message();
}

TEST(ReplayReader, EqualTimesAreAccepted) {
    auto ledger = fixed_ledger();
    FileImage f;
    const Bytes raw = raw_stream({{1000, {1}}, {1000, {1}}, {2000, {7}}});
    f.event_count = 3;
    f.raw_length = raw.size();
    f.stream(raw);
    auto r = read_whole(f.bytes(), *ledger);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ((*r)->events.size(), 3u);
    // A readable file need not be complete: this one has no input and no session description.
    EXPECT_FALSE((*r)->complete);
}

}  // namespace
}  // namespace tovek::net::test
