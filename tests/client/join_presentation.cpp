/*
 * Builds the loopback fixture's content in memory and runs its presentation preparation to
 * completion. The manifest is parsed, the required objects are added under their hashes, and the
 * preparation is stepped until it reports done and yields its result. A failing stage records a
 * test failure and returns nullopt, so callers must check the result before using it.
 */
#include "join_presentation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "assets/manifest/manifest_admission.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "net/loopback/server/join_fixtures.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/log_line.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::client {
namespace {

struct Lines final : net::LineSink {
    void write_line(std::string_view) override {}
};

}  // namespace

std::optional<PreparedContent> join_presentation() {
    const tovek::test::JoinFixture& f = tovek::test::join_fixture();
    auto admitted = assets::parse_session_manifest(f.manifest);
    EXPECT_TRUE(admitted) << admitted.error().text();
    // EXPECT_TRUE does not leave the function, and ASSERT_TRUE cannot be used where a value is
    // returned, hence the explicit return.
    if (!admitted) return std::nullopt;
    net::ResolvedContent resolved;
    resolved.content.manifest = std::move(admitted->manifest);
    resolved.content.manifest_charge = std::move(admitted->charge);
    for (const auto& [hash, bytes] : f.required) {
        resolved.content.objects[hash] = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    }
    net::InstallableContent content;
    content.resolved = std::move(resolved);
    Lines lines;
    auto made = presentation_preparation_factory(os::system_clock(), world::loading_ledger(), lines)(
        std::move(content), crypto::sha256(f.manifest), std::uint64_t{1} << 28);
    EXPECT_TRUE(made) << made.error().text();
    if (!made) return std::nullopt;
    // The bound keeps a preparation that never finishes from hanging the test: at most 10,000
    // steps, each offered 2 ms.
    for (int i = 0; i < 10'000; ++i) {
        auto done = (*made)->prepare(sim::Duration::from_nanos(2'000'000));
        EXPECT_TRUE(done) << done.error().text();
        if (!done) return std::nullopt;
        if (*done) break;
    }
    auto prepared = (*made)->take_result();
    EXPECT_TRUE(prepared) << prepared.error().text();
    if (!prepared) return std::nullopt;
    return std::move(*prepared);
}

}  // namespace tovek::client
