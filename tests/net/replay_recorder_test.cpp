/*
 * Feeds a ReplayRecorder with events, objects and clock readings, then inspects the recording it
 * holds or the one that finish returns. A recorder starts from session facts, collects, is marked
 * at a commit point and is finally consumed by finish, which cuts off what came after the last
 * commit. Failures while recording are kept as a stop message, so the caller can carry on. The
 * last test covers the separate ReplayClock, which turns real time into a playback position.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "net/replay_clock.hpp"
#include "net/replay_reader.hpp"
#include "net/replay_recorder.hpp"
#include "replay_support.hpp"

namespace tovek::net::test {
namespace {

using namespace std::chrono_literals;

// Well after the clock's zero, so that tests can go back a second or more without leaving the
// range of valid times.
const os::MonotonicTime T0 = os::MonotonicTime{} + 100s;

// No identity is set here; tests that need one add it to the copy they receive.
ReplaySessionFacts facts() {
    ReplaySessionFacts f;
    f.session_id = 7;
    f.tick = 500;
    f.native_presentation = true;
    f.complete_content = true;
    return f;
}

// Uses EXPECT because ASSERT cannot return from a function that gives back a value. The ledger
// must outlive the recorder, whose recording holds a reservation on it.
ReplayRecorder started(world::LoadingLedger& ledger, ReplaySessionFacts f = facts()) {
    auto r = ReplayRecorder::begin(f, T0, ledger);
    EXPECT_TRUE(r.ok());
    return std::move(r).value();
}

TEST(ReplayRecorder, BeginTakesTheSessionFacts) {
    auto ledger = fixed_ledger();
    ReplaySessionFacts f = facts();
    f.native_presentation = false;
    f.identity = hash_of(bytes_of("manifest"));
    auto rec = started(*ledger, f);
    // Bit 0 is complete content, bit 1 native presentation.
    EXPECT_EQ(rec.recording().flags, 1 | REPLAY_FLAG_IDENTITY);
    f.native_presentation = true;
    f.complete_content = false;
    EXPECT_EQ(started(*ledger, f).recording().flags, 2 | REPLAY_FLAG_IDENTITY);
    EXPECT_EQ(rec.recording().identity, *f.identity);
    EXPECT_EQ(rec.recording().start_tick, 500u);
    // An empty recording already costs the fixed 152 bytes that the reader charges as well.
    EXPECT_EQ(rec.recording().reservation.reserved(), 152u);
}

TEST(ReplayRecorder, TimesNeverGoBack) {
    auto ledger = fixed_ledger();
    auto rec = started(*ledger);
    // A reading before the start is held at 0; the unsigned nanosecond count could not express a
    // negative time.
    rec.record(replay_op::Pump{}, T0 - 1s);   // before start: 0
    rec.record(replay_op::Pump{}, T0 + 5ms);
    rec.record(replay_op::Pump{}, T0 + 5ms);  // same reading, same time
    rec.record(replay_op::Pump{}, T0 + 1ms);  // earlier: kept at the last time
    const auto& events = rec.recording().events;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].time_ns, 0u);
    EXPECT_EQ(events[1].time_ns, 5'000'000u);
    EXPECT_EQ(events[2].time_ns, 5'000'000u);
    // That is 152 + 164 + 64 = 380 bytes.
    EXPECT_EQ(events[3].time_ns, 5'000'000u);
    // 152 + 4 × (40 + 1) + 16 × capacity 4.
    EXPECT_EQ(rec.recording().accounted_bytes, 152u + 4 * 41 + 16 * 4);
}

TEST(ReplayRecorder, FinishKeepsEventsUpToTheLastCommit) {
    auto ledger = fixed_ledger();
    {
        auto rec = started(*ledger);
        rec.record(replay_op::PlayerName{"me"}, T0);
        // Without a commit there is nothing worth saving, so finish returns no recording even
        // though an event was taken.
        EXPECT_FALSE(std::move(rec).finish().has_value());
    }
    auto rec = started(*ledger);
    rec.record(replay_op::PlayerName{"me"}, T0);
    rec.record(input_op(), T0 + 1ms);
    // The pump recorded after this mark is dropped by finish, which leaves the name and the input.
    rec.mark_bootstrap();
    rec.record(replay_op::Pump{}, T0 + 2ms);
    auto done = std::move(rec).finish();
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ((*done)->events.size(), 2u);
    // No session description was recorded, so the flag rests on the recorder's own state here,
    // whereas the reader works it out from the file's content.
    EXPECT_TRUE((*done)->complete);
}

TEST(ReplayRecorder, FinalizeInput) {
    auto ledger = fixed_ledger();
    auto rec = started(*ledger);
    rec.finalize_input(true);  // nothing recorded: nothing happens
    EXPECT_FALSE(rec.stopped());
    rec.record(input_op(), T0);
    rec.finalize_input(true);
    // Byte 0 of an encoded input is its tag and byte 1 the recovery value, which finalize_input
    // fills in after the event has been recorded.
    EXPECT_EQ((*rec.recording().events[0].bytes)[1], 1);
    // An input is finalized once. With none pending the call is ignored, so the false does not
    // overwrite the 1.
    rec.finalize_input(false);  // already taken
    EXPECT_EQ((*rec.recording().events[0].bytes)[1], 1);

    rec.record(input_op(), T0);
    // Finalizing changes bytes that were already recorded, so the recorder must be their sole
    // owner. This second reference makes it stop, because the holder would otherwise see the data
    // change.
    const SharedBytes held = rec.recording().events[1].bytes;  // someone else holds it
    rec.finalize_input(true);
    EXPECT_TRUE(rec.stopped());
    EXPECT_EQ(rec.stop_message(), "Recording stopped: input event cannot be finalized");
    rec.record(replay_op::Pump{}, T0);
    // Events offered after the stop are ignored, so the count stays at the two inputs.
    EXPECT_EQ(rec.recording().events.size(), 2u);
}

TEST(ReplayRecorder, ObjectsAreKeptOnceInHashOrder) {
    auto ledger = fixed_ledger();
    auto rec = started(*ledger);
    std::vector<Bytes> objects = {bytes_of("alpha"), bytes_of("beta"), bytes_of("gamma")};
    for (const auto& o : objects) rec.record_object(hash_of(o), std::make_shared<const Bytes>(o));
    const auto accounted = rec.recording().accounted_bytes;
    rec.record_object(hash_of(objects[1]), std::make_shared<const Bytes>(objects[1]));
    // The repeated object is recognised by its hash and costs nothing.
    EXPECT_EQ(rec.recording().accounted_bytes, accounted);
    const auto& held = rec.recording().objects;
    ASSERT_EQ(held.size(), 3u);
    // Strict hash order is what the reader demands of a file, and it is kept here although the
    // objects arrived in another order.
    EXPECT_TRUE(held[0].hash < held[1].hash && held[1].hash < held[2].hash);
}

TEST(ReplayRecorder, ErrorsStopOnlyTheRecording) {
    auto ledger = fixed_ledger();
    auto rec = started(*ledger);
    // append hands the error to its caller and leaves the recording running. record, called below
    // with the same operation, has no result to return and stops the recording instead.
    auto refused = rec.append(replay_op::PlayerName{""}, T0);
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(rec.stopped());
    rec.record(replay_op::PlayerName{""}, T0);
    EXPECT_TRUE(rec.stopped());
    EXPECT_EQ(rec.stop_message(), "Recording stopped: cannot record invalid client name");

    // Half the given memory can be lent, so the 152 bytes of an empty recording fit in 512 and the
    // 600-byte object does not.
    auto small = fixed_ledger(1024);  // 512 bytes
    auto tight = started(*small);
    tight.record_object(hash_of(Bytes(600, 1)), std::make_shared<const Bytes>(600, 1));
    EXPECT_EQ(tight.stop_message(), "Recording stopped: loading memory is busy");
}

TEST(ReplayRecorder, RecordedSessionSavesAndReadsBackComplete) {
    auto ledger = fixed_ledger();
    const Bytes manifest = bytes_of(std::string(100, 'm'));
    const Bytes desc(208, 1);
    const Bytes snapshot(64, 2);
    auto rec = started(*ledger);
    rec.record(replay_op::PlayerName{"me"}, T0);
    // The description carries session 7, the id from facts(). The reader looks for that match when
    // it decides whether the file is complete.
    rec.record_packet(encoded_message(description(7, manifest, desc, snapshot)), 1, T0 + 1ms);
    // The three objects the description names must be recorded too, or the reader would refuse the
    // saved file for a missing bootstrap object.
    for (const auto& o : {manifest, desc, snapshot}) rec.record_object(hash_of(o), std::make_shared<const Bytes>(o));
    rec.record_allowance(3, T0 + 2ms);
    rec.record(input_op(), T0 + 3ms);
    rec.finalize_input(true);
    // Marking comes last, so the finalized input and the events before it fall inside what finish
    // keeps.
    rec.mark_bootstrap();
    auto recording = std::move(rec).finish();
    ASSERT_TRUE(recording.has_value());
    auto back = read_whole(write_whole(*recording, *ledger), *ledger);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_TRUE((*back)->complete);
    EXPECT_EQ((*back)->events.size(), 4u);
    EXPECT_EQ((*back)->objects.size(), 3u);
}

TEST(ReplayClock, SpeedsPausesAndSaturation) {
    ReplayClock clock;
    clock.base = sim::Duration{10, 0};
    clock.anchor = T0;
    // Speed 0 runs at half rate, 1 at normal rate and 2 at double; 200 behaves like 2. From a base
    // of 10 s, 3 s of real time give 11.5, 13 and 16 s. Half of 2 s + 1 ns is rounded down to 1 s.
    const struct {
        std::uint8_t speed;
        std::chrono::nanoseconds elapsed;
        sim::Duration expected;
    } cases[] = {
        {0, 3s, {11, 500'000'000}},
        {0, 2s + 1ns, {11, 0}},
        {1, 3s, {13, 0}},
        {2, 3s, {16, 0}},
        {200, 3s, {16, 0}},
    };
    for (const auto& c : cases) {
        clock.speed = c.speed;
        EXPECT_EQ(clock.position(T0 + c.elapsed, true), c.expected) << int(c.speed);
    }
    clock.speed = 1;
    // With the flag false, elapsed time is ignored and the position stays at the base; waiting has
    // the same effect below.
    EXPECT_EQ(clock.position(T0 + 3s, false), clock.base);
    EXPECT_EQ(clock.position(T0 - 3s, true), clock.base);  // anchor in the future
    clock.waiting = true;
    EXPECT_EQ(clock.position(T0 + 3s, true), clock.base);
    clock.waiting = false;
    // The seconds are at their maximum, so adding 6 s must stop at the largest duration and not
    // wrap round to an early position.
    clock.base = sim::Duration{~std::uint64_t{0}, 999'999'000};
    clock.speed = 2;
    EXPECT_EQ(clock.position(T0 + 3s, true), sim::Duration::max());
}

}  // namespace
}  // namespace tovek::net::test
