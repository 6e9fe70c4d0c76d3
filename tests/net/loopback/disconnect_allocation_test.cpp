// Leaving a session allocates nothing once its line is written: the map
// decoder goes to the disposal queue in the box that came with its load,
// and the session's lists are emptied in place. This file replaces the
// global allocation functions of the test program with counting ones, and
// counts what the leaving thread allocates: the cache worker may still be
// writing what the load fetched, on its own thread, as the player leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "net/loopback/joining.hpp"
#include "net/session/world_load.hpp"
#include "support/counting_allocator.hpp"

namespace disconnect_allocation_test {

using namespace tovek;
using namespace tovek::net;
using tovek::test::heap_allocations_on_this_thread;

namespace {

// Notes the allocation count once the disconnect line is written: what
// follows it is the session's reset, the hand-offs included.
struct MarkingLines final : LineSink {
    std::uint64_t after_disconnect_line = 0;
    bool seen = false;
    void write_line(std::string_view line) override {
        if (line.starts_with("disconnected: ")) {
            seen = true;
            after_disconnect_line = heap_allocations_on_this_thread;
        }
    }
};

}  // namespace

TEST(DisconnectAllocation, LeavingMidDecodeAllocatesNothing) {
    tovek::test::TempFolder cache;
    tovek::test::Joining join;
    join.start(tovek::test::Entry::Join, cache.path);
    auto& r = join.session->record();
    // One unit of decoding per tick: the decode is caught half way.
    r.work_budget = std::chrono::nanoseconds(1);
    sim::TickInput input;
    for (int i = 0; i < 2000; ++i) {
        const auto& load = r.world_load;
        if (load && load->phase == LoadPhase::LoadRegions && load->region_loader->progress().done > 0) break;
        join.server.step(join.now());
        ASSERT_TRUE(join.session->tick_client(input, join.now()).ok());
        if (r.presentation_content && r.content_identity) {
            ASSERT_TRUE(join.session->confirm_content_installation(*r.content_identity).ok());
        }
        join.w.clock.advance(client_tick_duration);
        if ((r.world_load && r.world_load->cache_read) || r.content_load) {
            std::this_thread::sleep_for(client_tick_duration);
        }
    }
    ASSERT_TRUE(r.world_load && r.world_load->phase == LoadPhase::LoadRegions);

    MarkingLines lines;
    LineSink* kept = r.env.lines;
    r.env.lines = &lines;
    join.session->disconnect_with_message("left the server");
    const std::uint64_t after = heap_allocations_on_this_thread;
    r.env.lines = kept;
    ASSERT_TRUE(lines.seen);
    EXPECT_EQ(after - lines.after_disconnect_line, 0u);
    EXPECT_EQ(r.disposal.job_count(), 1u);
    for (int i = 0; i < 100000 && r.disposal.job_count() != 0; ++i) {
        join.session->run_world_disposal(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(r.disposal.job_count(), 0u);
}

}  // namespace disconnect_allocation_test
