#include "watched_app.hpp"

#include <gtest/gtest.h>

#include "net/loopback/joining.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {

net::SharedRecording record_loopback_match(int after_playing) {
    tovek::test::Joining j;
    tovek::test::TempFolder cache;
    j.server.match.emplace(tovek::test::join_fixture().match);
    j.start(tovek::test::Entry::Rejoin, cache.path);
    EXPECT_TRUE(j.session->start_recording().ok());
    j.play();
    EXPECT_EQ(j.session->state(), net::SessionPhase::Playing) << j.session->end_reason().value_or("");
    sim::TickInput input;
    for (int i = 0; i < after_playing && j.session->state() == net::SessionPhase::Playing; ++i) {
        j.w.clock.advance(net::client_tick_duration);
        j.server.step(j.now());
        input.yaw = 0.01f * static_cast<float>(i % 100);
        EXPECT_TRUE(j.session->tick_client(input, j.now()).ok());
    }
    EXPECT_FALSE(j.session->recording_stop_message().has_value());
    auto recording = j.session->stop_recording();
    EXPECT_TRUE(recording.has_value());
    return recording ? *recording : nullptr;
}

}  // namespace tovek::client
