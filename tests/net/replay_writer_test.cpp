/*
 * Checks the replay writer by the bytes it puts out and by reading them back. Some tests pass a
 * built recording to write_whole, then look at fixed offsets, walk the block headers or give the
 * file to read_whole. Others drive the job by hand: prepare_replay_write, write_replay until it
 * yields true, then finish_replay_write, which takes the job over. Small or failing ledgers
 * provoke the memory errors.
 */
#include <gtest/gtest.h>

#include "net/replay_format.hpp"
#include "net/replay_reader.hpp"
#include "net/replay_writer.hpp"
#include "replay_support.hpp"

namespace tovek::net::test {
namespace {

struct BlockHead {
    std::uint32_t compressed;
    std::uint32_t raw;
};

// The block headers of a file whose object table ends at `at`.
std::vector<BlockHead> blocks_after(const Bytes& file, std::size_t at) {
    // Each header is 8 bytes, two little-endian lengths, and the compressed length alone leads to
    // the next one. Ending exactly at the file's size shows that nothing follows the last block
    // and nothing is missing from it.
    std::vector<BlockHead> out;
    while (at < file.size()) {
        BlockHead h{get_le<std::uint32_t>(&file[at]), get_le<std::uint32_t>(&file[at + 4])};
        out.push_back(h);
        at += 8 + h.compressed;
    }
    EXPECT_EQ(at, file.size());
    return out;
}

// Valid operations whose raw stream takes exactly `raw` bytes (at least 14).
void fill_stream(RecordingBuilder& b, std::uint64_t raw, std::uint64_t& time) {
    const replay_op::ContentConfirmation confirmation{};  // 45 raw bytes
    // Stopping at 90 leaves 46 to 90 bytes whenever the loop has run, never a rest too small for a
    // name. For 65,536 it adds 1,455 confirmations and leaves 61, which becomes names of 30 and 31
    // raw bytes. `time` is handed back so that callers can append later events in order.
    while (raw > 90) {
        b.event(confirmation, ++time);
        raw -= 45;
    }
    // A name costs 13 raw bytes besides its letters, hence the minimum of 14. Splitting anything
    // above 45 keeps every name between 1 and 32 letters.
    const auto name = [&](std::uint64_t part) {
        b.event(replay_op::PlayerName{std::string(part - 13, 'n')}, ++time);
    };
    if (raw <= 45) {
        name(raw);
    } else {
        name(raw / 2);
        name(raw - raw / 2);
    }
}

TEST(ReplayWriter, EmptyRecordingIsTheHeaderAlone) {
    auto ledger = fixed_ledger();
    RecordingBuilder b;
    b.session_id = 0x0102030405060708;
    b.start_tick = 42;
    b.flags = 7;
    b.identity.fill(0xAB);
    const Bytes file = write_whole(b.build(*ledger), *ledger);
    ASSERT_EQ(file.size(), 84u);
    const Bytes magic = bytes_of("TREPLAY1");
    EXPECT_TRUE(std::equal(magic.begin(), magic.end(), file.begin()));
    EXPECT_EQ(file[8], 0);
    EXPECT_EQ(file[9], 91);
    EXPECT_EQ(file[10], 7);
    EXPECT_EQ(file[11], 2);
    EXPECT_EQ(get_le<std::uint64_t>(&file[12]), 0x0102030405060708u);
    EXPECT_EQ(get_le<std::uint64_t>(&file[20]), 42u);
    for (int i = 28; i < 60; ++i) EXPECT_EQ(file[i], 0xAB);
    // No objects, events or raw bytes were added, so the three 64-bit counts that close the header
    // are zero.
    for (int i = 60; i < 84; ++i) EXPECT_EQ(file[i], 0);

    auto back = read_whole(file, *ledger);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_FALSE((*back)->complete);
    EXPECT_EQ((*back)->flags, 7);
    EXPECT_EQ((*back)->identity, b.identity);
}

TEST(ReplayWriter, BlocksAreCutAtExactly65536RawBytes) {
    // One full block, one byte more, and two full blocks with 100 bytes over: 1, 2 and 3 blocks,
    // whose last ones hold 65,536, 1 and 100 raw bytes.
    for (std::uint64_t raw : {65'536ull, 65'537ull, 2 * 65'536ull + 100}) {
        auto ledger = fixed_ledger();
        RecordingBuilder b;
        std::uint64_t time = 0;
        fill_stream(b, raw, time);
        const Bytes file = write_whole(b.build(*ledger), *ledger);
        EXPECT_EQ(get_le<std::uint64_t>(&file[REPLAY_AT_RAW_LENGTH]), raw);
        const auto blocks = blocks_after(file, 84);
        ASSERT_EQ(blocks.size(), (raw + 65'535) / 65'536) << raw;
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i].raw, 65'536u);
        EXPECT_EQ(blocks.back().raw, raw - 65'536 * (blocks.size() - 1));
        for (const auto& h : blocks) EXPECT_LE(h.compressed, replay_compressed_max(h.raw));

        auto back = read_whole(file, *ledger);
        ASSERT_TRUE(back.ok()) << raw << ": " << back.error().text();
        EXPECT_EQ((*back)->events.size(), b.events.size());
    }
}

TEST(ReplayWriter, EventHeaderSplitAcrossBlocksReadsBack) {
    auto ledger = fixed_ledger();
    RecordingBuilder b;
    std::uint64_t time = 5;
    // The stream stands at 65,531 bytes after this, so the next header has 5 bytes in the first
    // block and 7 in the second. The reader has to join them before it knows the event's time and
    // size.
    fill_stream(b, 65'536 - 5, time);
    b.event(input_op(), ++time);  // its 12-byte header starts 5 bytes before the boundary
    b.event(replay_op::Pump{}, ++time);
    const auto recording = b.build(*ledger);
    const Bytes file = write_whole(recording, *ledger);
    ASSERT_EQ(blocks_after(file, 84).size(), 2u);
    auto back = read_whole(file, *ledger);
    ASSERT_TRUE(back.ok()) << back.error().text();
    ASSERT_EQ((*back)->events.size(), recording->events.size());
    for (std::size_t i = 0; i < recording->events.size(); ++i) {
        EXPECT_EQ(*(*back)->events[i].bytes, *recording->events[i].bytes) << i;
        EXPECT_EQ((*back)->events[i].time_ns, recording->events[i].time_ns) << i;
    }
}

TEST(ReplayWriter, ZeroBudgetNeverWorks) {
    auto ledger = fixed_ledger();
    auto job = prepare_replay_write(sample_session().build(*ledger), *ledger);
    ASSERT_TRUE(job.ok());
    SteppingClock clock;
    auto r = write_replay(*job, std::chrono::nanoseconds(0), clock);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(*r);
    EXPECT_EQ(job->progress(), 0u);
    EXPECT_EQ(job->state(), ReplayJob::State::Header);
    while (!*write_replay(*job, std::chrono::seconds(1), clock)) {
    }
    const auto progress = job->progress();
    EXPECT_EQ(progress, job->total());
    // A finished job answers true even with no budget to spend, and its progress stays put.
    EXPECT_TRUE(*write_replay(*job, std::chrono::nanoseconds(0), clock));
    EXPECT_EQ(job->progress(), progress);
}

// The clock moves 1 ms per reading and the budget is 1 ms, so each call does one unit. Progress
// may grow by at most 65,536 per call, which bounds the work done in one go.
TEST(ReplayWriter, OneUnitPerSpentBudgetAndBoundedOutput) {
    auto ledger = fixed_ledger();
    auto job = prepare_replay_write(sample_session().build(*ledger), *ledger);
    ASSERT_TRUE(job.ok());
    SteppingClock clock;
    std::uint64_t calls = 0;
    std::uint64_t last = 0;
    for (;;) {
        auto done = write_replay(*job, std::chrono::milliseconds(1), clock);
        ASSERT_TRUE(done.ok()) << done.error().text();
        ++calls;
        EXPECT_LE(job->progress() - last, 65'536u);
        last = job->progress();
        if (*done) break;
    }
    EXPECT_GT(calls, 400u);
    // Both figures are read before finishing, because the job is moved away there. The reservation
    // is held against the capacity, not the size, since that is the memory the vector really
    // occupies.
    const auto max_output = job->max_output();
    const auto reserved = job->reserved();
    auto bytes = finish_replay_write(std::move(job).value());
    ASSERT_TRUE(bytes.ok());
    EXPECT_LE(bytes->size(), max_output);
    EXPECT_GE(reserved, bytes->capacity() + 154'029);
}

TEST(ReplayWriter, Failures) {
    auto ledger = fixed_ledger();
    {
        auto job = prepare_replay_write(sample_session().build(*ledger), *ledger);
        ASSERT_TRUE(job.ok());
        auto r = finish_replay_write(std::move(job).value());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), "replay encoding incomplete");
        EXPECT_EQ(r.error().kind(), core::ErrorKind::InvalidData);
    }
    {
        // The ledger holds 4 KiB: the first growth past it is refused.
        auto small = fixed_ledger(8192);
        // The recording is charged to the roomy ledger, so only the writer's own memory meets the
        // small one. Preparing still succeeds; the refusal comes from a later write_replay call.
        auto job = prepare_replay_write(sample_session().build(*ledger), *small);
        ASSERT_TRUE(job.ok());
        core::Result<bool> r = false;
        while (r.ok() && !*r) r = write_replay(*job, std::chrono::seconds(1));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), "loading memory is busy");
        EXPECT_EQ(r.error().kind(), core::ErrorKind::WouldBlock);
    }
    {
        world::LoadingLedger broken([]() -> core::Result<os::MemoryStatus> {
            return core::fail(core::other_error("no memory figures"));
        });
        auto job = prepare_replay_write(sample_session().build(*ledger), broken);
        ASSERT_FALSE(job.ok());
        EXPECT_EQ(job.error().message(), "no memory figures");
    }
    {
        // What the reader would refuse is never written.
        RecordingBuilder b;
        b.flags = 8;
        auto job = prepare_replay_write(b.build(*ledger), *ledger);
        ASSERT_FALSE(job.ok());
        EXPECT_EQ(job.error().message(), "invalid replay header flags");
        RecordingBuilder late;
        late.event(replay_op::Pump{}, 10).event(replay_op::Pump{}, 9);
        job = prepare_replay_write(late.build(*ledger), *ledger);
        ASSERT_FALSE(job.ok());
        EXPECT_EQ(job.error().message(), "invalid replay event time or size");
    }
}

}  // namespace
}  // namespace tovek::net::test
