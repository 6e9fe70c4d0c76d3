#include "net/content/verification.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "assets/step_estimate.hpp"
#include "net/content/content_support.hpp"

namespace tovek::net::verification_test {
namespace {

using namespace std::chrono_literals;
using testing::object_bytes;
using testing::SteppingClock;

assets::SharedBytes share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

TEST(Verification, StepsOf64KiBWithAtLeastOnePerCall) {
    struct Case {
        std::size_t size;
        int zero_budget_calls;  // calls with a zero budget until verified
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{65'536, 1}, Case{65'537, 2}, Case{3 * 65'536 + 5, 4}}) {
        const auto bytes = object_bytes(c.size);
        Verification v(share(bytes), crypto::sha256(bytes));
        int calls = 0;
        core::Result<bool> done = false;
        while (!*done) {
            done = v.step(0ns);
            ASSERT_TRUE(done.ok());
            ++calls;
            EXPECT_EQ(v.position(), std::min<std::uint64_t>(calls * 65'536ull, c.size));
        }
        EXPECT_EQ(calls, c.zero_budget_calls) << c.size;
        EXPECT_EQ(v.state(), Verification::State::Verified);
        auto out = std::move(v).finish();
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(**out, bytes);
    }
}

TEST(Verification, ABudgetStopsBeforeTheStepThatWouldOverrunIt) {
    // Every clock reading moves 1 ms: a step measures 1 ms, and the call
    // start, step start and step end readings space the steps 2 ms apart.
    // After step k the call has run 2k ms; with the 1 ms estimate a 10 ms
    // budget allows steps while 2k + 1 < 10, so the fifth is the last.
    SteppingClock clock(1ms);
    const auto bytes = object_bytes(20 * 65'536);
    Verification v(share(bytes), crypto::sha256(bytes), clock);
    ASSERT_EQ(v.step(10ms).value(), false);
    EXPECT_EQ(v.position(), 5u * 65'536);
    EXPECT_EQ(v.step_estimate(), 1ms);
    // A 1 ns budget still runs one step.
    ASSERT_EQ(v.step(1ns).value(), false);
    EXPECT_EQ(v.position(), 6u * 65'536);
    // Hashing the last byte always finishes in that call.
    ASSERT_EQ(v.step(1h).value(), true);
}

TEST(Verification, MismatchAndIncompleteStayReported) {
    const auto bytes = object_bytes(70'000);
    auto wrong = crypto::sha256(bytes);
    wrong[31] ^= 1;
    Verification pending(share(bytes), crypto::sha256(bytes));
    EXPECT_EQ(std::move(pending).finish().error().message(), "incomplete SHA-256 verification");

    Verification v(share(bytes), wrong);
    ASSERT_EQ(v.step(0ns).value(), false);
    EXPECT_EQ(v.step(1h).error().message(), "SHA-256 mismatch");
    EXPECT_EQ(v.step(1h).error().message(), "SHA-256 mismatch");
    EXPECT_EQ(v.state(), Verification::State::Mismatch);
    EXPECT_EQ(std::move(v).finish().error().message(), "SHA-256 mismatch");
}

TEST(Verification, StepEstimateRisesAtOnceAndDecaysByAQuarter) {
    EXPECT_EQ(assets::next_step_estimate(0ns, 8ns), 8ns);
    EXPECT_EQ(assets::next_step_estimate(8ns, 0ns), 6ns);
    EXPECT_EQ(assets::next_step_estimate(8ns, 20ns), 20ns);
    EXPECT_EQ(assets::next_step_estimate(7ns, 1ns), 5ns);  // (21 + 1) / 4 = 5.5, rounded down
}

}  // namespace
}  // namespace tovek::net::verification_test
