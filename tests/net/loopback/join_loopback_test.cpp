// A real client joining the loopback server to Playing over UDP on
// 127.0.0.1: the session manifest and its artifacts resolved by the content
// library (cache, then the server's chunks), admitted and installed, the map description and the
// world state transferred, verified, decoded and installed, the first
// states applied. A second join on the same object cache fetches nothing.

#include <gtest/gtest.h>

#include "net/loopback/joining.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;
using tovek::test::Entry;
using tovek::test::Joining;
using tovek::test::TempFolder;

TEST(JoinLoopback, JoinToPlayingAndAgainFromTheCache) {
    const auto& fixture = tovek::test::join_fixture();
    for (const auto* object : {&fixture.manifest, &fixture.description, &fixture.snapshot}) {
        ASSERT_GE(object->size(), 208u);
    }
    for (const Entry entry : {Entry::Join, Entry::Rejoin}) {
        SCOPED_TRACE(entry == Entry::Join ? "join" : "rejoin");
        TempFolder cache;
        {
            Joining first;
            first.start(entry, cache.path);
            first.play();
            ASSERT_EQ(first.session->state(), SessionPhase::Playing) << first.session->end_reason().value_or("");
            std::size_t served = fixture.manifest.size();
            for (const auto& [hash, bytes] : fixture.required) served += bytes.size();
            const std::vector<std::string> expected = {
                "content verified: cached_objects=0 downloaded_bytes=" + std::to_string(served) +
                    " provider_objects=0 provider_bytes=0",
                "world loaded: [64, 64, 64], revision=7",
                "playing session=4242",
            };
            EXPECT_EQ(first.milestones(), expected);
            EXPECT_GT(first.server.transfer_requests_with_parts, 0u);
            // The floor arrived.
            EXPECT_EQ(first.session->record().world->voxel_at({3, 0, 3})->value, 0x01808080u);
            // The content and the world payloads are written by the cache
            // worker.
            const std::size_t objects = 1 + fixture.required.size() + 2;
            for (int i = 0; i < 2000 && cache.files() < objects; ++i) std::this_thread::sleep_for(1ms);
            ASSERT_EQ(cache.files(), objects);
        }
        Joining second;
        second.start(entry, cache.path);
        second.play();
        ASSERT_EQ(second.session->state(), SessionPhase::Playing) << second.session->end_reason().value_or("");
        const auto lines = second.milestones();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "content verified: cached_objects=" + std::to_string(1 + fixture.required.size()) +
                                " downloaded_bytes=0 provider_objects=0 provider_bytes=0");
        EXPECT_EQ(second.server.transfer_requests_with_parts, 0u);
    }
}
